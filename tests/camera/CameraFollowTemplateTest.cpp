#include <gtest/gtest.h>

#include "camera/CAM_SmoothFollow.hpp"
#include "camera/CTL_CameraFollow.hpp"
#include "camera/TOL_VirtualDirections.hpp"
#include "support/GameWorld.hpp"

namespace vezu {
namespace {

// The shipped camera rig: a heading object, four fixed views on an eased pivot, and a chase camera.
TEST(CameraFollowTemplate, ShippedRigPicksViewsByHeadingAndFollowsItsTarget) {
    test::GameWorld game;
    World& world = game.world;
    TemplateRef rig_template = game.content.find_template("camera_follow");
    ASSERT_NE(rig_template, nullptr);
    auto& camera = world.create_object("MainCamera");
    camera.set_tag("MainCamera");
    world.awaken(camera);
    SceneObject* rig =
        world.instantiate(*rig_template, {0.0f, 0.0f, 0.0f}, glm::quat{1.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_NE(rig, nullptr);
    SceneObject* target = rig->find_child("Target");
    SceneObject* pivot = rig->find_child("Pivot");
    SceneObject* chase = rig->find_child("FollowCamera");
    ASSERT_TRUE(target && pivot && chase);
    ASSERT_NE(target->get<TOL_VirtualDirections>(), nullptr);
    ASSERT_NE(pivot->get<CAM_SmoothFollow>(), nullptr);
    ASSERT_NE(chase->get<CTL_CameraFollow>(), nullptr);

    world.step();
    SceneObject* north = pivot->find_child("vcam_north");
    EXPECT_TRUE(north->active_self());
    EXPECT_EQ(world.log().lines().back(), "North");
    EXPECT_EQ(camera.place().position(), north->place().position());

    target->place().set_local_position({0.0f, 0.0f, 12.0f});
    target->place().set_local_euler_angles({0.0f, 90.0f, 0.0f});
    world.run_frames(240);
    SceneObject* east = pivot->find_child("vcam_east");
    EXPECT_TRUE(east->active_self());
    EXPECT_FALSE(north->active_self());
    EXPECT_NEAR(glm::length(pivot->place().local_position() - glm::vec3(0.0f, 0.0f, 12.0f)), 0.0f, 1e-3f)
        << "the views' pivot has caught up with the target";
    EXPECT_NEAR(glm::length(camera.place().position() - east->place().position()), 0.0f, 1e-3f)
        << "the main camera shows the eased east view";
    EXPECT_NEAR(glm::length(chase->place().position() - glm::vec3(0.0f, 3.0f, 6.0f)), 0.0f, 1e-3f);
    EXPECT_NEAR(
        angle_between(chase->place().forward(), target->place().position() - chase->place().position()), 0.0f,
        0.05f);
}

}  // namespace
}  // namespace vezu
