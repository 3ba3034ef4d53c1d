/*
 * Builds small worlds around one camera, has the gather step read them, and checks the lists it
 * leaves for drawing: point lights, clear colour, opaque and blended instances, and shadow
 * casters. A test places its objects through the Scene fixture, calls run(), then reads the lists
 * from the fixture's gather object. A run replaces what the run before it left, so a test may
 * change the world and run again. Positions are read from the model matrix, stored column by
 * column: elements 12, 13 and 14 are x, y and z.
 */
#include "platform/render/SceneGather.hpp"

#include <cmath>
#include <string>
#include <vector>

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
        install_platform_services(world);
        SceneObject& camera = world.spawn_object("Camera");
        camera.set_tag("MainCamera");
        camera.add<Camera>();
    }
    // Names need not be unique: the glass and the crates below share theirs. The object gets no
    // parent here, so its local position is also its place in the world.
    SceneObject& at(const std::string& name, glm::vec3 p) {
        SceneObject& o = world.spawn_object(name);
        o.place().set_local_position(p);
        return o;
    }
    void run() { gather.gather(world, 320, 180); }
};

// The lamps stand at z = 10, 20 and so on to 120, and the one at 40 has no intensity. The nearest
// eight that count are then 10, 20, 30, 50, 60, 70, 80 and 90, hence the bound of 90. If the dark
// lamp took a place, 90 would drop out and 40 would appear.
TEST(SceneGather, KeepsTheEightPointLightsThatReachNearestTheCamera) {
    Scene s;
    for (int i = 0; i < 12; ++i) {
        Light& l = s.at("Lamp" + std::to_string(i), {0, 0, 10.0f + 10.0f * i}).add<Light>();
        l.kind = LightKind::point;
        l.range = 5;
        l.intensity = i == 3 ? 0.0f : 1.0f;  // a lamp switched to nothing lights nothing
    }
    s.run();
    ASSERT_EQ(s.gather.points.size(), static_cast<std::size_t>(SceneGather::kMaxPointLights));
    for (const PointLightData& p : s.gather.points) {
        EXPECT_LE(p.position.z, 90.0f);
        EXPECT_NE(p.position.z, 40.0f);
    }
}

TEST(SceneGather, TheFirstSkyMadeCountsWhereverItSits) {
    Scene s;
    // Made before First, so a walk down the tree would come to Second's sky before First's. Red
    // winning shows that the order of making the skies decides, not their place in the tree.
    SceneObject& later_parent = s.at("Parent", {0, 0, 0});
    SceneObject& first = s.at("First", {0, 0, 0});
    first.add<Sky>().colour = {1, 0, 0};
    SceneObject& second = s.world.spawn_object("Second", &later_parent);
    second.add<Sky>().colour = {0, 1, 0};
    s.run();
    EXPECT_EQ(s.gather.clear_colour, glm::vec3(1, 0, 0));
    first.set_active(false);
    s.run();
    EXPECT_EQ(s.gather.clear_colour, glm::vec3(0, 1, 0));
}

TEST(SceneGather, CullsWhatTheCameraCannotSeeAndSortsTranslucentShapesFarToNear) {
    Scene s;
    s.at("Behind", {0, 0, -10}).add<Shape>();
    s.at("Ahead", {0, 0, 10}).add<Shape>();
    for (float z : {5.0f, 20.0f, 10.0f})
        s.at("Glass", {0, 0, z}).add<Shape>().opacity = 0.5f;
    s.run();
    const auto& opaque = s.gather.opaque[static_cast<std::size_t>(ShapeKind::box)];
    ASSERT_EQ(opaque.size(), 1u);
    EXPECT_FLOAT_EQ(opaque[0].model[14], 10.0f);
    const auto& glass = s.gather.blended[static_cast<std::size_t>(ShapeKind::box)];
    ASSERT_EQ(glass.size(), 3u);
    EXPECT_FLOAT_EQ(glass[0].model[14], 20.0f);
    EXPECT_FLOAT_EQ(glass[2].model[14], 5.0f);
}

