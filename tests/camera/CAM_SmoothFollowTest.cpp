/*
 * Checks where a CAM_SmoothFollow camera stands after whole frames. Each test builds its own
 * world, wires target and camera by hand, awakens them and steps, then compares positions with
 * values worked out independently of the component. Between them the tests pin down the share of
 * the gap closed per frame, the use of local rather than world positions, and the moment within
 * the frame at which the camera moves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera/CAM_SmoothFollow.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

void expect_near(const glm::vec3& a, const glm::vec3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(CAM_SmoothFollow, ClosesTheShareSmoothingOfTheGapEveryFrame) {
    // The remaining share is 1 minus smoothing, with smoothing held to the range 0 to 1. So -0.5
    // behaves like 0 and never moves, while 3 behaves like 1 and lands on the goal without
    // overshooting.
    struct Case {
        float smoothing;
        float left_per_frame;  // share of the gap still open after each frame
    };
    const glm::vec3 start{0.0f, 0.0f, 0.0f};
    const glm::vec3 goal = glm::vec3{10.0f, 0.0f, 4.0f} + glm::vec3{0.0f, 2.0f, -5.0f};
    for (const Case& c : {Case{0.0f, 1.0f}, Case{-0.5f, 1.0f}, Case{0.25f, 0.75f}, Case{0.5f, 0.5f},
                          Case{1.0f, 0.0f}, Case{3.0f, 0.0f}}) {
        World world(test::quiet_config());
        auto& target = world.create_object("Target");
        target.place().set_local_position({10.0f, 0.0f, 4.0f});
        auto& cam = world.create_object("Cam");
        auto& follow = cam.add<CAM_SmoothFollow>();
        follow.target = &target;
        follow.target_Offset = {0.0f, 2.0f, -5.0f};
        follow.smoothing = c.smoothing;
        world.awaken(target);
        world.awaken(cam);
        for (int n = 1; n <= 6; ++n) {
            world.step();
            // Shares multiply over frames, so the open gap is a power of the frame count. With
            // smoothing 0.25 the goal's x of 10 is approached as 10 - 10 * 0.75^2 = 4.375 after
            // frame 2.
            const glm::vec3 expected =
                goal + (start - goal) * std::pow(c.left_per_frame, static_cast<float>(n));
            expect_near(cam.place().local_position(), expected, 1e-4f,
                        "smoothing " + std::to_string(c.smoothing) + " after frame " + std::to_string(n));
        }
    }
}

TEST(CAM_SmoothFollow, WorksInLocalPositionsWhateverTheParents) {
    World world(test::quiet_config());
    // Moved and turned, so that a follow reading the target's world position would end up near x =
    // 100 instead of 1.
    auto& target_parent = world.create_object("Arena");
    target_parent.place().set_position({100.0f, 0.0f, 0.0f});
    target_parent.place().set_rotation(quat_from_euler({0.0f, 90.0f, 0.0f}));
    auto& target = world.create_object("Target", &target_parent);
    target.place().set_local_position({1.0f, 0.0f, 2.0f});
    auto& rig = world.create_object("Rig");
    rig.place().set_position({0.0f, 50.0f, 0.0f});
    auto& cam = world.create_object("Cam", &rig);
    auto& follow = cam.add<CAM_SmoothFollow>();
    follow.target = &target;
    follow.target_Offset = {0.0f, 3.0f, 0.0f};
    // The full gap closes in one step, so a single frame is enough to compare exact positions.
    follow.smoothing = 1.0f;
    world.awaken(target_parent);
    world.awaken(rig);
    world.step();
    expect_near(cam.place().local_position(), {1.0f, 3.0f, 2.0f}, 1e-5f, "local goal");
    expect_near(cam.place().position(), {1.0f, 53.0f, 2.0f}, 1e-4f, "under its own parent");
}

TEST(CAM_SmoothFollow, ActsAfterTheFrameCallsAndNotWithoutATarget) {
    World world(test::quiet_config());
    std::vector<std::string> journal;
    auto& target = world.create_object("Target");
    auto& mover = target.add<test::Recorder>(journal, "mover");
    mover.record_frames = false;
    // Moves the target by one unit in every frame call, which makes its x a count of the frames
    // run.
    mover.on_frame_do = [&] { target.place().translate({1.0f, 0.0f, 0.0f}); };
    auto& cam = world.create_object("Cam");
    cam.place().set_position({0.0f, 0.0f, -3.0f});
    auto& follow = cam.add<CAM_SmoothFollow>();
    follow.smoothing = 1.0f;
    world.awaken(target);
    world.awaken(cam);

    world.run_frames(3);
    expect_near(cam.place().position(), {0.0f, 0.0f, -3.0f}, 0.0f, "no target: it stays");

    // The target already stands at x = 3. The next step takes it to 4, and a camera that acted
    // before the frame calls would stop at 3.
    follow.target = &target;
    world.step();
    expect_near(cam.place().position(), {4.0f, 0.0f, 0.0f}, 1e-5f, "this frame's target position");

    world.destroy_now(target);
    world.run_frames(2);
    expect_near(cam.place().position(), {4.0f, 0.0f, 0.0f}, 1e-5f, "a destroyed target reads as none");
}

}  // namespace
}  // namespace vezu
