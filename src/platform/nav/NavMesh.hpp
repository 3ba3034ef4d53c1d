#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/nav/NavCache.hpp"
#include "platform/nav/NavCrowd.hpp"
#include "platform/nav/NavMeshBuilder.hpp"
#include "platform/scene/World.hpp"

class dtNavMeshQuery;
class dtQueryFilter;

namespace vezu {

// The world's nav mesh, built with Recast from every active NavSurface, and the crowd of its
// NavAgents. It builds after each scene's objects exist (on the scene-loaded notification), on the
// first query or crowd update after a load when it has not built yet, and whenever build() is
// called; a scene load drops the old mesh first. Each build writes the developer log line
// "nav mesh built in X ms (N polys)" (wall time of collecting the surfaces and the Recast build).
//
// As a System it moves the crowd once per frame in on_animate, at the frame's game-time delta: after
// the behaviours' frame calls (where enemies set destinations) and before the animation system
// sends "would move", so on_would_move reads this frame's next position. install() it before the
// animation system for that order.
class NavMesh : public System {
public:
    explicit NavMesh(World& world);
    ~NavMesh() override;
    NavMesh(const NavMesh&) = delete;
    NavMesh(NavMesh&&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // The world's nav mesh, created and joined to the frame on the first call.
    static NavMesh& install(World& world);

    NavBuildSettings& settings() { return settings_; }
    // Keeps built meshes in `folder` ("" : none) and takes them from there when the surfaces and
    // settings are the same. What goes wrong with the cache (a damaged file, a folder that cannot
    // be written) is told to `note`, one line each, and never to the developer log: the trace of a
    // run is the same whether its mesh came from the cache or from a build.
    void set_cache(std::string folder, std::function<void(const std::string&)> note = {});
    const NavCache& cache() const { return cache_; }
    // Whether the last mesh came from the cache.
    bool last_from_cache() const { return last_from_cache_; }
    World& world() const { return world_; }

    // Rebuilds from the active surfaces now. True when a mesh with walkable polygons exists.
    bool build();
    // Builds once if nothing was built since the last scene load (or ever).
    void ensure_built();
    bool has_mesh() const { return mesh_ != nullptr; }
    int poly_count() const { return polys_; }
    double last_build_ms() const { return last_build_ms_; }

    // The nearest point of the mesh to `source` within `max_distance` (straight-line, metres), on a
    // polygon whose area is in `area_mask` (bit n for area n; -1 every area). True and `out` set to
    // that point when there is one. Otherwise false, and `out` is `source` itself (the origin when
    // `source` is not finite), so a caller that does not check still gets a finite position.
    // A non-finite source or distance, or a negative distance, is refused with a log line.
    bool sample_position(const glm::vec3& source, float max_distance, int area_mask, glm::vec3& out);

    // Moves the crowd by `dt` seconds: what on_animate runs with the frame's delta.
    void update(float dt);
    NavCrowd& crowd() { return crowd_; }

    // For the crowd and agents: the nearest polygon within a box of `half_extents` around `p`. The
    // last answer is kept, as every enemy chasing the heroine asks about the same point each frame.
    bool nearest(const glm::vec3& p, const glm::vec3& half_extents, glm::vec3& out, unsigned int& ref) const;
    dtNavMesh* detour_mesh() const { return mesh_.get(); }
    dtNavMeshQuery* query() const { return query_.get(); }
    // Every walkable polygon, for the agents' own queries.
    const dtQueryFilter* filter() const { return filter_.get(); }
    // The walkable surface for drawing, appended: triangles (three corners each, at the detail
    // heights) and the polygons' edges (two ends each). Nothing without a mesh.
    void debug_geometry(std::vector<glm::vec3>& triangles, std::vector<glm::vec3>& edges) const;

    void on_animate() override;
    void on_scene_unload() override;

private:
    struct QueryDeleter {
        void operator()(dtNavMeshQuery* q) const;
    };
    void drop();
    NavBuildResult build_or_load(const NavGeometry& geometry);

    World& world_;
    NavBuildSettings settings_;
    NavCache cache_{""};
    std::function<void(const std::string&)> cache_note_;
    bool last_from_cache_ = false;
    NavMeshPtr mesh_;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query_;
    std::unique_ptr<dtQueryFilter> filter_;
    NavCrowd crowd_;
    struct Nearest {
        bool valid = false;
        glm::vec3 p{0.0f}, extents{0.0f}, out{0.0f};
        unsigned int ref = 0;
        bool found = false;
    };
    mutable Nearest last_nearest_;
    int polys_ = 0;
    double last_build_ms_ = 0.0;
    bool built_since_load_ = false;
};

}  // namespace vezu
