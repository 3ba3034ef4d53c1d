#include "platform/camera/CameraViews.hpp"

#include <algorithm>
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

// Two views of a rig as the follow camera has them: a pivot, and views behind it to the north
// and to the east, each looking at it from `focus` away.
struct RigScene {
    World world{test::quiet_config()};
    SceneObject& camera = world.spawn_object("Main Camera");
    SceneObject& pivot = world.create_object("Pivot");
    SceneObject* north = nullptr;
    SceneObject* east = nullptr;
    static constexpr float kFocus = 8.94427f;  // |(0, 4, -8)|

    RigScene(float north_blend, float east_blend) {
        install_platform_services(world);
        camera.set_tag("MainCamera");
        pivot.place().set_position({5.0f, 0.0f, 5.0f});
        north = &view("vcam_north", {0.0f, 4.0f, -8.0f}, north_blend);
        east = &view("vcam_east", {-8.0f, 4.0f, 0.0f}, east_blend);
        world.awaken(pivot);
    }
    SceneObject& view(const char* name, glm::vec3 at, float blend) {
        SceneObject& v = world.create_object(name, &pivot);
        v.place().set_local_position(at);
        v.place().look_at(pivot.place().position());
        CameraView& c = v.add<CameraView>();
        c.blend = blend;
        c.focus = kFocus;
        v.set_active(false);
        return v;
    }
    // The compass switch as the heading tool makes it: for North and South the new view on, then
    // the old one off; for East and West the old one off first.
    void turn_to_east(bool off_first = false) {
        if (off_first) north->set_active(false);
        east->set_active(true);
        north->set_active(false);
    }
    float from(const SceneObject& v) const {
        return glm::distance(camera.place().position(), v.place().position());
    }
};

TEST(CameraViews, ASwitchBetweenTwoBlendingViewsTurnsAndAnyOtherCuts) {
    struct Case {
        const char* name;
        float north_blend, east_blend;
        bool off_first;
        bool turns;
    };
    const Case cases[] = {
        {"both blend", 0.35f, 0.35f, false, true},
        {"both blend, the old one switched off first", 0.35f, 0.35f, true, true},
        {"from a view that cuts", 0.0f, 0.35f, false, false},
        {"to a view that cuts", 0.35f, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigScene s(c.north_blend, c.east_blend);
        s.north->set_active(true);
        s.world.step();
        EXPECT_LT(s.from(*s.north), 1e-4f) << "the first view cuts in";
        s.turn_to_east(c.off_first);
        s.world.step();
        if (c.turns)
            EXPECT_GT(s.from(*s.east), 1.0f) << "one frame into the turn";
        else
            EXPECT_LT(s.from(*s.east), 1e-4f);
        s.world.run_frames(21);  // 22 frames: 0.37 s
        EXPECT_LT(s.from(*s.east), 1e-4f);
        EXPECT_FALSE(s.world.service<CameraViews>()->blending());
    }
}

// A frame that ends with no view on (the rig hidden for a cutscene) forgets the old view: the
// next one cuts in, wherever the camera was left.
TEST(CameraViews, AViewSwitchedOnAfterAFrameWithoutViewsCutsIn) {
    RigScene s(0.35f, 0.35f);
    s.north->set_active(true);
    s.world.step();
    s.north->set_active(false);
    s.world.step();
    s.camera.place().set_position({50.0f, 5.0f, 50.0f});  // a cutscene moved it
    s.east->set_active(true);
    s.world.step();
    EXPECT_LT(s.from(*s.east), 1e-4f);
}

// The turn swings round the spot both views frame: the camera keeps its distance from the pivot
// and looks at it all the way, its heading easing from north to east without a jump.
TEST(CameraViews, ABlendSwingsRoundTheFocusWithoutAJump) {
    RigScene s(0.35f, 0.35f);
    s.north->set_active(true);
    s.world.step();
    s.turn_to_east();
    const glm::vec3 pivot = s.pivot.place().position();
    float heading = 0.0f, largest_step = 0.0f;
    glm::vec3 last = s.camera.place().position();
    for (int frame = 0; frame < 21; ++frame) {
        s.world.step();
        const glm::vec3 at = s.camera.place().position();
        EXPECT_NEAR(glm::distance(at, pivot), RigScene::kFocus, 0.05f) << "frame " << frame;
        EXPECT_LT(angle_between(s.camera.place().forward(), pivot - at), 0.5f) << "frame " << frame;
        const float now = s.camera.place().euler_angles().y;
        EXPECT_GE(now + 1e-3f, heading) << "frame " << frame;
        heading = now;
        largest_step = std::max(largest_step, glm::distance(at, last));
        last = at;
    }
    EXPECT_NEAR(heading, 90.0f, 1e-2f);
    // A quarter circle of 8.9 m is 14 m; 21 frames of an even share would be 0.67 m each, and the
    // ease is at most 1.5 times as fast in the middle.
    EXPECT_LT(largest_step, 1.1f);
    EXPECT_NEAR(s.world.service<CameraViews>()->focus(), RigScene::kFocus, 1e-3f);
}

// Turned back halfway, the camera sets off from where it is.
TEST(CameraViews, ASwitchInTheMiddleOfABlendStartsFromWhereTheCameraIs) {
    RigScene s(0.35f, 0.35f);
    s.north->set_active(true);
    s.world.step();
    s.turn_to_east();
    s.world.run_frames(10);
    glm::vec3 last = s.camera.place().position();
    s.north->set_active(true);
    s.east->set_active(false);
    float largest_step = 0.0f;
    for (int frame = 0; frame < 22; ++frame) {
        s.world.step();
        largest_step = std::max(largest_step, glm::distance(s.camera.place().position(), last));
        last = s.camera.place().position();
    }
    EXPECT_LT(largest_step, 1.1f);
    EXPECT_LT(s.from(*s.north), 1e-4f);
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