// The seven lamps and the far light make eight, just as many as the gather keeps, so none is lost
// before the shapes choose. The lamps are equally strong, so the nearer one counts for more: x =
// 1, 1.5, 2 and 2.5, in that order.
TEST(SceneGather, EachShapeGetsTheStrongestOfTheLightsThatReachItAndNoOther) {
    Scene s;
    s.at("Thing", {0, 0, 10}).add<Shape>();  // a unit box, its sphere 0.87 across the centre
    // Lamps along x at growing distance, each reaching 3: the nearest five touch the box.
    for (int i = 0; i < 7; ++i) {
        Light& l =
            s.at("Lamp" + std::to_string(i), {1.0f + 0.5f * static_cast<float>(i), 0, 10}).add<Light>();
        l.kind = LightKind::point;
        l.range = 3;
        l.intensity = 1;
    }
    // Strong and far off to the other side: out of its reach it counts for nothing.
    Light& far = s.at("Far", {-10, 0, 10}).add<Light>();
    far.kind = LightKind::point;
    far.range = 5;
    far.intensity = 100;
    s.run();
    const auto& boxes = s.gather.opaque[static_cast<std::size_t>(ShapeKind::box)];
    ASSERT_EQ(boxes.size(), 1u);
    // These are indices into the gathered point lights, strongest first. The pointer leads into
    // the list, so it is read only before the next run refills it.
    const std::uint8_t* lights = boxes[0].lights;
    std::vector<float> xs;
    for (std::size_t k = 0; k < kLightsPerShape; ++k) {
        ASSERT_LT(lights[k], s.gather.points.size());
        xs.push_back(s.gather.points[lights[k]].position.x);
    }
    EXPECT_EQ(xs, (std::vector<float>{1.0f, 1.5f, 2.0f, 2.5f}));

    // Alone under the far light's reach, a shape has that one and no more.
    s.at("Lonely", {-10, 0, 12}).add<Shape>();
    s.run();
    ASSERT_EQ(boxes.size(), 2u);
    // Thing sits at x = 0 and Lonely at x = -10, so the sign of element 12 tells them apart
    // without relying on the order of the list.
    const ShapeInstance& lonely = boxes[0].model[12] < 0 ? boxes[0] : boxes[1];
    ASSERT_LT(lonely.lights[0], s.gather.points.size());
    EXPECT_EQ(s.gather.points[lonely.lights[0]].position.x, -10.0f);
    EXPECT_EQ(lonely.lights[1], kNoLight);
}

TEST(SceneGather, AWideGroundIsDrawnAsTilesThatCoverItButCastsItsShadowWhole) {
    Scene s;
    SceneObject& key = s.at("Key", {0, 10, 0});
    key.place().set_local_euler_angles({90, 0, 0});
    key.add<Light>();
    SceneObject& ground = s.at("Ground", {0, -2, 20});
    ground.place().set_local_euler_angles({0, 30, 0});
    Shape& shape = ground.add<Shape>();
    shape.size = {40, 1, 24};
    s.run();
    const auto& boxes = s.gather.opaque[static_cast<std::size_t>(ShapeKind::box)];
    ASSERT_GT(boxes.size(), 1u);
    float area = 0.0f;
    for (const ShapeInstance& tile : boxes) {
        EXPECT_LE(tile.size[0], SceneGather::kTile);
        EXPECT_LE(tile.size[2], SceneGather::kTile);
        EXPECT_EQ(tile.size[1], 1.0f);
        // Every tile lies flat in the ground's own plane, turned as it is.
        EXPECT_NEAR(tile.model[13], -2.0f, 1e-4f);
        EXPECT_NEAR(tile.model[0], std::cos(glm::radians(30.0f)), 1e-4f);
        // Tile sizes are measured along the ground's own axes, so the 30 degree turn does not
        // change the area they add up to.
        area += tile.size[0] * tile.size[2];
    }
    // Only the tiles the camera sees are drawn; all of them would cover the ground exactly.
    EXPECT_LE(area, 40.0f * 24.0f + 1e-2f);
    const auto& casters = s.gather.casters[static_cast<std::size_t>(ShapeKind::box)];
    ASSERT_EQ(casters.size(), 1u);
    EXPECT_EQ(casters[0].size[0], 40.0f);
    EXPECT_EQ(casters[0].size[2], 24.0f);
}

TEST(SceneGather, RoundShapesTakeTheCoarseMeshBeyondTheDistanceAsked) {
    Scene s;
    Shape& ball = s.at("Ball", {0, 0, 10}).add<Shape>();
    ball.kind = ShapeKind::sphere;
    const std::size_t fine = mesh_index(ShapeKind::sphere, false),
                      coarse = mesh_index(ShapeKind::sphere, true);
    const struct {
        float beyond;
        std::size_t mesh;
    } cases[] = {{SceneGather::kCoarseBeyond, fine}, {SceneGather::kCoarseBeyondHalfSize, coarse}};
    // The ball stays at z = 10 and only the distance asked for changes. Checking the other mesh's
    // list for zero makes sure the ball is moved from one to the other, not drawn in both.
    for (const auto& c : cases) {
        s.gather.coarse_beyond = c.beyond;
        s.run();
        EXPECT_EQ(s.gather.opaque[c.mesh].size(), 1u) << c.beyond;
        EXPECT_EQ(s.gather.opaque[c.mesh == fine ? coarse : fine].size(), 0u) << c.beyond;
    }
}

TEST(SceneGather, OpaqueShapesOfAKindComeNearToFar) {
    Scene s;
    // Made in neither rising nor falling order, so the expected 5, 12, 20, 30 can only come from
    // sorting.
    for (float z : {30.0f, 5.0f, 12.0f, 20.0f})
        s.at("Crate", {0, 0, z}).add<Shape>();
    s.run();
    const auto& boxes = s.gather.opaque[static_cast<std::size_t>(ShapeKind::box)];
    ASSERT_EQ(boxes.size(), 4u);
    for (std::size_t i = 1; i < boxes.size(); ++i)
        EXPECT_LT(boxes[i - 1].model[14], boxes[i].model[14]);
}

}  // namespace
}  // namespace vezu
