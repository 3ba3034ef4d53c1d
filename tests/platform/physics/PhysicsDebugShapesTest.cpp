/*
 * Sets up one volume for each debug kind, plus one switched off, runs a single step and compares
 * the listed shapes with figures worked out by hand. The step matters because the list shows where
 * physics last placed the volumes, and the places are set after the objects are spawned. A table
 * then checks position and dimensions, and the wall's rotation is checked apart.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/PhysicsDebugShapes.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// What the inspector draws is what Bullet holds: kinds by role, shapes where the last step put
// them, with their objects' scale and the volumes' centres.
TEST(PhysicsDebugShapes, EveryVolumeInTheWorldIsListedWhereItCollides) {
    WorldConfig config = test::quiet_config();
    config.fps = 50.0;  // one fixed step a frame
    World world(config);
    Physics& physics = world.emplace_service<Physics>(world);
    auto volume = [&](const std::string& name, glm::vec3 at, VolumeShape shape) -> TriggerVolume& {
        SceneObject& o = world.spawn_object(name);
        o.place().set_position(at);
        TriggerVolume& v = o.add<TriggerVolume>();
        v.shape = shape;
        return v;
    };
    TriggerVolume& wall = volume("Wall", {1, 2, 3}, VolumeShape::box);
    wall.size = {2, 4, 6};
    wall.object().place().set_local_scale({2, 1, 1});
    wall.object().place().set_local_euler_angles({0, 90, 0});
    TriggerVolume& zone = volume("Zone", {5, 0, 0}, VolumeShape::sphere);
    zone.radius = 1.5f;
    zone.is_trigger = true;
    TriggerVolume& hero = volume("Hero", {0, 0, -4}, VolumeShape::capsule);
    hero.radius = 0.5f;
    hero.height = 2.0f;
    hero.center = {0, 1, 0};
    hero.object().add<PhysicsBody>().use_gravity = false;
    // Spawned like the others but disabled, which is why three volumes are listed out of four.
    volume("Off", {9, 9, 9}, VolumeShape::box).set_enabled(false);
    world.step();

    std::vector<DebugVolume> listed;
    physics.debug_volumes(listed);
    ASSERT_EQ(listed.size(), 3u);
    // Two volumes of the same kind would overwrite each other here, so the size check below proves
    // that each kind occurs once.
    std::map<DebugVolume::Kind, DebugVolume> by_kind;
    for (const DebugVolume& v : listed)
        by_kind[v.kind] = v;
    ASSERT_EQ(by_kind.size(), 3u) << "one of each kind";

    const struct {
        const char* name;
        DebugVolume::Kind kind;
        VolumeShape shape;
        // What dims holds depends on the shape. The box gives half extents after scaling, 2 x 2 /
        // 2 = 2, then 4 / 2 = 2 and 6 / 2 = 3; the sphere gives its radius alone; the capsule
        // gives its radius and half its full height, 2 / 2 = 1.
        glm::vec3 position, dims;
    } expected[] = {
        {"the wall: half extents with the object's scale",
         DebugVolume::Kind::solid,
         VolumeShape::box,
         {1, 2, 3},
         {2, 2, 3}},
        {"the zone: a trigger", DebugVolume::Kind::trigger, VolumeShape::sphere, {5, 0, 0}, {1.5f, 0, 0}},
        {"the heroine: a body, raised by its centre",
         DebugVolume::Kind::body,
         VolumeShape::capsule,
         {0, 1, -4},
         {0.5f, 1.0f, 0}},
    };
    for (const auto& e : expected) {
        const DebugVolume& v = by_kind[e.kind];
        EXPECT_EQ(v.shape, e.shape) << e.name;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(v.position[k], e.position[k], 1e-4f) << e.name << " axis " << k;
            EXPECT_NEAR(v.dims[k], e.dims[k], 1e-4f) << e.name << " axis " << k;
        }
    }
    // The wall turned a quarter about y: its local x now points along -z (left-handed axes).
    const glm::vec3 x = by_kind[DebugVolume::Kind::solid].rotation * glm::vec3(1, 0, 0);
    EXPECT_NEAR(std::abs(x.z), 1.0f, 1e-4f);
    EXPECT_NEAR(x.x, 0.0f, 1e-4f);
}

}  // namespace
}  // namespace vezu
