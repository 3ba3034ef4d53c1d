#include "platform/nav/NavMeshBuilder.hpp"

#include "platform/nav/RecastBlocks.hpp"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace vezu {

namespace {

// Recast reports through its context; we keep the errors for the build's message.
class BuildContext : public rcContext {
public:
    BuildContext() : rcContext(true) {}
    std::string errors;

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category != RC_LOG_ERROR) return;
        if (!errors.empty()) errors += "; ";
        errors.append(msg, static_cast<std::size_t>(std::max(len, 0)));
    }
};

struct HeightfieldFree {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactFree {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourFree {
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshFree {
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailFree {
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

int next_pow2(unsigned v) {
    unsigned p = 1;
    while (p < v)
        p <<= 1;
    return static_cast<int>(p);
}

int ilog2(unsigned v) {
    int r = 0;
    while ((1u << r) < v)
        ++r;
    return r;
}

bool positive(float v) {
    return std::isfinite(v) && v > 0.0f;
}

// A box ready for voxelising: world to box space (the box is [-1, 1] on each axis), the direction of
// world up in box space, its world bounds, and the Recast area of leaving it by each face.
struct PreparedBox {
    glm::mat4 to_box;
    glm::vec3 up;
    glm::vec3 min, max;
    unsigned char face_area[3][2];  // [axis][0: the -1 face, 1: the +1 face]
    bool obstacle;
};

bool prepare_box(const NavBox& b, float cell_size, float min_up, PreparedBox& out) {
    // Half a cell more across, as a rasteriser marks every cell a face touches (Recast's ledge filter
    // then trims the outermost cell of a floor, as it would for triangles); obstacles also upward.
    glm::vec3 half = glm::max(b.half, glm::vec3(1e-3f));
    for (int i = 0; i < 3; ++i) {
        const float unit = glm::length(glm::vec3(b.place[i]));
        if (unit > 0.0f && (i != 1 || b.area == NavGeometry::kNotWalkable))
            half[i] += 0.5f * cell_size / unit;
    }
    glm::mat4 to_world = b.place;
    to_world = to_world * glm::mat4(glm::vec4(half.x, 0, 0, 0), glm::vec4(0, half.y, 0, 0),
                                    glm::vec4(0, 0, half.z, 0), glm::vec4(b.center, 1.0f));
    const glm::mat3 linear(to_world);
    const float det = glm::determinant(linear);
    if (!std::isfinite(det) || std::abs(det) < 1e-12f) return false;
    out.to_box = glm::inverse(to_world);
    out.obstacle = b.area == NavGeometry::kNotWalkable;
    out.up = glm::vec3(out.to_box[1]);
    out.min = glm::vec3(std::numeric_limits<float>::max());
    out.max = glm::vec3(-std::numeric_limits<float>::max());
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 c =
            glm::vec3(to_world * glm::vec4((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1, 1));
        out.min = glm::min(out.min, c);
        out.max = glm::max(out.max, c);
    }
    // Normals go to world space by the inverse transpose.
    const glm::mat3 normal_to_world = glm::transpose(glm::mat3(out.to_box));
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            glm::vec3 n(0.0f);
            n[axis] = side ? 1.0f : -1.0f;
            n = glm::normalize(normal_to_world * n);
            const bool ground = b.area >= 0 && b.area <= 31 && n.y > min_up;
            out.face_area[axis][side] =
                ground ? static_cast<unsigned char>(b.area + 1) : static_cast<unsigned char>(RC_NULL_AREA);
        }
    return true;
}

// One cell column's solid part of a box, in cells of the height field, and the area of the face
// the column leaves by.
struct ColumnSpan {
    int smin = 0, smax = 0;
    unsigned char area = RC_NULL_AREA;
};

// The vertical line (x, t, z) through a column is o + t * up in box space: clips it by the three
// slabs. False when the column misses the box or the height field's height.
bool clip_column(const PreparedBox& b, const glm::vec3& o, const rcHeightfield& hf, ColumnSpan& out) {
    float t_in = -std::numeric_limits<float>::max(), t_out = std::numeric_limits<float>::max();
    int exit_axis = -1, exit_side = 1;
    bool inside = true;
    for (int i = 0; i < 3 && inside; ++i) {
        if (std::abs(b.up[i]) < 1e-9f) {
            inside = o[i] >= -1.0f && o[i] <= 1.0f;
            continue;
        }
        const float t1 = (-1.0f - o[i]) / b.up[i], t2 = (1.0f - o[i]) / b.up[i];
        t_in = std::max(t_in, std::min(t1, t2));
        if (std::max(t1, t2) < t_out) {
            t_out = std::max(t1, t2);
            exit_axis = i;
            exit_side = b.up[i] > 0.0f ? 1 : 0;
        }
        inside = t_in <= t_out;
    }
    if (!inside || exit_axis < 0) return false;
    const float lo = t_in - hf.bmin[1], hi = t_out - hf.bmin[1];
    if (hi < 0.0f || lo > hf.bmax[1] - hf.bmin[1]) return false;
    out.smin = std::clamp(static_cast<int>(std::floor(lo / hf.ch)), 0, RC_SPAN_MAX_HEIGHT);
    out.smax = std::clamp(static_cast<int>(std::ceil(hi / hf.ch)), out.smin + 1, RC_SPAN_MAX_HEIGHT);
    out.area = b.face_area[exit_axis][exit_side];
    return true;
}

// Whether every column that meets the box is cut the same: its up axis is the world's and it is
// turned about that axis alone (so box space y does not change along the ground), as the level's
// floors and crates are. Only the x and z slabs then say whether a column is inside.
bool upright(const PreparedBox& b) {
    return std::abs(b.up.x) < 1e-9f && std::abs(b.up.z) < 1e-9f && std::abs(b.up.y) >= 1e-9f &&
           b.to_box[0][1] == 0.0f && b.to_box[2][1] == 0.0f;
}

// Adds the box's solid spans to the height field, one per cell column it crosses.
bool voxelise_box(rcContext& ctx, const PreparedBox& b, rcHeightfield& hf, int merge) {
    const float cs = hf.cs;
    const int x0 = std::max(0, static_cast<int>(std::floor((b.min.x - hf.bmin[0]) / cs)));
    const int x1 = std::min(hf.width - 1, static_cast<int>(std::floor((b.max.x - hf.bmin[0]) / cs)));
    const int z0 = std::max(0, static_cast<int>(std::floor((b.min.z - hf.bmin[2]) / cs)));
    const int z1 = std::min(hf.height - 1, static_cast<int>(std::floor((b.max.z - hf.bmin[2]) / cs)));
    if (x0 > x1 || z0 > z1) return true;
    const glm::vec3 step_x = glm::vec3(b.to_box[0]) * cs;
    auto row_start = [&](int z) {
        return glm::vec3(b.to_box * glm::vec4(hf.bmin[0] + (static_cast<float>(x0) + 0.5f) * cs, 0.0f,
                                              hf.bmin[2] + (static_cast<float>(z) + 0.5f) * cs, 1.0f));
    };
    ColumnSpan same;
    const bool all_same = upright(b);
    if (all_same && !clip_column(b, glm::vec3(0.0f, row_start(z0).y, 0.0f), hf, same)) return true;
    for (int z = z0; z <= z1; ++z) {
        glm::vec3 o = row_start(z);
        for (int x = x0; x <= x1; ++x, o += step_x) {
            ColumnSpan span;
            if (all_same) {
                if (o.x < -1.0f || o.x > 1.0f || o.z < -1.0f || o.z > 1.0f) continue;
                span = same;
            } else if (!clip_column(b, o, hf, span)) {
                continue;
            }
            if (!rcAddSpan(&ctx, hf, x, z, static_cast<unsigned short>(span.smin),
                           static_cast<unsigned short>(span.smax), span.area, merge))
                return false;
        }
    }
    return true;
}

// Everything one tile's build needs that is the same for every tile.
struct Shared {
    const NavGeometry& geometry;
    const NavBuildSettings& settings;
    std::vector<unsigned char> recast_areas;  // per triangle: 0 (not walkable) or area + 1
    std::vector<float> tri_min_x, tri_max_x, tri_min_z, tri_max_z;
    std::vector<PreparedBox> boxes;
    float bmin[3];
    float bmax[3];
    int walkable_height, walkable_climb, walkable_radius, border;
    int max_polys;
};

// One tile's Detour data (owned, dtFree'd unless handed to the mesh), or why it failed.
struct TileOut {
    unsigned char* data = nullptr;
    int size = 0;
    int polygons = 0;
    std::string error;
};

// A tile's Recast configuration: the shared figures, and its bounds with the border around it.
rcConfig tile_config(const Shared& sh, int tx, int ty) {
    const NavBuildSettings& s = sh.settings;
    const float cs = s.cell_size;
    const float ch = s.cell_height;
    const int ts = s.tile_size;

    rcConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.cs = cs;
    cfg.ch = ch;
    cfg.walkableSlopeAngle = s.max_slope;
    cfg.walkableHeight = sh.walkable_height;
    cfg.walkableClimb = sh.walkable_climb;
    cfg.walkableRadius = sh.walkable_radius;
    cfg.maxEdgeLen = static_cast<int>(s.max_edge_length / cs);
    cfg.maxSimplificationError = s.max_simplification_error;
    cfg.minRegionArea = s.min_region_size * s.min_region_size;
    cfg.mergeRegionArea = s.merge_region_size * s.merge_region_size;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    // At least one cell: this Recast crashes building the detail mesh without samples.
    cfg.detailSampleDist = cs * std::max(1.0f, s.detail_sample_distance);
    cfg.detailSampleMaxError = ch * s.detail_sample_max_error;
    cfg.tileSize = ts;
    cfg.borderSize = sh.border;
    cfg.width = ts + sh.border * 2;
    cfg.height = ts + sh.border * 2;
    const float tile_w = static_cast<float>(ts) * cs;
    cfg.bmin[0] = sh.bmin[0] + static_cast<float>(tx) * tile_w - static_cast<float>(sh.border) * cs;
    cfg.bmin[1] = sh.bmin[1];
    cfg.bmin[2] = sh.bmin[2] + static_cast<float>(ty) * tile_w - static_cast<float>(sh.border) * cs;
    cfg.bmax[0] = cfg.bmin[0] + static_cast<float>(cfg.width) * cs;
    cfg.bmax[1] = sh.bmax[1];
    cfg.bmax[2] = cfg.bmin[2] + static_cast<float>(cfg.height) * cs;
    return cfg;
}

// Only the triangles and boxes that reach into a tile (with its border).
struct TileInput {
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    std::vector<bool> tri_obstacle;
    std::vector<const PreparedBox*> boxes;
    bool any_ground = false;
};

TileInput tile_input(const Shared& sh, const rcConfig& cfg) {
    TileInput in;
    const std::size_t n = sh.geometry.triangle_count();
    for (std::size_t i = 0; i < n; ++i) {
        if (sh.tri_max_x[i] < cfg.bmin[0] || sh.tri_min_x[i] > cfg.bmax[0] || sh.tri_max_z[i] < cfg.bmin[2] ||
            sh.tri_min_z[i] > cfg.bmax[2])
            continue;
        in.tris.insert(in.tris.end(), sh.geometry.triangles.begin() + static_cast<std::ptrdiff_t>(i * 3),
                       sh.geometry.triangles.begin() + static_cast<std::ptrdiff_t>(i * 3 + 3));
        in.areas.push_back(sh.recast_areas[i]);
        in.tri_obstacle.push_back(sh.geometry.areas[i] == NavGeometry::kNotWalkable);
    }
    in.any_ground =
        std::any_of(in.areas.begin(), in.areas.end(), [](unsigned char a) { return a != RC_NULL_AREA; });
    for (const PreparedBox& b : sh.boxes) {
        if (b.max.x < cfg.bmin[0] || b.min.x > cfg.bmax[0] || b.max.z < cfg.bmin[2] || b.min.z > cfg.bmax[2])
            continue;
        in.boxes.push_back(&b);
        for (const auto& axis : b.face_area)
            in.any_ground = in.any_ground || axis[0] != RC_NULL_AREA || axis[1] != RC_NULL_AREA;
    }
    return in;
}

// Voxelises the tile's boxes and triangles into the height field.
bool rasterise(BuildContext& ctx, const Shared& sh, const rcConfig& cfg, const TileInput& in,
               rcHeightfield& solid, std::string& error) {
    // Ground first, obstacles after: where spans merge, Recast keeps the later span's area unless
    // the tops meet, so an obstacle standing on the floor stays an obstacle in any object order.
    const int nverts = static_cast<int>(sh.geometry.vertices.size() / 3);
    for (bool obstacles : {false, true}) {
        for (const PreparedBox* b : in.boxes)
            if (b->obstacle == obstacles && !voxelise_box(ctx, *b, solid, cfg.walkableClimb)) {
                error = "out of memory for the height field";
                return false;
            }
        std::vector<int> group;
        std::vector<unsigned char> group_areas;
        for (std::size_t i = 0; i < in.areas.size(); ++i)
            if (in.tri_obstacle[i] == obstacles) {
                group.insert(group.end(), in.tris.begin() + static_cast<std::ptrdiff_t>(i * 3),
                             in.tris.begin() + static_cast<std::ptrdiff_t>(i * 3 + 3));
                group_areas.push_back(in.areas[i]);
            }
        if (!group_areas.empty() &&
            !rcRasterizeTriangles(&ctx, sh.geometry.vertices.data(), nverts, group.data(), group_areas.data(),
                                  static_cast<int>(group_areas.size()), solid, cfg.walkableClimb)) {
            error = "could not rasterise the triangles";
            return false;
        }
    }
    return true;
}

bool build_regions(BuildContext& ctx, NavPartition partition, const rcConfig& cfg,
                   rcCompactHeightfield& chf) {
    switch (partition) {
        case NavPartition::watershed:
            return rcBuildDistanceField(&ctx, chf) &&
                   rcBuildRegions(&ctx, chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
        case NavPartition::monotone:
            return rcBuildRegionsMonotone(&ctx, chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
        case NavPartition::layers:
            return rcBuildLayerRegions(&ctx, chf, cfg.borderSize, cfg.minRegionArea);
    }
    return false;
}

// Detour's tile data from the polygon and detail meshes.
bool make_tile_data(const NavBuildSettings& s, int tx, int ty, rcPolyMesh& pmesh,
                    const rcPolyMeshDetail& dmesh, TileOut& out) {
    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof(params));
    params.verts = pmesh.verts;
    params.vertCount = pmesh.nverts;
    params.polys = pmesh.polys;
    params.polyAreas = pmesh.areas;
    params.polyFlags = pmesh.flags;
    params.polyCount = pmesh.npolys;
    params.nvp = pmesh.nvp;
    params.detailMeshes = dmesh.meshes;
    params.detailVerts = dmesh.verts;
    params.detailVertsCount = dmesh.nverts;
    params.detailTris = dmesh.tris;
    params.detailTriCount = dmesh.ntris;
    params.walkableHeight = s.agent_height;
    params.walkableRadius = s.agent_radius;
    params.walkableClimb = s.agent_climb;
    params.tileX = tx;
    params.tileY = ty;
    params.tileLayer = 0;
    std::copy(pmesh.bmin, pmesh.bmin + 3, params.bmin);
    std::copy(pmesh.bmax, pmesh.bmax + 3, params.bmax);
    params.cs = s.cell_size;
    params.ch = s.cell_height;
    params.buildBvTree = true;

    if (!dtCreateNavMeshData(&params, &out.data, &out.size)) {
        out.error = fmt::format("Detour could not make tile {},{}", tx, ty);
        return false;
    }
    out.polygons = pmesh.npolys;
    return true;
}

// Builds one tile's data; an empty tile (nothing walkable) is not an error. Touches nothing shared
// but what it reads, so tiles build side by side.
bool build_tile(BuildContext& ctx, const Shared& sh, int tx, int ty, TileOut& out) {
    std::string& error = out.error;
    const NavBuildSettings& s = sh.settings;
    const rcConfig cfg = tile_config(sh, tx, ty);
    const TileInput input = tile_input(sh, cfg);
    if (!input.any_ground) return true;

    std::unique_ptr<rcHeightfield, HeightfieldFree> solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        error = "out of memory for the height field";
        return false;
    }
    if (!rasterise(ctx, sh, cfg, input, *solid, error)) return false;
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    std::unique_ptr<rcCompactHeightfield, CompactFree> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
        error = "could not build the compact height field";
        return false;
    }
    solid.reset();
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) {
        error = "could not erode the walkable area";
        return false;
    }
    if (!build_regions(ctx, s.partition, cfg, *chf)) {
        error = "could not build the regions";
        return false;
    }
    std::unique_ptr<rcContourSet, ContourFree> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
        error = "could not build the contours";
        return false;
    }
    if (cset->nconts == 0) return true;
    std::unique_ptr<rcPolyMesh, PolyMeshFree> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) {
        error = "could not build the polygon mesh";
        return false;
    }
    std::unique_ptr<rcPolyMeshDetail, DetailFree> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
        error = "could not build the detail mesh";
        return false;
    }
    chf.reset();
    cset.reset();
    if (pmesh->npolys == 0) return true;
    if (pmesh->npolys > sh.max_polys) {
        error = fmt::format("tile {},{} has {} polygons, more than the {} a tile may hold", tx, ty,
                            pmesh->npolys, sh.max_polys);
        return false;
    }
    for (int i = 0; i < pmesh->npolys; ++i) {
        // Recast's area 0 is "not walkable", so ours travel shifted by one.
        pmesh->areas[i] = static_cast<unsigned char>(pmesh->areas[i] - 1);
        pmesh->flags[i] = 1;
    }
    return make_tile_data(s, tx, ty, *pmesh, *dmesh, out);
}

