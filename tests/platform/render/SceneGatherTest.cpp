/*
 * Checks what is collected from a world for drawing, without any graphics context: point lights,
 * the clear colour and lists of shapes by kind. Each test fills the world, calls run(), and reads
 * the results from the public fields of gather. The same gather object may run again after a
 * change and must then describe the new state.
 */
#include "platform/render/SceneGather.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/PlatformComponents.hpp"
#include "platform/camera/Camera.hpp"
#include "platform/look/Light.hpp"
#include "platform/look/Sky.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// A camera at the origin looking along +z.
struct Scene {
    World world{test::quiet_config()};
    SceneGather gather;

    Scene() {
        // Services go in before the first object is spawned, so the components find them from the
        // start.
        install_platform_services(world);
        SceneObject& camera = world.spawn_object("Camera");
        camera.set_tag("MainCamera");
        camera.add<Camera>();
    }
    SceneObject& at(const std::string& name, glm::vec3 p) {
        SceneObject& o = world.spawn_object(name);
        o.place().set_local_position(p);
        return o;
    }
    void run() { gather.gather(world, 320, 180); }
};

TEST(SceneGather, KeepsTheEightPointLightsThatReachNearestTheCamera) {
    Scene s;
    for (int i = 0; i < 12; ++i) {
        // Lamps stand at z 10, 20 and so on to 120. Without lamp 3 at 40, the eight nearest are
        // 10, 20, 30 and 50 to 90.
        Light& l = s.at("Lamp" + std::to_string(i), {0, 0, 10.0f + 10.0f * i}).add<Light>();
        l.kind = LightKind::point;
        l.range = 5;
        l.intensity = i == 3 ? 0.0f : 1.0f;  // a lamp switched to nothing lights nothing
    }
    s.run();
    ASSERT_EQ(s.gather.points.size(), static_cast<std::size_t>(SceneGather::kMaxPointLights));
    for (const PointLightData& p : s.gather.points) {
        EXPECT_LE(p.position.z, 90.0f);
        // If the dark lamp took a slot, the list would be 10 to 80 and still pass the limit of 90,
        // so 40 is ruled out separately.
        EXPECT_NE(p.position.z, 40.0f);
    }
}

TEST(SceneGather, TheFirstSkyMadeCountsWhereverItSits) {
    Scene s;
    SceneObject& later_parent = s.at("Parent", {0, 0, 0});
    SceneObject& first = s.at("First", {0, 0, 0});
    first.add<Sky>().colour = {1, 0, 0};
    // Its parent was made before First, so a walk down the tree would meet this sky first. The
    // order in which the skies were made has to win.
    SceneObject& second = s.world.spawn_object("Second", &later_parent);
    second.add<Sky>().colour = {0, 1, 0};
    s.run();
    EXPECT_EQ(s.gather.clear_colour, glm::vec3(1, 0, 0));
    // Switching the winner off hands the role to the next sky; the second run must not keep the
    // old colour.
    first.set_active(false);
    s.run();
    EXPECT_EQ(s.gather.clear_colour, glm::vec3(0, 1, 0));
}

TEST(SceneGather, CullsWhatTheCameraCannotSeeAndSortsTranslucentShapesFarToNear) {
    Scene s;
    s.at("Behind", {0, 0, -10}).add<Shape>();
    s.at("Ahead", {0, 0, 10}).add<Shape>();
    // Added out of order on purpose, so the expected 20, 10, 5 can only come from sorting. Far
    // shapes go first because each nearer one blends over what is already drawn.
    for (float z : {5.0f, 20.0f, 10.0f})
        s.at("Glass", {0, 0, z}).add<Shape>().opacity = 0.5f;
    s.run();
    const auto& opaque = s.gather.opaque[static_cast<std::size_t>(ShapeKind::box)];
    ASSERT_EQ(opaque.size(), 1u);
    // The matrix is stored column by column, so element 14 is the z of its translation. The one
    // entry is the shape at 10; the one at -10 was culled and the glass is in the other list.
    EXPECT_FLOAT_EQ(opaque[0].model[14], 10.0f);
    const auto& glass = s.gather.blended[static_cast<std::size_t>(ShapeKind::box)];
    ASSERT_EQ(glass.size(), 3u);
    EXPECT_FLOAT_EQ(glass[0].model[14], 20.0f);
    EXPECT_FLOAT_EQ(glass[2].model[14], 5.0f);
}

}  // namespace
}  // namespace vezu
