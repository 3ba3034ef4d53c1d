/*
 * Drives Walker, Turner and OrbitCamera through the input axes and compares motion, heading and
 * position with values worked out by hand. An axis is set once and holds its value over the frames
 * that follow. Walking and turning are measured in fixed steps of 0.02 s, which a StepCounter on
 * the same object counts, so those expectations do not depend on how frames and fixed steps line
 * up. The table tests build a new World for each case, so no position or heading carries over.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "platform/PlatformComponents.hpp"
#include "platform/io/Input.hpp"
#include "platform/kit/OrbitCamera.hpp"
#include "platform/kit/Turner.hpp"
#include "platform/kit/Walker.hpp"
#include "platform/physics/CharacterMover.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// Counts the fixed steps its object's behaviours get.
class StepCounter : public Behaviour {
    VEZU_COMPONENT(StepCounter)
public:
    int steps = 0;

protected:
    void on_fixed_step() override { ++steps; }
};

// Heading in degrees around the vertical axis: +z is 0, +x is 90 and -x is -90. At 180 the sign
// may come out either way.
float heading_of(const SceneObject& o) {
    const glm::vec3 f = o.place().forward();
    return static_cast<float>(glm::degrees(std::atan2(f.x, f.z)));
}

class MovementKitTest : public ::testing::Test {
protected:
    MovementKitTest() : world(test::quiet_config()) {
        install_platform_services(world);
        // Input is added only when the installed services have not brought one, so input() can
        // dereference the service without a check.
        if (world.service<Input>() == nullptr) world.emplace_service<Input>(world.clock(), world.log());
        body = &world.spawn_object("Vezu");
        counter = &body->add<StepCounter>();
    }
    Input& input() { return *world.service<Input>(); }

    World world;
    SceneObject* body = nullptr;
    StepCounter* counter = nullptr;
};

TEST_F(MovementKitTest, WalkerAtSpeedZeroHoldsStill) {
    auto& walker = body->add<Walker>();
    walker.speed = 0.0f;
    // Both axes are pushed fully, so the zero speed is the only thing that can keep the object in
    // place.
    input().set_axis("Horizontal", 1.0f);
    input().set_axis("Vertical", 1.0f);
    world.run_frames(60);
    EXPECT_EQ(body->place().position(), glm::vec3(0.0f));
    EXPECT_EQ(walker.motion(), glm::vec3(0.0f));
}

TEST_F(MovementKitTest, WalkerFollowsTheAxesAlongTheCameraHeadingOrTheWorld) {
    struct Case {
        float h, v;
        const char* camera;  // "" for none
        glm::vec3 camera_euler;
        glm::vec3 velocity;
    };
    // Each component of a diagonal at speed 3: 0.7071 * 3 is about 2.12, and (2.12, 0, 2.12) is
    // again 3 long.
    const float d = std::sqrt(0.5f) * 3.0f;
    // With the camera turned by 90 degrees its forward is +x, so "Vertical" 1 walks along +x and
    // "Horizontal" -1, its left, along +z. An axis at half its range gives half the speed.
    const Case cases[] = {
        {0, 1, "", {}, {0, 0, 3}},
        {1, 0, "", {}, {3, 0, 0}},
        {-0.5f, 0, "", {}, {-1.5f, 0, 0}},
        {1, 1, "", {}, {d, 0, d}},  // a diagonal is no faster
        {0, 1, "Cam", {0, 90, 0}, {3, 0, 0}},
        {-1, 0, "Cam", {0, 90, 0}, {0, 0, 3}},
        {0, -1, "Cam", {45, 180, 0}, {0, 0, 3}},  // pitched down: its heading on the ground counts
        {0, 1, "Cam", {90, 0, 0}, {0, 0, 3}},     // straight down: the world's axes
    };
    for (const Case& c : cases) {
        World w(test::quiet_config());
        install_platform_services(w);
        if (w.service<Input>() == nullptr) w.emplace_service<Input>(w.clock(), w.log());
        auto& o = w.spawn_object("Vezu");
        auto& steps = o.add<StepCounter>();
        auto& walker = o.add<Walker>();
        walker.speed = 3.0f;
        // An empty name spawns no camera and leaves the walker's reference unset.
        if (*c.camera) {
            auto& cam = w.spawn_object(c.camera);
            cam.place().set_euler_angles(c.camera_euler);
            walker.camera.reset(&cam);
        }
        w.service<Input>()->set_axis("Horizontal", c.h);
        w.service<Input>()->set_axis("Vertical", c.v);
        w.run_frames(30);
        const std::string label =
            "h " + std::to_string(c.h) + " v " + std::to_string(c.v) + " camera " + c.camera;
        EXPECT_NEAR(glm::distance(walker.motion(), c.velocity), 0.0f, 1e-4f) << label;
        // Distance is velocity times counted steps times 0.02 s: 25 steps at speed 3 give 1.5 m.
        const glm::vec3 travelled = c.velocity * (0.02f * static_cast<float>(steps.steps));
        EXPECT_NEAR(glm::distance(o.place().position(), travelled), 0.0f, 1e-4f) << label;
        // Without this, a world that ran no fixed steps would pass the position check with zero on
        // both sides.
        EXPECT_GT(steps.steps, 20) << label;
    }
}

TEST_F(MovementKitTest, WalkerMovesThroughTheCharacterMoverWhenThereIsOne) {
    auto& mover = body->add<CharacterMover>();
    body->add<Walker>().speed = 4.0f;
    input().set_axis("Vertical", 1.0f);
    world.run_frames(10);
    // The mover is handed the displacement of one step, not a velocity: 4 * 0.02 is 0.08 m.
    EXPECT_NEAR(glm::distance(mover.last_motion(), glm::vec3(0, 0, 4.0f * 0.02f)), 0.0f, 1e-5f);
    // The steps add up to the same distance as without a mover, so the object is not moved twice.
    EXPECT_NEAR(body->place().position().z, 4.0f * 0.02f * static_cast<float>(counter->steps), 1e-4f);
}

TEST_F(MovementKitTest, TurnerTurnsTowardTheWalkAtItsRate) {
    struct Case {
        float h, v;
        float speed;
        int steps;
        float heading;
    };
    // At 90 degrees a second a step turns 1.8 degrees: 25 steps make 45, and 80 would make 144 but
    // stop at 90. At 360 a step turns 7.2, so 20 steps make 144.
    const Case cases[] = {
        {1, 0, 90, 25, 45},     // 90 degrees a second, half a second
        {1, 0, 90, 80, 90},     // and no further than the motion
        {-1, 0, 90, 25, -45},   // the short way round
        {0, -1, 360, 20, 144},  // toward 180, either way is as short; it goes on the way it began
        {1, 0, 0, 50, 0},       // speed 0 does not turn
        {0, 0, 90, 50, 0},      // standing still keeps the heading
    };
    for (const Case& c : cases) {
        World w(test::quiet_config());
        install_platform_services(w);
        if (w.service<Input>() == nullptr) w.emplace_service<Input>(w.clock(), w.log());
        auto& o = w.spawn_object("Vezu");
        auto& steps = o.add<StepCounter>();
        o.add<Walker>().speed = 1.0f;
        o.add<Turner>().speed = c.speed;
        w.service<Input>()->set_axis("Horizontal", c.h);
        w.service<Input>()->set_axis("Vertical", c.v);
        // Runs frames until the count is reached. The assertion after it catches a frame that ran
        // several fixed steps and overshot the count.
        while (steps.steps < c.steps)
            w.step();
        ASSERT_EQ(steps.steps, c.steps);
        // Magnitudes are compared because a turn toward 180 may go either way. The side is checked
        // separately below, where the axes decide it.
        EXPECT_NEAR(std::abs(heading_of(o)), std::abs(c.heading), 1e-3f)
            << "h " << c.h << " v " << c.v << " speed " << c.speed << " steps " << c.steps;
        if (c.heading != 0.0f && c.h != 0.0f) {
            // The product is positive only when both headings have the same sign.
            EXPECT_GT(heading_of(o) * c.heading, 0.0f) << "turns toward the motion's side";
        }
    }
}

TEST_F(MovementKitTest, TurnerWithoutAWalkerFollowsHowTheObjectMoved) {
    body->add<Turner>().speed = 45.0f;
    // Turning 90 degrees at 45 a second takes two seconds. The loop runs for two and a half, so it
    // also shows that the turn ends at the direction of movement.
    for (int i = 0; i < 150; ++i) {
        body->place().translate({0.1f, 0.0f, 0.0f});
        world.step();
    }
    EXPECT_NEAR(heading_of(*body), 90.0f, 1e-3f);
}

TEST_F(MovementKitTest, OrbitCameraFollowsItsTargetAndOrbitsWithItsAxis) {
    body->place().set_position({1, 0, 1});
    auto& cam = world.spawn_object("Camera").add<OrbitCamera>();
    cam.target.reset(body);
    cam.distance = 5.0f;
    cam.height = 2.0f;
    world.step();
    // At yaw 0 the camera sits 5 behind the target along z and 2 above it: (1, 0 + 2, 1 - 5).
    EXPECT_NEAR(glm::distance(cam.object().place().position(), glm::vec3(1, 2, -4)), 0.0f, 1e-5f);
    const glm::vec3 look = glm::normalize(glm::vec3(0, -2, 5));
    EXPECT_NEAR(glm::distance(cam.object().place().forward(), look), 0.0f, 1e-5f);

    input().set_axis("Orbit", 1.0f);  // 90 degrees a second
    // Sixty frames are one second, so the yaw gains 90 degrees. The camera now looks along +x and
    // sits at x = 1 - 5 = -4, level with the target in z.
    world.run_frames(60);
    EXPECT_NEAR(cam.yaw, 90.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(cam.object().place().position(), glm::vec3(-4, 2, 1)), 0.0f, 1e-4f);

    input().set_axis("Orbit", 0.0f);
    // With the axis released the yaw stays at 90, so only the target's move shifts the camera.
    body->place().set_position({0, 0, 0});
    world.step();
    EXPECT_NEAR(glm::distance(cam.object().place().position(), glm::vec3(-5, 2, 0)), 0.0f, 1e-4f);
    // A disabled camera stays where it was, although its target jumps 10 m away.
    cam.set_enabled(false);
    body->place().set_position({10, 0, 0});
    world.step();
    EXPECT_NEAR(glm::distance(cam.object().place().position(), glm::vec3(-5, 2, 0)), 0.0f, 1e-4f);
}

}  // namespace
}  // namespace vezu
