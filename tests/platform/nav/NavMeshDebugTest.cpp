#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "platform/nav/NavMesh.hpp"
#include "platform/nav/NavSurface.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// The mesh as drawn covers the walkable floor (eroded by the agent's radius) at its height, and
// its edges are the polygons' sides; a world without a mesh draws nothing.
TEST(NavMeshDebug, TheDrawnTrianglesCoverTheWalkableFloorAtItsHeight) {
    World world(test::quiet_config());
    NavMesh& nav = NavMesh::install(world);
    std::vector<glm::vec3> triangles, edges;
    nav.debug_geometry(triangles, edges);
    EXPECT_TRUE(triangles.empty() && edges.empty()) << "no mesh yet";

    SceneObject& floor = world.spawn_object("Floor");
    floor.place().set_position({0, 1.5f, 0});  // its top at y = 2
    floor.add<NavSurface>().size = {20, 1, 10};
    ASSERT_TRUE(nav.build());
    nav.debug_geometry(triangles, edges);
    ASSERT_EQ(triangles.size() % 3, 0u);
    ASSERT_EQ(edges.size() % 2, 0u);
    ASSERT_FALSE(edges.empty());
    float area = 0.0f;
    for (std::size_t i = 0; i < triangles.size(); i += 3) {
        const glm::vec3 a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        area += 0.5f * std::abs((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z));
    }
    const float r = nav.settings().agent_radius;
    const float walkable = (20 - 2 * r) * (10 - 2 * r);
    EXPECT_NEAR(area, walkable, 0.06f * walkable);
    for (const auto* list : {&triangles, &edges})
        for (const glm::vec3& p : *list) {
            EXPECT_NEAR(p.y, 2.0f, 0.2f);
            EXPECT_LE(std::abs(p.x), 10.0f);
            EXPECT_LE(std::abs(p.z), 5.0f);
        }
}

}  // namespace
}  // namespace vezu