bool settings_in_range(const NavBuildSettings& s) {
    auto at_least = [](float v, float min) { return std::isfinite(v) && v >= min; };
    return positive(s.agent_radius) && positive(s.agent_height) && at_least(s.agent_climb, 0.0f) &&
           positive(s.cell_size) && positive(s.cell_height) && s.tile_size >= 16 && s.tile_size <= 1024 &&
           s.max_slope >= 0.0f && s.max_slope < 90.0f && at_least(s.max_edge_length, 0.0f) &&
           at_least(s.max_simplification_error, 0.0f) && s.min_region_size >= 0 && s.merge_region_size >= 0 &&
           at_least(s.detail_sample_distance, 0.0f) && at_least(s.detail_sample_max_error, 0.0f) &&
           s.build_threads >= 0;
}

// Each triangle's Recast area (ground when it faces up no steeper than the slope limit) and its
// bounds across the ground plane, for picking a tile's triangles.
void prepare_triangles(Shared& sh, float min_up) {
    const NavGeometry& geometry = sh.geometry;
    const std::size_t n = geometry.triangle_count();
    sh.recast_areas.resize(n);
    sh.tri_min_x.resize(n);
    sh.tri_max_x.resize(n);
    sh.tri_min_z.resize(n);
    sh.tri_max_z.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float* v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = &geometry.vertices[static_cast<std::size_t>(
                                          geometry.triangles[i * 3 + static_cast<std::size_t>(k)]) *
                                      3];
        const glm::vec3 a(v[0][0], v[0][1], v[0][2]), b(v[1][0], v[1][1], v[1][2]),
            c(v[2][0], v[2][1], v[2][2]);
        glm::vec3 e0 = b - a, e1 = c - a;
        glm::vec3 nrm(e0.y * e1.z - e0.z * e1.y, e0.z * e1.x - e0.x * e1.z, e0.x * e1.y - e0.y * e1.x);
        const float len = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
        const int area = geometry.areas[i];
        sh.recast_areas[i] = (area >= 0 && area <= 31 && len > 0.0f && nrm.y / len > min_up)
                                 ? static_cast<unsigned char>(area + 1)
                                 : static_cast<unsigned char>(RC_NULL_AREA);
        sh.tri_min_x[i] = std::min({a.x, b.x, c.x});
        sh.tri_max_x[i] = std::max({a.x, b.x, c.x});
        sh.tri_min_z[i] = std::min({a.z, b.z, c.z});
        sh.tri_max_z[i] = std::max({a.z, b.z, c.z});
    }
}

