#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class dtNavMesh;

namespace vezu {

// How walkable cells are grouped into regions before they become polygons. Layers is Recast's
// choice for tiled meshes: near watershed quality at a fraction of its time; watershed gives the
// roundest regions, monotone the fastest build with long thin polygons.
enum class NavPartition { watershed, monotone, layers };

// How the level is voxelised and which agent the mesh is made for. The defaults fit a humanoid:
// radius 0.4 m, height 1.8 m, steps up to 0.4 m, slopes up to 45 degrees. Cells of 0.2 m (half the
// radius) erode the walls by exactly the radius; cells 0.1 m high make the height 18 cells and the
// climb 4. The level is cut into square tiles of `tile_size` cells (25.6 m), so a big level never
// hits Detour's per-tile vertex limit, and tiles build on up to `build_threads` workers (0: one per
// core, at most 8) that all finish inside the build.
struct NavBuildSettings {
    float agent_radius = 0.4f;
    float agent_height = 1.8f;
    float agent_climb = 0.4f;
    float max_slope = 45.0f;  // degrees
    float cell_size = 0.2f;
    float cell_height = 0.1f;
    int tile_size = 128;                    // cells
    float max_edge_length = 12.0f;          // metres
    float max_simplification_error = 1.3f;  // cells
    int min_region_size = 8;                // cells on a side; smaller islands are dropped
    int merge_region_size = 20;             // cells on a side; smaller regions merge with neighbours
    float detail_sample_distance = 6.0f;    // cells, at least 1
    float detail_sample_max_error = 1.0f;   // cell heights
    NavPartition partition = NavPartition::layers;
    int build_threads = 0;
};

// A solid box: `half` extents around `center` in the axes of `place` (an object's world matrix).
struct NavBox {
    glm::mat4 place{1.0f};
    glm::vec3 center{0.0f};
    glm::vec3 half{0.5f};
    int area = 0;
};

// The level as the builder sees it: triangles in world space and solid boxes, each with the area
// number it gives (0..31) or none (an obstacle).
struct NavGeometry {
    static constexpr int kNotWalkable = -1;

    std::vector<float> vertices;  // x, y, z
    std::vector<int> triangles;   // three vertex indices each
    std::vector<int> areas;       // one per triangle
    std::vector<NavBox> boxes;

    void add_triangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, int area);
    void add_box(const NavBox& box) { boxes.push_back(box); }
    std::size_t triangle_count() const { return areas.size(); }
    bool empty() const { return areas.empty() && boxes.empty(); }
};

struct NavMeshDeleter {
    void operator()(dtNavMesh* mesh) const;
};
using NavMeshPtr = std::unique_ptr<dtNavMesh, NavMeshDeleter>;

struct NavBuildResult {
    NavMeshPtr mesh;  // empty when nothing walkable came out, or on error
    int polygons = 0;
    int tiles = 0;
    std::string error;  // why the build failed; empty on success
};

// The Recast pipeline: rasterise, filter, regions (NavPartition), contours, polygon mesh, detail
// mesh, then one Detour tile per Recast tile. Polygons carry their area number as Detour's area and
// the flag 1 (walkable).
//
// Boxes are voxelised as solids, column by column (the vertical line through each cell's centre,
// clipped by the box), rather than rasterised as their twelve triangles: a hollow shell would leave
// walkable floor inside a tall crate, and the columns are also much quicker for a level's big floor
// boxes. A box's top counts as ground where the face the column leaves by is no steeper than the
// slope limit. Boxes grow by half a cell across (obstacles also upward), as a triangle rasteriser
// marks every cell a face touches. Ground goes into the height field before obstacles, so an
// obstacle on the floor blocks it whatever the order of the objects.
class NavMeshBuilder {
public:
    static NavBuildResult build(const NavGeometry& geometry, const NavBuildSettings& settings);
};

}  // namespace vezu
