/*
 * Lays out small worlds of boxes and triangles, then asks the nav mesh for the nearest ground at
 * chosen points and checks which queries find some. One helper makes a surface per object, and the
 * fixture builds a level that the parameterised sampling cases share with several single tests. A
 * query builds the mesh when there is none yet; tests that move a surface or change a setting call
 * build() again before they ask. The last tests cover content errors and scene loads, where the
 * scene change itself brings the rebuild.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/content/Schema.hpp"
#include "platform/nav/NavAgent.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/nav/NavSurface.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// The position is the box's centre and the size its full extents, so a floor 1 m thick placed at y
// = -0.5 has its top at y = 0. The surface comes back by reference so that a caller can still
// turn, deactivate or disable it before the mesh is built.
NavSurface& add_box(World& world, const std::string& name, glm::vec3 position, glm::vec3 size, int area = 0,
                    bool walkable = true) {
    auto& o = world.spawn_object(name);
    o.place().set_position(position);
    auto& s = o.add<NavSurface>();
    s.size = size;
    s.area = area;
    s.walkable = walkable;
    return s;
}

// A 40 x 40 m floor (top at y = 0) with a wall across its middle, a 6 x 6 m crate 3 m tall, and a
// 10 x 10 m island of area 3 15 m east of the floor's edge.
class NavLevel : public ::testing::Test {
protected:
    // The wall covers z from -10 to 10 on a floor that runs from -20 to 20, which leaves open
    // floor past both its ends. Nothing is built here, so each test begins without a mesh and can
    // change the settings first.
    NavLevel() : world(test::quiet_config()), nav(NavMesh::install(world)) {
        add_box(world, "Floor", {0, -0.5f, 0}, {40, 1, 40});
        add_box(world, "Wall", {0, 1.5f, 0}, {1, 3, 20}, 0, false);
        add_box(world, "Crate", {-12, 1.5f, -12}, {6, 3, 6}, 0, false);
        add_box(world, "Island", {40, -0.5f, 0}, {10, 1, 10}, 3);
    }
    // The world must stay declared before the reference: members are initialised in declaration
    // order, and nav binds to what install() returns for this world.
    World world;
    NavMesh& nav;
};

// The check for no mesh has to come before the query, since the query is what triggers the build.
TEST_F(NavLevel, BuildsOnFirstUseAndLogsItsTime) {
    EXPECT_FALSE(nav.has_mesh());
    glm::vec3 out;
    EXPECT_TRUE(nav.sample_position({5, 0, 5}, 1.0f, -1, out));
    EXPECT_TRUE(nav.has_mesh());
    EXPECT_GT(nav.poly_count(), 0);
    EXPECT_TRUE(world.log().contains("nav mesh built ("));
    EXPECT_TRUE(world.log().contains(" polys)"));
}

struct SampleCase {
    const char* name;
    glm::vec3 source;
    float max_distance;
    // Bit n admits area n, so 1 << 3 asks for the island alone, 0 admits nothing and -1, with
    // every bit set, admits all areas.
    int mask;
    bool found;
    glm::vec3 expect;  // the point found, or the fallback (the source)
    // A tolerance of 0 demands the exact source back, which suits the cases that find nothing;
    // found points get slack for the mesh's own rounding.
    float tolerance;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.name;
}

class Sampling : public NavLevel, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(Sampling, FindsTheNearestPointOfTheMaskedAreas) {
    const SampleCase& c = GetParam();
    // Starts at a value no case expects, so a failed query that left the output unwritten would be
    // caught by the checks below.
    glm::vec3 out{123.0f};
    EXPECT_EQ(nav.sample_position(c.source, c.max_distance, c.mask, out), c.found);
    EXPECT_NEAR(out.x, c.expect.x, c.tolerance);
    EXPECT_NEAR(out.y, c.expect.y, c.tolerance);
    EXPECT_NEAR(out.z, c.expect.z, c.tolerance);
}

// Reach decides several of these. The floor ends at x = 20 and its ground near 19.6, so from x =
// 22 the nearest point is about 2.4 m off: a distance of 3 finds it and 1 does not. Likewise the
// crate's sides are 3 m from its centre, beyond a reach of 2.5. The lambda turns each name into
// the test's suffix, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    NavMesh, Sampling,
    ::testing::Values(SampleCase{"OnTheFloor", {5, 0, 5}, 1, -1, true, {5, 0, 5}, 0.15f},
                      SampleCase{"AboveTheFloorWithinReach", {5, 1.5f, 5}, 2, -1, true, {5, 0, 5}, 0.15f},
                      SampleCase{"AboveTheFloorOutOfReach", {5, 5, 5}, 2, -1, false, {5, 5, 5}, 0},
                      SampleCase{"IslandByItsAreaBit", {40, 0, 0}, 1, 1 << 3, true, {40, 0, 0}, 0.15f},
                      SampleCase{"IslandMaskedOut", {40, 0, 0}, 1, 1 << 0, false, {40, 0, 0}, 0},
                      SampleCase{"FloorMaskedOut", {5, 0, 5}, 1, 1 << 3, false, {5, 0, 5}, 0},
                      SampleCase{"NoAreaInTheMask", {5, 0, 5}, 1, 0, false, {5, 0, 5}, 0},
                      // The wall's sides, eroded by the agent radius, are the nearest ground.
                      SampleCase{"InsideTheWall", {0.3f, 0, 0}, 3, -1, true, {1.0f, 0, 0}, 0.2f},
                      // A crate is solid: no ground inside it, however tall it is.
                      SampleCase{"InsideTheCrate", {-12, 0, -12}, 2.5f, -1, false, {-12, 0, -12}, 0},
                      SampleCase{"PastTheEdgeOutOfReach", {22, 0, 0}, 1, -1, false, {22, 0, 0}, 0},
                      SampleCase{"PastTheEdgeWithinReach", {22, 0, 0}, 3, -1, true, {19.6f, 0, 0}, 0.15f}),
    [](const auto& info) { return std::string(info.param.name); });

// Samples a line at z = 3.3 that crosses the floor, the wall, the gap and the island, once with
// one worker and once with six. From -19 in steps of 2.5 that makes 26 points, the last at x =
// 43.5. Points without ground are recorded too, as the fallback that the query wrote.
TEST_F(NavLevel, TheMeshIsTheSameWhateverTheNumberOfBuildWorkers) {
    nav.settings().tile_size = 32;  // many tiles, so that workers really share them
    nav.settings().build_threads = 1;
    ASSERT_TRUE(nav.build());
    const int polys = nav.poly_count();
    std::vector<glm::vec3> points;
    for (float x = -19.0f; x <= 45.0f; x += 2.5f) {
        glm::vec3 out;
        nav.sample_position({x, 0.5f, 3.3f}, 2.0f, -1, out);
        points.push_back(out);
    }
    // Only the thread count changes between the two builds; another tile size would cut the
    // polygons differently and make the comparison meaningless.
    nav.settings().build_threads = 6;
    ASSERT_TRUE(nav.build());
    EXPECT_EQ(nav.poly_count(), polys);
    std::size_t k = 0;
    for (float x = -19.0f; x <= 45.0f; x += 2.5f) {
        glm::vec3 out;
        nav.sample_position({x, 0.5f, 3.3f}, 2.0f, -1, out);
        // Compared exactly, not within a tolerance. Both loops make the same additions, so k stays
        // in step with x.
        EXPECT_EQ(out, points[k++]) << "x " << x;
    }
}

// Shows two outcomes: a detail distance of zero still yields a mesh, while a NaN cell size makes
// build() return false.
TEST_F(NavLevel, SettingsThatRecastCannotTakeAreCaught) {
    nav.settings().detail_sample_distance = 0.0f;  // this Recast would crash without samples
    EXPECT_TRUE(nav.build());
    nav.settings().cell_size = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(nav.build());
    // The first build had succeeded, so this also shows that a failed build does not leave the
    // older mesh in place.
    EXPECT_FALSE(nav.has_mesh());
    EXPECT_TRUE(world.log().contains("nav mesh: the build failed: the build settings are out of range"));
}

TEST_F(NavLevel, CratesAreSolidToTheirSides) {
    glm::vec3 out;
    // The reach of 4 m gets past the crate's side, 3 m from its centre, where the 2.5 m of the
    // sampling case falls short.
    ASSERT_TRUE(nav.sample_position({-12, 0, -12}, 4.0f, -1, out));
    // Outside the crate's 3 m half width, about the agent's radius clear (the mesh's outline is
    // simplified by up to a quarter metre).
    const float off = std::max(std::abs(out.x + 12), std::abs(out.z + 12));
    // The larger of the two axis offsets measures how far out the point lies from a square crate:
    // ground at (-8.5, 0, -12) would give 3.5. Below 3.1 the agent would overlap the crate, and
    // above 3.8 too much floor would be lost.
    EXPECT_GE(off, 3.1f);
    EXPECT_LE(off, 3.8f);
    EXPECT_NEAR(out.y, 0.0f, 0.15f);
}

// A refused query still writes its output, because callers may use the position without looking at
// the result. A source with a NaN falls back to the origin, since it can't be returned as a finite
// point; a bad distance gives the finite source back.
TEST_F(NavLevel, RefusesNonFiniteSamplingWithAFinitePosition) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    glm::vec3 out;
    EXPECT_FALSE(nav.sample_position({nan, 0, 0}, 1.0f, -1, out));
    EXPECT_EQ(out, glm::vec3(0.0f));
    EXPECT_FALSE(nav.sample_position({5, 0, 5}, inf, -1, out));
    EXPECT_EQ(out, glm::vec3(5, 0, 5));
    EXPECT_FALSE(nav.sample_position({5, 0, 5}, -1.0f, -1, out));
    EXPECT_EQ(out, glm::vec3(5, 0, 5));
    EXPECT_TRUE(world.log().contains("nav mesh: sample_position refused"));
}

TEST(NavMesh, BoxFollowsItsObjectsPlaceAndRotation) {
    World world(test::quiet_config());
    NavMesh& nav = NavMesh::install(world);
    // 20 m long along its own x, turned a quarter about up: it lies along world z.
    NavSurface& strip = add_box(world, "Strip", {50, -0.5f, 50}, {20, 1, 3});
    // Turned after the surface was added but before the build, which has to read the object's
    // rotation then. The strip now covers z from 40 to 60 and x from 48.5 to 51.5, so z = 58 is on
    // it and x = 58 is well off.
    strip.object().place().set_euler_angles({0, 90, 0});
    glm::vec3 out;
    ASSERT_TRUE(nav.build());
    EXPECT_TRUE(nav.sample_position({50, 0, 58}, 0.5f, -1, out));
    EXPECT_FALSE(nav.sample_position({58, 0, 50}, 0.5f, -1, out));
    // Moved and rebuilt, the walkable strip goes with it.
    strip.object().place().set_position({0, 9.5f, 0});
    // The new centre of 9.5 plus half the 1 m thickness puts the top at y = 10, the height checked
    // below.
    ASSERT_TRUE(nav.build());
    EXPECT_FALSE(nav.sample_position({50, 0, 58}, 0.5f, -1, out));
    EXPECT_TRUE(nav.sample_position({0, 10, 8}, 0.5f, -1, out));
    EXPECT_NEAR(out.y, 10.0f, 0.15f);
}

TEST(NavMesh, TrianglesAreWalkableWhicheverWayTheyAreWound) {
    for (bool flipped : {false, true}) {
        World world(test::quiet_config());
        NavMesh& nav = NavMesh::install(world);
        auto& o = world.spawn_object("Ground");
        o.place().set_position({0, 2, 0});
        auto& s = o.add<NavSurface>();
        // The points are local to the object, which stands at y = 2. For a, b, c the cross product
        // of b - a and c - a points up; with b and c swapped it points down, and the ground must
        // be found either way.
        glm::vec3 a{-10, 0, -10}, b{-10, 0, 10}, c{10, 0, 10}, d{10, 0, -10};
        if (flipped)
            s.triangles = {a, c, b, a, d, c};
        else
            s.triangles = {a, b, c, a, c, d};
        glm::vec3 out;
        EXPECT_TRUE(nav.sample_position({3, 2, 3}, 0.5f, -1, out)) << "flipped " << flipped;
        EXPECT_NEAR(out.y, 2.0f, 0.15f);
    }
}

// The pitches of 40 and 50 bracket the limit. The test therefore holds for any limit between them
// and does not pin 45 degrees exactly.
TEST(NavMesh, ABoxsTopIsGroundUpToTheSlopeLimit) {
    for (float pitch : {20.0f, 40.0f, 50.0f, 70.0f}) {
        World world(test::quiet_config());
        NavMesh& nav = NavMesh::install(world);
        NavSurface& ramp = add_box(world, "Ramp", {0, 0, 0}, {10, 0.5f, 10});
        ramp.object().place().set_euler_angles({pitch, 0, 0});
        glm::vec3 out;
        // The box's local top centre is carried through the object's transform, so the query
        // starts on the tilted face itself and a short reach is enough.
        const bool ground =
            nav.sample_position(ramp.object().place().transform_point({0, 0.25f, 0}), 0.3f, -1, out);
        EXPECT_EQ(ground, pitch < 45.0f) << "pitch " << pitch;
    }
}

// Both spawn orders must give the same result, or the ground under a crate would depend on which
// object a scene lists first.
TEST(NavMesh, AnObstacleOnTheFloorBlocksInEitherOrder) {
    for (bool obstacle_first : {false, true}) {
        World world(test::quiet_config());
        NavMesh& nav = NavMesh::install(world);
        if (obstacle_first) add_box(world, "Crate", {0, 1, 0}, {4, 2, 4}, 0, false);
        add_box(world, "Floor", {0, -0.5f, 0}, {20, 1, 20});
        if (!obstacle_first) add_box(world, "Crate", {0, 1, 0}, {4, 2, 4}, 0, false);
        glm::vec3 out;
        // The crate's top is at y = 2, so this shows that an obstacle's own top is not ground. The
        // next query starts at its foot, where the nearest open floor is over 2 m away and out of
        // a 1.5 m reach.
        EXPECT_FALSE(nav.sample_position({0, 2, 0}, 1.0f, -1, out)) << "obstacle first " << obstacle_first;
        EXPECT_FALSE(nav.sample_position({0, 0, 0}, 1.5f, -1, out)) << "obstacle first " << obstacle_first;
        EXPECT_TRUE(nav.sample_position({5, 0, 5}, 0.5f, -1, out));
    }
}

TEST(NavMesh, SteepAndObstacleSurfacesAreNotWalkable) {
    World world(test::quiet_config());
    NavMesh& nav = NavMesh::install(world);
    NavSurface& slope = add_box(world, "Slope", {0, 0, 0}, {10, 0.2f, 10});
    slope.object().place().set_euler_angles({60, 0, 0});
    add_box(world, "Block", {30, 0, 0}, {10, 1, 10}, 0, false);
    // Surfaces exist but none of them yields ground: this counts as a failed build and is logged,
    // unlike a world that has no surfaces at all.
    EXPECT_FALSE(nav.build());
    EXPECT_TRUE(world.log().contains("nav mesh: the nav surfaces give no walkable area"));
    glm::vec3 out;
    EXPECT_FALSE(nav.sample_position({30, 0.5f, 0}, 2.0f, -1, out));
}

TEST(NavMesh, SurfacesOfInactiveObjectsAndDisabledSurfacesAreLeftOut) {
    World world(test::quiet_config());
    NavMesh& nav = NavMesh::install(world);
    // The three patches stand 30 m apart, so a hit at one of them can't come from a neighbour.
    add_box(world, "Floor", {0, -0.5f, 0}, {10, 1, 10});
    add_box(world, "Off", {30, -0.5f, 0}, {10, 1, 10}).object().set_active(false);
    add_box(world, "Disabled", {60, -0.5f, 0}, {10, 1, 10}).set_enabled(false);
    ASSERT_TRUE(nav.build());
    glm::vec3 out;
    EXPECT_TRUE(nav.sample_position({0, 0, 0}, 1.0f, -1, out));
    EXPECT_FALSE(nav.sample_position({30, 0, 0}, 1.0f, -1, out));
    EXPECT_FALSE(nav.sample_position({60, 0, 0}, 1.0f, -1, out));
}

TEST(NavMesh, ABadSurfaceIsLoggedAndLeftOut) {
    World world(test::quiet_config());
    NavMesh& nav = NavMesh::install(world);
    add_box(world, "Floor", {0, -0.5f, 0}, {10, 1, 10});
    add_box(world, "Odd", {30, -0.5f, 0}, {10, 1, 10}, 40);  // past 0..31, set by code
    // One bad surface does not fail the build; the floor still gets its mesh. Areas stop at 31
    // because the query's mask has one bit for each.
    ASSERT_TRUE(nav.build());
    EXPECT_TRUE(
        world.log().contains("nav surface \"Odd\": area 40 is outside 0..31; left out of the nav mesh"));
    glm::vec3 out;
    EXPECT_FALSE(nav.sample_position({30, 0, 0}, 1.0f, -1, out));
}

TEST(NavMesh, AWorldWithoutSurfacesHasNoMeshAndSaysNothing) {
    World world(test::quiet_config());
    NavMesh& nav = NavMesh::install(world);
    glm::vec3 out;
    EXPECT_FALSE(nav.sample_position({1, 2, 3}, 5.0f, -1, out));
    EXPECT_EQ(out, glm::vec3(1, 2, 3));
    EXPECT_FALSE(nav.has_mesh());
    // A world that uses no navigation may still be queried, so the missing mesh must not fill its
    // log.
    EXPECT_TRUE(world.log().lines().empty());
}

// The least a surface's after_load needs. References resolve to null and deferred work is dropped,
// so it suits only components that use neither; the file name is what appears in the errors.
class FlatContext : public LoadContext {
public:
    const std::string& file() const override { return file_; }
    SceneObject* resolve_object(const std::string&) const override { return nullptr; }
    TemplateRef resolve_template(const std::string&) const override { return nullptr; }
    void defer(std::function<void()>) override {}

private:
    std::string file_ = "content/scenes/level.json";
};

TEST(NavSurface, ContentErrorsNameTheField) {
    World world(test::quiet_config());
    auto& o = world.create_object("Ground");
    auto& s = o.add<NavSurface>();
    FlatContext ctx;
    s.triangles = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
    try {
        s.after_load(ctx, "/objects/0/components/0");
        FAIL() << "four points are not whole triangles";
    } catch (const ContentError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "content/scenes/level.json: /objects/0/components/0/triangles: expected three points per "
                  "triangle, got 4 points");
    }
    // The triangles must go first, or the point count would throw again and hide the check on the
    // negative side.
    s.triangles.clear();
    s.size = {1, -1, 1};
    EXPECT_THROW(s.after_load(ctx, "/objects/0/components/0"), ContentError);
}

// ---- scene loads ----------------------------------------------------------------------------

TEST(NavMesh, RebuildsForEachLoadedScene) {
    // A kept object with an agent lives through a change from a short floor to a long one. The
    // point x = 100 tells them apart: it is off the first floor and on the second.
    World world(test::quiet_config());
    NavMesh& nav = NavMesh::install(world);
    // Scene 0: a floor over x in -10..10. Scene 1: a floor over x in -10..110.
    world.scenes().add(0, "Small", [](World& w) {
        auto& o = w.create_object("Floor");
        o.place().set_position({0, -0.5f, 0});
        o.add<NavSurface>().size = {20, 1, 20};
    });
    world.scenes().add(1, "Long", [](World& w) {
        auto& o = w.create_object("Floor");
        o.place().set_position({50, -0.5f, 0});
        o.add<NavSurface>().size = {120, 1, 20};
    });
    ASSERT_TRUE(world.start_scene(0));
    EXPECT_TRUE(nav.has_mesh());  // built by the loaded notification, before any query
    auto& keeper = world.spawn_object("Keeper");
    world.keep_on_load(keeper);
    NavAgent& agent = keeper.add<NavAgent>();
    world.step();
    ASSERT_TRUE(agent.is_on_nav_mesh());
    glm::vec3 out;
    EXPECT_FALSE(nav.sample_position({100, 0, 0}, 1.0f, -1, out));
    EXPECT_FALSE(agent.set_destination({100, 0, 0}));

    // The step after load() must come before the checks, so that the scene has changed and the
    // agent has been placed again.
    world.scenes().load(1);
    world.step();
    EXPECT_TRUE(nav.sample_position({100, 0, 0}, 1.0f, -1, out));
    EXPECT_TRUE(agent.is_on_nav_mesh());  // the survivor is placed on the new mesh
    EXPECT_TRUE(agent.set_destination({100, 0, 0}));
    // rfind with position 0 matches only at the start of the line, and each match adds 1. Two
    // scenes must give exactly two builds, so neither the queries nor the agent caused another.
    int builds = 0;
    for (const auto& l : world.log().lines())
        builds += l.rfind("nav mesh built (", 0) == 0;
    EXPECT_EQ(builds, 2);
}

}  // namespace
}  // namespace vezu