// Every tile's data, in tile order. Tiles build side by side on a few workers that all end here;
// they are added in tile order, so the mesh is the same whatever the number of workers.
std::vector<TileOut> build_tiles(const Shared& sh, int tw, int th) {
    const NavBuildSettings& s = sh.settings;
    const int count = tw * th;
    std::vector<TileOut> tiles(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    auto work = [&] {
        BuildContext ctx;
        for (int i = next++; i < count; i = next++) {
            TileOut& out = tiles[static_cast<std::size_t>(i)];
            try {
                if (!build_tile(ctx, sh, i % tw, i / tw, out) && !ctx.errors.empty())
                    out.error += " (" + ctx.errors + ")";
            } catch (const std::exception& e) {  // out of memory: this build fails, the game goes on
                out.error = e.what();
            }
            ctx.errors.clear();
        }
    };
    int workers = s.build_threads > 0 ? s.build_threads
                                      : std::min(8, static_cast<int>(std::thread::hardware_concurrency()));
    workers = std::clamp(workers, 1, count);
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    workers = 1;  // a browser build without threads: every tile on this one
#endif
    std::vector<std::thread> pool;
    for (int w = 1; w < workers; ++w) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer workers; this thread still builds every tile left
        }
    }
    work();
    for (std::thread& t : pool)
        t.join();
    return tiles;
}

}  // namespace

