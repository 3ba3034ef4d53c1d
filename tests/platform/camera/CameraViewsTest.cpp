/*
 * Checks that the main camera takes the pose of the view activated last, keeps following that view
 * as it moves, and has the aspect ratio of the screen. ViewScene builds a world with the platform
 * services, one camera and three inactive views at different positions. The tests switch views by
 * activating their objects, and shown() finds the current one by comparing positions.
 */
#include "platform/camera/CameraViews.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/PlatformComponents.hpp"
#include "platform/camera/Camera.hpp"
#include "platform/camera/CameraView.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

struct ViewScene {
    World world{test::quiet_config()};
    // Borrowed from the world, which is declared first because the camera below is also made from
    // it.
    CameraViews* views;
    SceneObject& camera = world.spawn_object("Main Camera");
    std::vector<SceneObject*> cams;  // vcam_north, vcam_east, vcam_south

    ViewScene() {
        // The services are installed before any camera or view is added, so they are there when
        // those components arrive.
        install_platform_services(world);
        views = world.service<CameraViews>();
        camera.set_tag("MainCamera");
        camera.add<Camera>();
        const char* names[] = {"vcam_north", "vcam_east", "vcam_south"};
        for (int k = 0; k < 3; ++k) {
            SceneObject& v = world.create_object(names[k]);
            // The x positions 10, 20 and 30 differ, which is what lets shown() tell the views
            // apart.
            v.place().set_position({static_cast<float>(k + 1) * 10.0f, 5.0f, 0.0f});
            v.place().set_euler_angles({0.0f, static_cast<float>(k) * 90.0f, 0.0f});
            v.add<CameraView>();
            // Switched off before it is awakened, so no view takes the camera during setup and
            // shown() starts at -1.
            v.set_active(false);
            world.awaken(v);
            cams.push_back(&v);
        }
    }
    // The index of the view whose pose the camera has, or -1.
    int shown() const {
        for (int k = 0; k < 3; ++k)
            if (glm::distance(camera.place().position(),
                              cams[static_cast<std::size_t>(k)]->place().position()) < 1e-4f)
                return k;
        // This is the answer only until a view has been shown. Switching the last one off leaves
        // the camera at its pose, so that view's index is still returned.
        return -1;
    }
};

TEST(CameraViews, TheCameraShowsTheViewSwitchedOnLast) {
    struct Step {
        int view;
        bool on;
        int shown;  // afterwards
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one view", {{0, true, 0}}},
        {"the later of two", {{0, true, 0}, {1, true, 1}}},
        {"back to the earlier one when the later goes off", {{0, true, 0}, {1, true, 1}, {1, false, 0}}},
        {"an earlier one going off changes nothing", {{0, true, 0}, {1, true, 1}, {0, false, 1}}},
        {"switched on again it is the latest", {{0, true, 0}, {1, true, 1}, {0, false, 1}, {0, true, 0}}},
        {"a compass switch: on first, then the others off",
         {{0, true, 0}, {1, true, 1}, {0, false, 1}, {2, true, 2}, {1, false, 2}}},
        {"none left on: the camera stays where it was", {{2, true, 2}, {2, false, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewScene s;
        EXPECT_EQ(s.shown(), -1);
        for (const auto& step : c.steps) {
            s.cams[static_cast<std::size_t>(step.view)]->set_active(step.on);
            // Checked right after the switch, with no step() between: the change must not wait for
            // a frame.
            EXPECT_EQ(s.shown(), step.shown);
        }
    }
}

TEST(CameraViews, TheCameraFollowsAMovingViewEveryFrame) {
    ViewScene s;
    s.cams[1]->set_active(true);
    // The view moves after it was activated, so the new position can reach the camera only through
    // the following step.
    s.cams[1]->place().set_position({1.0f, 2.0f, 3.0f});
    s.world.step();
    EXPECT_FLOAT_EQ(s.camera.place().position().z, 3.0f);
    EXPECT_NEAR(s.camera.place().euler_angles().y, 90.0f, 1e-3);
}

TEST(CameraViews, TheAspectRatioFollowsTheScreen) {
    ViewScene s;
    const Camera& cam = *s.camera.get<Camera>();
    EXPECT_FLOAT_EQ(cam.aspect(), 1920.0f / 1080.0f);
    EXPECT_TRUE(s.views->set_screen_size(1024, 768));
    EXPECT_FLOAT_EQ(cam.aspect(), 4.0f / 3.0f);
    // A refused size changes nothing: the ratio stays at 4:3 from the call before, and the refusal
    // is logged.
    EXPECT_FALSE(s.views->set_screen_size(0, 768));
    EXPECT_FLOAT_EQ(s.views->aspect(), 4.0f / 3.0f);
    EXPECT_TRUE(s.world.log().contains("screen size 0x768 refused"));
}

}  // namespace
}  // namespace vezu
