/*
 * Drives the heroine's movement controller one fixed step at a time and checks the motion,
 * heading, animation parameters and footstep cues that result. Each test builds a Heroine, whose
 * constructor makes the body, links the animator and runs frame 0; the test then sets stick axes,
 * flags or buttons and steps the world. Results are read from the mover's last motion, the body's
 * place, the trace and the audio calls. Expected motions are speeds in units a second times kDt,
 * so they hold only at the frame rate that Heroine sets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "platform/PlatformComponents.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/io/Input.hpp"
#include "platform/physics/CharacterMover.hpp"
#include "platform/scene/World.hpp"
#include "player/CTL_Controller.hpp"
#include "player/MGR_Character.hpp"
#include "support/AnimWrites.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// One fixed step in seconds, 1 / 50. It must match the fps in Heroine::config(): a speed of 8 is
// expected to give a motion of 8 * 0.02 = 0.16.
constexpr float kDt = 0.02f;

// The body's own axes turned by a yaw, as the engine turns them (+Z forward, +X right).
glm::vec3 turned(float yaw_degrees, const glm::vec3& v) {
    // A yaw of 90 takes +Z to +X and +X to -Z, so the body's left is then +Z, as the sidestep
    // cases expect.
    return quat_from_euler({0.0f, yaw_degrees, 0.0f}) * v;
}

// Gives the yaw in degrees. With x as the first argument of atan2, +Z reads as 0 and +X as 90; the
// result stays within -180 to 180, so a longer turn would wrap.
float heading_of(const SceneObject& o) {
    const glm::vec3 f = o.place().forward();
    return static_cast<float>(glm::degrees(std::atan2(f.x, f.z)));
}

// The heroine's root as a level has it: fighter, movement controller and capsule mover, with the
// animation controller on a child. At 50 frames a second every frame runs one fixed step; frame 0
// starts the behaviours, so from then on each frame is one movement step.
struct Heroine {
    World world{config()};
    SceneObject* body = nullptr;
    MGR_Character* fighter = nullptr;
    CTL_Controller* ctl = nullptr;
    CharacterMover* mover = nullptr;
    AnimationController* anim = nullptr;

    // Static, because it runs while the first member, world, is being built and the others do not
    // exist yet.
    static WorldConfig config() {
        WorldConfig c = test::quiet_config();
        c.fps = 50.0;
        return c;
    }

    // Gravity defaults to 0 so that tests of walking and sliding see no fall in the motion.
    // Components, animator link and settings are all in place before awaken() and frame 0, so the
    // start calls find them ready.
    explicit Heroine(float yaw = 0.0f, float gravity = 0.0f) {
        install_platform_services(world);
        body = &world.create_object("Vezu");
        body->set_tag("Player");
        body->place().set_euler_angles({0.0f, yaw, 0.0f});
        fighter = &body->add<MGR_Character>();
        ctl = &body->add<CTL_Controller>();
        mover = &body->add<CharacterMover>();
        anim = &world.create_object("Model", body).add<AnimationController>();
        ctl->animator.reset(anim);
        // Degrees a second at full stick, so one step turns her 90 * 0.02 = 1.8 degrees.
        ctl->rotationSmooth = 90.0f;
        ctl->gravity = gravity;
        world.awaken(*body);
        world.trace().capture(true);
        world.step();  // frame 0: start calls
        // Drops what frame 0 recorded, so the expected write lists begin with the first movement
        // step.
        world.trace().clear_captured();
    }

    Input& input() { return *world.service<Input>(); }
    void steps(int n = 1) {
        for (int k = 0; k < n; ++k)
            world.step();
    }
    glm::vec3 pos() const { return body->place().position(); }

    // Animation writes since the last clear, "param=value" (triggers as "param!").
    std::vector<std::string> anim_writes(const std::string& only = "") const {
        // An empty filter keeps every parameter. Values are dumped as JSON, so a float reads 8.0
        // and a flag reads true; a trigger also carries its frame, as in Slide_Left!@1.
        std::vector<std::string> out;
        for (const auto& e : test::with_anim_writes(world.trace().captured())) {
            if (e["ev"] != "anim") continue;
            const std::string param = e["param"].get<std::string>();
            if (!only.empty() && param != only) continue;
            if (e["op"] == "trigger")
                out.push_back(param + "!@" + std::to_string(e["f"].get<long long>()));
            else
                out.push_back(param + "=" + e["value"].dump());
        }
        return out;
    }
    // No test here clears the audio calls, so a later count includes the earlier footsteps.
    std::vector<double> footstep_times() const {
        std::vector<double> out;
        for (const auto& c : world.audio().calls())
            if (c.op == "play" && c.cue == "sfx_footstep_vezu") out.push_back(c.at);
        return out;
    }
};

// Checks the length of the difference, so one tolerance covers all three axes together.
void expect_near(const glm::vec3& got, const glm::vec3& want, const std::string& label) {
    EXPECT_NEAR(glm::distance(got, want), 0.0f, 1e-4f)
        << label << ": got (" << got.x << ", " << got.y << ", " << got.z << ") want (" << want.x << ", "
        << want.y << ", " << want.z << ")";
}

// ---- the movement step ---------------------------------------------------------------------

TEST(CTL_Controller, OneMovementStepWalksTurnsFallsAndWritesTheParameters) {
    struct Case {
        const char* name;
        // Stick axes from -1 to 1, the yaw in degrees that the body is made with, and the fall
        // speed in units a second.
        float v, h, yaw, gravity;
        glm::vec3 motion;  // of the first step, world units
        float heading;     // after the first step
        // The full list, in order. Speed_Move is expected only with the vertical stick off centre
        // and Speed_Rotate only with the horizontal one, so the other cases must lack them.
        std::vector<std::string> writes;
    };
    // Full stick walks at 8 units a second forward but 4 backward. Half stick back is -0.5 * 4 =
    // -2, a motion of -0.04 in the step.
    const Case cases[] = {
        {"forward at full stick",
         1,
         0,
         0,
         0,
         {0, 0, 8 * kDt},
         0,
         {"Bool_Moving=true", "Speed_Move=8.0", "Bool_Rotating=false"}},
        {"forward at half stick",
         0.5f,
         0,
         0,
         0,
         {0, 0, 4 * kDt},
         0,
         {"Bool_Moving=true", "Speed_Move=4.0", "Bool_Rotating=false"}},
        {"backward at full stick: the reverse ratio",
         -1,
         0,
         0,
         0,
         {0, 0, -4 * kDt},
         0,
         {"Bool_Moving=true", "Speed_Move=-4.0", "Bool_Rotating=false"}},
        {"backward at half stick",
         -0.5f,
         0,
         0,
         0,
         {0, 0, -2 * kDt},
         0,
         {"Bool_Moving=true", "Speed_Move=-2.0", "Bool_Rotating=false"}},
        {"turning in place",
         0,
         1,
         0,
         0,
         {0, 0, 0},
         90 * kDt,
         {"Bool_Moving=false", "Bool_Rotating=true", "Speed_Rotate=1.0"}},
        {"turning left at half stick",
         0,
         -0.5f,
         0,
         0,
         {0, 0, 0},
         -45 * kDt,
         {"Bool_Moving=false", "Bool_Rotating=true", "Speed_Rotate=-0.5"}},
        {"the fall speed is constant",
         0,
         0,
         0,
         3,
         {0, -3 * kDt, 0},
         0,
         {"Bool_Moving=false", "Bool_Rotating=false"}},
        // The walk is turned by the heading the body has before this step's turn.
        {"walking while turning",
         1,
         1,
         0,
         0,
         {0, 0, 8 * kDt},
         90 * kDt,
         {"Bool_Moving=true", "Speed_Move=8.0", "Bool_Rotating=true", "Speed_Rotate=1.0"}},
        // The heading is the controller's own, from 0: a body made facing east walks east once,
        // then faces north.
        {"a body made turned",
         1,
         0,
         90,
         0,
         {8 * kDt, 0, 0},
         0,
         {"Bool_Moving=true", "Speed_Move=8.0", "Bool_Rotating=false"}},
    };
    for (const Case& c : cases) {
        // A new world for each case, because heading, flags and captured writes would carry over.
        Heroine her(c.yaw, c.gravity);
        her.input().set_axis("Vertical", c.v);
        her.input().set_axis("Horizontal", c.h);
        her.steps();
        expect_near(her.mover->last_motion(), c.motion, c.name);
        EXPECT_NEAR(heading_of(*her.body), c.heading, 1e-3f) << c.name;
        EXPECT_EQ(her.anim_writes(), c.writes) << c.name;
        EXPECT_EQ(her.ctl->bool_move, c.v != 0) << c.name;
        EXPECT_EQ(her.ctl->bool_rotate, c.h != 0) << c.name;
    }
}

// With both sticks held, each step walks along the heading that the step before left. Step 1 walks
// straight ahead, step 2 at 1.8 degrees, step 20 at 34.2, and the body ends at 36.
TEST(CTL_Controller, WalkingFollowsTheTurnStepByStep) {
    Heroine her;
    her.input().set_axis("Vertical", 1.0f);
    her.input().set_axis("Horizontal", 1.0f);
    for (int k = 0; k < 20; ++k) {
        const glm::vec3 want = turned(90.0f * kDt * static_cast<float>(k), {0, 0, 8 * kDt});
        her.steps();
        expect_near(her.mover->last_motion(), want, "step " + std::to_string(k + 1));
    }
    EXPECT_NEAR(heading_of(*her.body), 20 * 90 * kDt, 1e-3f);
}

TEST(CTL_Controller, WhileTheFighterCannotActNothingMovesAndNoParameterChanges) {
    // The fall speed of 5 makes a leak visible: 60 steps of falling would drop her 5 * 1.2 = 6
    // units.
    Heroine her(0.0f, 5.0f);
    her.input().set_axis("Vertical", 1.0f);
    her.steps(5);
    her.fighter->canDo = false;
    her.world.trace().clear_captured();
    const glm::vec3 held = her.pos();

    // Both sticks now ask for something other than the walk she was in, so a write that got
    // through would show.
    her.input().set_axis("Vertical", -1.0f);
    her.input().set_axis("Horizontal", 1.0f);
    her.ctl->bool_sidestep_right = true;  // waits
    her.steps(60);
    EXPECT_EQ(her.pos(), held) << "no walk, no turn, no fall, no slide";
    EXPECT_NEAR(heading_of(*her.body), 0.0f, 1e-4f);
    EXPECT_EQ(her.anim_writes(), std::vector<std::string>{});
    EXPECT_TRUE(her.anim->get_bool("Bool_Moving")) << "still reads as walking";
    EXPECT_TRUE(her.ctl->bool_move);
    EXPECT_TRUE(her.ctl->bool_sidestep_right);
    // She has walked for 65 steps, 1.3 s. Cues due at 0.15, 0.52, 0.89 and 1.26 s may each come a
    // frame late, so the bound is 3 and not 4.
    EXPECT_GE(her.footstep_times().size(), 3u) << "the footsteps keep sounding while she is held";

    // Free again: the waiting sidestep starts at once.
    her.fighter->canDo = true;
    her.steps();
    EXPECT_EQ(her.anim_writes("Slide_Right").size(), 1u);
}

// ---- the sidestep --------------------------------------------------------------------------

TEST(CTL_Controller, ASidestepLastsEightStepsAndSlides1_44AlongTheBodysSide) {
    struct Case {
        bool left;
        float yaw;
        glm::vec3 side;  // the body's own left or right, in world axes
    };
    const Case cases[] = {
        {true, 0, {-1, 0, 0}},   {false, 0, {1, 0, 0}},    {true, 90, {0, 0, 1}},
        {false, 90, {0, 0, -1}}, {false, 180, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.left ? "left" : "right") + " at yaw " + std::to_string(c.yaw);
        Heroine her(c.yaw);
        (c.left ? her.ctl->bool_sidestep_left : her.ctl->bool_sidestep_right) = true;
        for (int k = 1; k <= 8; ++k) {
            her.steps();
            // Sideways speeds 2, 4, ... 16 units a second.
            expect_near(her.mover->last_motion(), c.side * (2.0f * static_cast<float>(k) * kDt),
                        label + " step " + std::to_string(k));
            EXPECT_EQ(her.ctl->bool_sidestep_left || her.ctl->bool_sidestep_right, k < 8)
                << label << " step " << k;
        }
        expect_near(her.pos(), c.side * 1.44f, label + " in all");
        // The trigger fires once for the whole slide, not once a step.
        EXPECT_EQ(her.anim_writes(c.left ? "Slide_Left" : "Slide_Right").size(), 1u) << label;
        // The turn to the controller's own heading of 0 waits until the slide is over.
        expect_near(her.body->place().forward(), turned(c.yaw, {0, 0, 1}), label + ": no turn while sliding");
        her.steps();
        expect_near(her.mover->last_motion(), glm::vec3(0.0f), label + " after the slide");
    }
}

TEST(CTL_Controller, ASidestepTurnsTheWalkTwiceByTheHeading) {
    // A yaw of 30 keeps the single and the double turn apart: the walk points at 60 degrees during
    // the slide and at 30 just after it. At yaw 0 both would look the same.
    const float yaw = 30.0f;
    Heroine her(yaw);
    her.input().set_axis("Vertical", 1.0f);
    her.ctl->bool_sidestep_left = true;
    for (int k = 1; k <= 8; ++k) {
        her.steps();
        // On step 1 the walk is (6.93, 0, 4) and the push (-1.73, 0, 1), so the motion is about
        // (0.104, 0, 0.1).
        const float step_dir = 2.0f * static_cast<float>(k);
        // The walk points at twice the yaw, the push along the body's left.
        const glm::vec3 want = (turned(2 * yaw, {0, 0, 8}) + turned(yaw, {-step_dir, 0, 0})) * kDt;
        expect_near(her.mover->last_motion(), want, "step " + std::to_string(k));
    }
    // After the slide the walk is turned once, and the step's turn brings the heading back to 0.
    her.steps();
    expect_near(her.mover->last_motion(), turned(yaw, {0, 0, 8 * kDt}), "the step after the slide");
    her.steps();
    expect_near(her.mover->last_motion(), glm::vec3(0, 0, 8 * kDt), "then along the heading 0");
}

// Each side has its own flag, but one step count serves both, and left goes first when both are
// set. The trigger fires where the count starts, so a side that takes over midway pushes on at the
// current speed without one.
TEST(CTL_Controller, SidestepRequestsShareOneCount) {
    struct Case {
        const char* name;
        bool left_first, right_first;
        int left_at_step;  // 0: not later
        std::vector<std::string> slides;
        float x_after_16;
    };
    const Case cases[] = {
        // Both at once: left runs its 8 steps, right the next 8.
        {"both requests", true, true, 0, {"Slide_Left!@1", "Slide_Right!@9"}, 0.0f},
        // Right runs 3 steps (0.24); left takes over the count at 8 without a slide of its own and
        // pushes 8..16 (-1.2); then right starts over and slides 1.44.
        {"left during a right sidestep", false, true, 4, {"Slide_Right!@1", "Slide_Right!@9"}, 0.48f},
    };
    for (const Case& c : cases) {
        Heroine her;
        her.ctl->bool_sidestep_left = c.left_first;
        her.ctl->bool_sidestep_right = c.right_first;
        for (int k = 1; k <= 16; ++k) {
            // k starts at 1, so a left_at_step of 0 never matches. The request comes before the
            // step and so already counts in step k.
            if (k == c.left_at_step) her.fighter->btn_Sidestep_Left();
            her.steps();
        }
        // Left slides are listed before right ones, whatever their times. Frame 0 ran in the
        // constructor, so the frame after @ equals the step k.
        std::vector<std::string> slides = her.anim_writes("Slide_Left");
        for (auto& s : her.anim_writes("Slide_Right"))
            slides.push_back(s);
        EXPECT_EQ(slides, c.slides) << c.name;
        EXPECT_NEAR(her.pos().x, c.x_after_16, 1e-4f) << c.name;
        EXPECT_FALSE(her.ctl->bool_sidestep_left) << c.name;
        EXPECT_FALSE(her.ctl->bool_sidestep_right) << c.name;
    }
}

TEST(CTL_Controller, TheFightersSidestepButtonsReachTheController) {
    Heroine her;
    her.fighter->btn_Sidestep_Right();
    // The button call sets the flag itself, before a step runs.
    EXPECT_TRUE(her.ctl->bool_sidestep_right);
    her.steps(8);
    EXPECT_NEAR(her.pos().x, 1.44f, 1e-4f);
    EXPECT_FALSE(her.ctl->bool_sidestep_right);
}

// ---- footsteps -----------------------------------------------------------------------------

TEST(CTL_Controller, FootstepsRepeatWhileWalkingAndStopWithTheStick) {
    Heroine her;
    her.input().set_axis("Vertical", 1.0f);
    const double started = her.world.clock().time() + kDt;  // the next frame's step
    her.steps(100);                                         // 2 seconds
    const std::vector<double> times = her.footstep_times();
    ASSERT_GE(times.size(), 2u);
    // First after 0.15 s, then every 0.37 s, each at the first frame that reaches it.
    EXPECT_GE(times[0], started + 0.15 - 1e-6);
    EXPECT_LT(times[0], started + 0.15 + kDt);
    for (std::size_t k = 1; k < times.size(); ++k) {
        // A cue sounds on a frame, so the gap is 0.36 or 0.38 s, which is 18 or 19 frames.
        EXPECT_GT(times[k] - times[k - 1], 0.37 - kDt) << k;
        EXPECT_LT(times[k] - times[k - 1], 0.37 + kDt) << k;
    }
    // The fifth cue is due at 1.63 s. A sixth would be due at 2.00 s, past the last of the 100
    // steps at 1.98 s.
    EXPECT_EQ(times.size(), 5u) << "0.15 + 4 x 0.37 fits in two seconds";

    her.input().set_axis("Vertical", 0.0f);
    her.steps();
    // Counted after one step with the stick centred, so the controller has seen the release before
    // the count is fixed.
    const std::size_t when_stopped = her.footstep_times().size();
    her.steps(100);
    EXPECT_EQ(her.footstep_times().size(), when_stopped);

    // Walking again starts over with the first delay.
    her.input().set_axis("Vertical", -1.0f);
    const double again = her.world.clock().time() + kDt;
    // Ten steps reach 0.18 s after the restart: enough for the cue at 0.15 s, too short for the
    // next one at 0.52 s.
    her.steps(10);
    const std::vector<double> later = her.footstep_times();
    ASSERT_EQ(later.size(), when_stopped + 1);
    EXPECT_GE(later.back(), again + 0.15 - 1e-6);
    EXPECT_LT(later.back(), again + 0.15 + kDt);
}

// ---- the jump of place ---------------------------------------------------------------------

TEST(CTL_Controller, DoSidewasJumpsFiveAlongTheWorldX) {
    // The same result at every yaw, even 235, which lies on no axis, shows that the jump ignores
    // the heading.
    for (float yaw : {0.0f, 90.0f, 180.0f, 235.0f}) {
        Heroine her(yaw);
        her.body->place().set_position({1, 2, 3});
        // No step follows, so the call itself must move the body, from x = 1 to x = 6.
        her.fighter->btn_Sidesetp();
        expect_near(her.pos(), {6, 2, 3}, "yaw " + std::to_string(yaw));
        EXPECT_TRUE(her.ctl->bool_sidestep);
        expect_near(her.mover->last_motion(), glm::vec3(0.0f), "not a motion of the mover");
    }
}

}  // namespace
}  // namespace vezu
