#include <gtest/gtest.h>

#include <algorithm>

#include "camera/CAM_SmoothFollow.hpp"
#include "camera/CTL_CameraFollow.hpp"
#include "camera/TOL_VirtualDirections.hpp"
#include "platform/camera/CameraView.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/kit/TagTracker.hpp"
#include "support/GameWorld.hpp"

namespace vezu {
namespace {

struct RigWorld {
    test::GameWorld game;
    // Bound to the world inside game, so game has to be declared before it.
    World& world = game.world;
    SceneObject* camera = nullptr;
    SceneObject* rig = nullptr;

    explicit RigWorld(const char* name) {
        camera = &world.create_object("MainCamera");
        camera->set_tag("MainCamera");
        world.awaken(*camera);
        TemplateRef t = game.content.find_template(name);
        // An unknown template name leaves rig null, which is why each test asserts on it before
        // searching for children.
        if (t != nullptr) rig = world.instantiate(*t, {0.0f, 0.0f, 0.0f}, glm::quat{1.0f, 0.0f, 0.0f, 0.0f});
    }
    // Someone tagged "Player", as the director creates her once the fight begins.
    SceneObject& spawn_heroine() {
        SceneObject& h = world.create_object("Heroine");
        h.set_tag("Player");
        world.awaken(h);
        return h;
    }
    CameraView* showing() { return world.service<CameraViews>()->current(); }
};

// The fixed-view rig: nothing shows until the heroine exists, then the view of her heading, eased
// after her, with the main camera on it in the same frame.
TEST(CameraFollowTemplate, FixedViewsWaitForTheHeroineThenFollowHerHeading) {
    RigWorld r("camera_follow");
    ASSERT_NE(r.rig, nullptr);
    SceneObject* target = r.rig->find_child("Target");
    SceneObject* pivot = r.rig->find_child("Pivot");
    ASSERT_TRUE(target && pivot);
    ASSERT_NE(pivot->get<CAM_SmoothFollow>(), nullptr);
    r.world.run_frames(3);
    EXPECT_TRUE(r.world.log().lines().empty()) << "the heading tool waits for her too";
    EXPECT_FALSE(pivot->active_self());
    EXPECT_EQ(r.showing(), nullptr) << "no view before there is a heroine to follow";

    SceneObject& heroine = r.spawn_heroine();
    r.world.run_frames(2);  // found in the first, the heading tool's start in the second
    SceneObject* north = pivot->find_child("vcam_north");
    EXPECT_TRUE(pivot->active_self());
    EXPECT_TRUE(north->active_self());
    EXPECT_EQ(r.showing(), north->get<CameraView>());

    heroine.place().set_position({0.0f, 0.0f, 12.0f});
    // A yaw of 90 degrees turns her heading from north to east, so the active view has to change
    // while the pivot is still catching up.
    heroine.place().set_local_euler_angles({0.0f, 90.0f, 0.0f});
    // Long enough for the easing to settle: shrinking a gap of 12 to 0.001 within 240 frames takes
    // a smoothing of roughly 0.04 or more per frame.
    r.world.run_frames(240);
    SceneObject* east = pivot->find_child("vcam_east");
    EXPECT_TRUE(east->active_self());
    EXPECT_FALSE(north->active_self());
    EXPECT_EQ(target->get<TagTracker>()->tracked(), &heroine);
    EXPECT_NEAR(glm::length(pivot->place().position() - heroine.place().position()), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(r.camera->place().position() - east->place().position()), 0.0f, 1e-6f)
        << "the main camera shows the eased view as it stands after the frame";

    r.world.destroy(heroine);
    // The rig gets two frames to notice that she is gone and to switch its views off.
    r.world.run_frames(2);
    EXPECT_FALSE(pivot->active_self()) << "the views go with her";
    EXPECT_EQ(r.showing(), nullptr);
}

// Seen from each compass view, a foe a step ahead of her heading shows past her, above her head
// or beside her, from his knees to his head: the view stands higher than her and over her
// shoulder rather than straight behind her. The views turn into each other and frame her, which
// is where the sound is heard from.
TEST(CameraFollowTemplate, EachViewSeesPastHerToTheFoeSheFaces) {
    RigWorld r("camera_follow");
    ASSERT_NE(r.rig, nullptr);
    SceneObject* pivot = r.rig->find_child("Pivot");
    ASSERT_NE(pivot, nullptr);
    constexpr float kRadius = 0.4f, kHeight = 1.8f;  // her body (the heroine's template)
    const struct {
        const char* view;
        glm::vec3 heading;
    } compass[] = {{"vcam_north", {0, 0, 1}},
                   {"vcam_east", {1, 0, 0}},
                   {"vcam_south", {0, 0, -1}},
                   {"vcam_west", {-1, 0, 0}}};
    for (const auto& c : compass) {
        SCOPED_TRACE(c.view);
        const SceneObject* view = pivot->find_child(c.view);
        ASSERT_NE(view, nullptr);
        const CameraView* cv = view->get<CameraView>();
        ASSERT_NE(cv, nullptr);
        EXPECT_GT(cv->blend, 0.0f);
        // She stands at the pivot.
        const glm::vec3 eye = view->place().local_position();
        const glm::quat turn = view->place().local_rotation();
        const glm::vec3 focus = eye + turn * axes::forward * cv->focus;
        EXPECT_LT(glm::distance(focus, glm::vec3(0.0f, 1.0f, 0.0f)), 1.5f)
            << "the focus is within a step of her";
        for (float height : {0.6f, 0.9f, 1.2f, 1.5f, 1.8f}) {
            const glm::vec3 foe = c.heading * 1.5f + glm::vec3(0.0f, height, 0.0f);
            EXPECT_LT(angle_between(turn * axes::forward, foe - eye), 25.0f) << "on screen at " << height;
            // The sight line's nearest pass by her body, up to where she stands.
            float nearest = 1e9f;
            for (int k = 0; k <= 200; ++k) {
                const glm::vec3 p = eye + (foe - eye) * (static_cast<float>(k) / 200.0f);
                if (glm::dot(p, c.heading) > 0.5f) break;  // past her front
                const glm::vec3 axis(0.0f, std::clamp(p.y, 0.0f, kHeight), 0.0f);
                nearest = std::min(nearest, glm::distance(p, axis));
            }
            EXPECT_GT(nearest, kRadius) << "his point at " << height << " m is behind her";
        }
    }
}

// The chase rig: a world-offset camera that looks at her, switched on with her.
TEST(CameraFollowTemplate, ChaseCameraFollowsTheHeroine) {
    RigWorld r("camera_chase");
    ASSERT_NE(r.rig, nullptr);
    SceneObject* chase = r.rig->find_child("FollowCamera");
    ASSERT_TRUE(chase && chase->get<CTL_CameraFollow>());
    r.world.step();
    EXPECT_FALSE(chase->active_self());

    SceneObject& heroine = r.spawn_heroine();
    heroine.place().set_position({5.0f, 0.0f, 5.0f});
    // At 50 fixed steps to 60 frames this is about 200 steps. A smoothfollow of 0.125 would still
    // leave 0.9975^200, about 61% of the gap, so arriving within 0.001 relies on the template
    // setting a much larger one.
    r.world.run_frames(240);
    // Read from the component, so the offset in the template can be retuned without touching this
    // test.
    const glm::vec3 offset = chase->get<CTL_CameraFollow>()->offset;
    EXPECT_EQ(r.showing(), chase->get<CameraView>());
    EXPECT_NEAR(glm::length(chase->place().position() - (heroine.place().position() + offset)), 0.0f, 1e-3f);
    EXPECT_NEAR(
        angle_between(chase->place().forward(), heroine.place().position() - chase->place().position()), 0.0f,
        0.05f);
}

}  // namespace
}  // namespace vezu
