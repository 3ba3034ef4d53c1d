/*
 * Checks CTL_CameraFollow through a shared fixture that owns a world, a target and a camera. Since
 * the rig moves in fixed steps, which don't line up with frames, a recorder on the camera object
 * counts those steps and the tests base their expectations on that count. They cover the easing
 * rate, the aim at the target, and the behaviour and logging when the target is lost and found
 * again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "camera/CTL_CameraFollow.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

void expect_near(const glm::vec3& a, const glm::vec3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

struct Follow {
    // Declared first, so that it outlives the world, whose teardown still calls the recorder.
    std::vector<std::string> journal;
    World world{test::quiet_config()};
    // The references below are bound in declaration order: the objects need the world, and both
    // components need the camera object. Reordering these members would use some of them before
    // they are initialised.
    SceneObject& target = world.create_object("Target");
    SceneObject& cam = world.create_object("Cam");
    CTL_CameraFollow& follow = cam.add<CTL_CameraFollow>();
    // Counts the fixed-step calls the rig gets: a recorder on the same object gets the same ones.
    test::Recorder& counter = cam.add<test::Recorder>(journal, "cam");

    explicit Follow(float smoothfollow) {
        target.place().set_position({6.0f, 0.0f, 8.0f});
        follow.target = &target;
        follow.offset = {0.0f, 4.0f, -6.0f};
        follow.smoothfollow = smoothfollow;
        world.awaken(target);
        world.awaken(cam);
    }
    int fixed_steps() const {
        return static_cast<int>(std::count(journal.begin(), journal.end(), "cam:fixed"));
    }
    // The goal is the target's world position plus an offset that isn't turned with the target. At
    // the start that is (6, 0, 8) + (0, 4, -6) = (6, 4, 2).
    glm::vec3 desired() const { return target.place().position() + follow.offset; }
    int log_mentions(const std::string& text) const {
        const auto& lines = world.log().lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
};

TEST(CTL_CameraFollow, ClosesSmoothfollowTimesTheStepOfTheGapEachFixedStep) {
    // A step lasts 0.02 s, so the share left is 1 - smoothfollow * 0.02, and not below 0. For 10
    // that gives 0.8; for 400 the product is 8, which counts as 1.
    struct Case {
        float smoothfollow;
        float left_per_step;
    };
    // 0.125 is the default; 50 x 0.02 and more land on the goal every step.
    for (const Case& c : {Case{0.125f, 1.0f - 0.0025f}, Case{0.0f, 1.0f}, Case{10.0f, 0.8f},
                          Case{25.0f, 0.5f}, Case{50.0f, 0.0f}, Case{400.0f, 0.0f}}) {
        Follow f(c.smoothfollow);
        const glm::vec3 start = f.cam.place().position();
        // The runs add up in one world, so the checks fall after 1, 3, 10 and 40 frames.
        for (int frames : {1, 2, 7, 30}) {
            f.world.run_frames(frames);
            const int steps = f.fixed_steps();
            // If no fixed step has run yet, the power is 1 even for a base of 0, and the expected
            // position is the start.
            const glm::vec3 expected =
                f.desired() + (start - f.desired()) * std::pow(c.left_per_step, static_cast<float>(steps));
            expect_near(f.cam.place().position(), expected, 1e-3f,
                        "smoothfollow " + std::to_string(c.smoothfollow) + " after " + std::to_string(steps) +
                            " steps");
        }
    }
}

TEST(CTL_CameraFollow, LooksAtTheTargetsWorldPositionAndTracksItAsItMoves) {
    // At 50 the whole gap closes in a single step, so one step after each move must put the camera
    // on its goal.
    Follow f(50.0f);
    auto& arena = f.world.create_object("Arena");
    arena.place().set_position({0.0f, 0.0f, 20.0f});
    f.world.awaken(arena);
    f.target.set_parent(&arena, false);  // now at (6, 0, 28) in the world
    for (int n = 0; n < 20; ++n) {
        f.target.place().translate({0.5f, 0.0f, -0.25f});
        // Some frames hold no fixed step (50 a second against 60 frames): run to the next one.
        const int before = f.fixed_steps();
        while (f.fixed_steps() == before)
            f.world.step();
        const glm::vec3 focus = f.target.place().position();
        expect_near(f.cam.place().position(), focus + f.follow.offset, 1e-4f, "lands on the world goal");
        EXPECT_NEAR(angle_between(f.cam.place().forward(), focus - f.cam.place().position()), 0.0f, 0.05f);
        // Without roll, up.y equals the cosine of the pitch. Looking along (0, -4, 6), forward.y
        // is about -0.555 and up.y about 0.832.
        EXPECT_NEAR(f.cam.place().up().y,
                    std::sqrt(1.0f - f.cam.place().forward().y * f.cam.place().forward().y), 1e-4f)
            << "world up: no roll";
    }
}

TEST(CTL_CameraFollow, WithoutATargetHoldsStillAndSaysSoOnce) {
    Follow f(25.0f);
    f.world.run_frames(3);
    // Taken while the camera is still on its way, as each step at 25 only halves the gap. Any
    // further following would therefore show as a change.
    const glm::vec3 held = f.cam.place().position();
    const glm::quat turned = f.cam.place().rotation();

    f.world.destroy_now(f.target);
    f.world.run_frames(30);
    EXPECT_EQ(f.cam.place().position(), held);
    EXPECT_EQ(f.cam.place().rotation(), turned);
    EXPECT_EQ(f.log_mentions("CTL_CameraFollow on Cam: no target"), 1);

    auto& other = f.world.create_object("Other");
    f.world.awaken(other);
    f.follow.target = &other;
    f.world.run_frames(3);
    EXPECT_NE(f.cam.place().position(), held) << "follows again";
    // Clearing the handle counts as a loss just as destroying the object does. Having had a target
    // in between is what allows the second message.
    f.follow.target.reset();
    f.world.run_frames(3);
    EXPECT_EQ(f.log_mentions("CTL_CameraFollow on Cam: no target"), 2) << "a second loss is reported again";
}

}  // namespace
}  // namespace vezu