void NavGeometry::add_triangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, int area) {
    const int base = static_cast<int>(vertices.size() / 3);
    for (const glm::vec3* v : {&a, &b, &c}) {
        vertices.push_back(v->x);
        vertices.push_back(v->y);
        vertices.push_back(v->z);
    }
    triangles.push_back(base);
    triangles.push_back(base + 1);
    triangles.push_back(base + 2);
    areas.push_back(area);
}

void NavMeshDeleter::operator()(dtNavMesh* mesh) const {
    dtFreeNavMesh(mesh);
}

NavBuildResult NavMeshBuilder::build(const NavGeometry& geometry, const NavBuildSettings& s) {
    recast_blocks::install();
    // This thread's kept blocks go back however the build ends.
    struct Release {
        ~Release() { recast_blocks::release_kept(); }
    } release;
    NavBuildResult result;
    if (geometry.empty()) return result;
    if (!settings_in_range(s)) {
        result.error = "the build settings are out of range";
        return result;
    }

    Shared sh{geometry, s, {}, {}, {}, {}, {}, {}, {}, {}, 0, 0, 0, 0, 0};
    sh.walkable_height = static_cast<int>(std::ceil(s.agent_height / s.cell_height));
    sh.walkable_climb = static_cast<int>(std::floor(s.agent_climb / s.cell_height));
    sh.walkable_radius = static_cast<int>(std::ceil(s.agent_radius / s.cell_size));
    sh.border = sh.walkable_radius + 3;

    // A triangle (or a box's face) is ground when it faces up no steeper than the slope limit.
    const float min_up = std::cos(s.max_slope * 3.14159265f / 180.0f);
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (std::size_t i = 0; i + 2 < geometry.vertices.size(); i += 3) {
        const glm::vec3 v(geometry.vertices[i], geometry.vertices[i + 1], geometry.vertices[i + 2]);
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    for (const NavBox& box : geometry.boxes) {
        PreparedBox b;
        if (!prepare_box(box, s.cell_size, min_up, b)) continue;  // flat to a line or a point
        lo = glm::min(lo, b.min);
        hi = glm::max(hi, b.max);
        sh.boxes.push_back(b);
    }
    if (sh.boxes.empty() && geometry.triangle_count() == 0) return result;
    for (int k = 0; k < 3; ++k) {
        sh.bmin[k] = lo[k];
        sh.bmax[k] = hi[k];
    }
    prepare_triangles(sh, min_up);

    int gw = 0, gh = 0;
    rcCalcGridSize(sh.bmin, sh.bmax, s.cell_size, &gw, &gh);
    const int tw = std::max(1, (gw + s.tile_size - 1) / s.tile_size);
    const int th = std::max(1, (gh + s.tile_size - 1) / s.tile_size);
    // 32-bit polygon references: tile bits + polygon bits may use 22, leaving 10 for the salt.
    const int tile_bits = ilog2(static_cast<unsigned>(next_pow2(static_cast<unsigned>(tw * th))));
    if (tile_bits > 14) {
        result.error = fmt::format("the level is too large: {} x {} tiles of {} m", tw, th,
                                   static_cast<float>(s.tile_size) * s.cell_size);
        return result;
    }
    const int poly_bits = 22 - tile_bits;
    sh.max_polys = 1 << poly_bits;

    NavMeshPtr mesh(dtAllocNavMesh());
    dtNavMeshParams params;
    std::memset(&params, 0, sizeof(params));
    std::copy(sh.bmin, sh.bmin + 3, params.orig);
    params.tileWidth = static_cast<float>(s.tile_size) * s.cell_size;
    params.tileHeight = params.tileWidth;
    params.maxTiles = 1 << tile_bits;
    params.maxPolys = sh.max_polys;
    if (!mesh || dtStatusFailed(mesh->init(&params))) {
        result.error = "Detour could not start the mesh";
        return result;
    }

    std::vector<TileOut> tiles = build_tiles(sh, tw, th);
    for (TileOut& t : tiles) {
        if (result.error.empty() && !t.error.empty()) result.error = t.error;
        if (t.data == nullptr) continue;
        if (!result.error.empty() ||
            dtStatusFailed(mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(t.data);
            if (result.error.empty()) result.error = "Detour could not add a tile";
            continue;
        }
        result.polygons += t.polygons;
        ++result.tiles;
    }
    if (!result.error.empty()) {
        result.polygons = 0;
        result.tiles = 0;
        return result;
    }
    if (result.polygons > 0) result.mesh = std::move(mesh);
    return result;
}

}  // namespace vezu
