/*
 * Gathers the geometry of a scene's active surfaces, turns it into a Detour mesh with a query on
 * it, and hands the mesh to the crowd. The scene-loaded notification starts a build,
 * ensure_built() covers a question or crowd update that comes before it, and unloading drops
 * everything. The crowd and the query both point into the mesh, so they are let go before it and
 * attached after it. Position questions go through the query, either with an area mask or through
 * a one-entry memory of the last answer.
 */
#include "platform/nav/NavMesh.hpp"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "platform/nav/NavSurface.hpp"

namespace vezu {

// With 64-bit references switched on in Detour, nearest() would cut off their upper bits, so such
// a build stops here.
static_assert(std::is_same_v<dtPolyRef, unsigned int>, "NavMesh passes polygon references as unsigned int");

namespace {

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Nearest point on the polygons of the areas in a mask; Detour's own filter has only 16 flag bits,
// so the mask is tested here, against each polygon's area number.
class MaskedNearest : public dtPolyQuery {
public:
    MaskedNearest(const dtNavMeshQuery& query, const float* centre, unsigned mask)
        : query_(query), centre_(centre), mask_(mask) {}

    // Detour may call this several times for one query, a batch of polygons each, so the best
    // point so far lives in members.
    void process(const dtMeshTile* tile, dtPoly** polys, dtPolyRef* refs, int count) override {
        (void)tile;
        for (int i = 0; i < count; ++i) {
            const unsigned area = polys[i]->getArea();
            // An area of 32 or more has no bit in the mask and shifting by it would be undefined,
            // so that test comes first. With mask 5 (areas 0 and 2), area 1 gives 5 & 2 = 0 and is
            // passed over.
            if (area >= 32 || (mask_ & (1u << area)) == 0) continue;
            float closest[3];
            if (dtStatusFailed(query_.closestPointOnPoly(refs[i], centre_, closest, nullptr))) continue;
            const float dx = closest[0] - centre_[0], dy = closest[1] - centre_[1],
                        dz = closest[2] - centre_[2];
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < best_d2) {
                best_d2 = d2;
                best = glm::vec3(closest[0], closest[1], closest[2]);
                found = true;
            }
        }
    }

    bool found = false;
    float best_d2 = std::numeric_limits<float>::max();
    glm::vec3 best{0.0f};

private:
    const dtNavMeshQuery& query_;
    // Not copied: the caller's array must outlive this object.
    const float* centre_;
    unsigned mask_;
};

}  // namespace

// The query comes from Detour's allocator, so it has to go back through Detour and not through
// delete.
void NavMesh::QueryDeleter::operator()(dtNavMeshQuery* q) const {
    dtFreeNavMeshQuery(q);
}

// A default dtQueryFilter lets every flag through and the builder gives each polygon flag 1, so
// filter_ shuts out none of them.
NavMesh::NavMesh(World& world) : world_(world), filter_(std::make_unique<dtQueryFilter>()), crowd_(*this) {
    world_.scenes().loaded.subscribe(this, [this](int) { build(); });
}

NavMesh::~NavMesh() {
    // The subscribed lambda holds this, so it must not outlive the object.
    world_.scenes().loaded.unsubscribe(this);
    world_.remove_system(*this);
}

NavMesh& NavMesh::install(World& world) {
    if (NavMesh* existing = world.service<NavMesh>()) return *existing;
    return world.emplace_service<NavMesh>(world);
}

void NavMesh::drop() {
    // The crowd points into the mesh: it goes first.
    crowd_.reset(nullptr);
    last_nearest_.valid = false;
    query_.reset();
    mesh_.reset();
    polys_ = 0;
}

void NavMesh::set_cache(std::string folder, std::function<void(const std::string&)> note) {
    cache_ = NavCache(std::move(folder));
    cache_note_ = std::move(note);
}

NavBuildResult NavMesh::build_or_load(const NavGeometry& geometry) {
    last_from_cache_ = false;
    if (!cache_.on()) return NavMeshBuilder::build(geometry, settings_);
    const std::uint64_t key = NavCache::key(geometry, settings_);
    const std::string file = cache_.folder() + "/" + NavCache::file_name(key);
    NavBuildResult result;
    std::string why;
    if (cache_.load(key, result, why)) {
        last_from_cache_ = true;
        return result;
    }
    // One line for what is wrong with the cache: a file that could not be read is one that will
    // not be replaced either.
    const bool told = !why.empty();
    if (told && cache_note_) cache_note_(fmt::format("nav cache: {}: {}; built afresh", file, why));
    result = NavMeshBuilder::build(geometry, settings_);
    // The store is tried even after a load message, as it stands before the test of told; only a
    // second message is held back. A build without a mesh is not stored.
    if (result.error.empty() && result.mesh && !cache_.store(key, result, why) && !told && cache_note_)
        cache_note_(fmt::format("nav cache: {}: not kept: {}", cache_.folder(), why));
    return result;
}

bool NavMesh::build() {
    const auto t0 = std::chrono::steady_clock::now();
    // Set before the outcome is known, so a scene with no surfaces or a failed build is not tried
    // again on every query and frame.
    built_since_load_ = true;
    drop();

    NavGeometry geometry;
    int surfaces = 0;
    world_.for_each_object([&](SceneObject& o) {
        if (!o.active()) return;
        for (const auto& c : o.components()) {
            auto* s = dynamic_cast<NavSurface*>(c.get());
            if (s == nullptr || !s->alive() || !s->is_active_and_enabled()) continue;
            std::string problem;
            if (s->append_to(geometry, problem))
                ++surfaces;
            else
                world_.log().line(
                    fmt::format("nav surface \"{}\": {}; left out of the nav mesh", o.path(), problem));
        }
    });
    // A scene without surfaces (the title, menus) has no mesh and says nothing.
    if (surfaces == 0) return false;

    NavBuildResult result = build_or_load(geometry);
    if (!result.error.empty()) {
        world_.log().line(fmt::format("nav mesh: the build failed: {}", result.error));
        return false;
    }
    if (!result.mesh) {
        world_.log().line("nav mesh: the nav surfaces give no walkable area");
        return false;
    }
    // Kept local until it has started, so mesh_ and query_ are either both set or both empty.
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(result.mesh.get(), 2048))) {
        world_.log().line("nav mesh: Detour could not start the mesh query");
        return false;
    }
    // Moving the pointer leaves the mesh at the same address, so the query started on it stays
    // valid.
    mesh_ = std::move(result.mesh);
    query_ = std::move(query);
    last_nearest_.valid = false;
    polys_ = result.polygons;
    last_build_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The wall time stays out of the log (and so out of the trace), which must repeat exactly from
    // run to run; last_build_ms() and the benchmark report it.
    world_.log().line(fmt::format("nav mesh built ({} polys)", polys_));
    // Comes last, as agents are placed again on a mesh that needs its query ready.
    crowd_.reset(mesh_.get());
    return true;
}

void NavMesh::ensure_built() {
    if (!built_since_load_) build();
}

bool NavMesh::nearest(const glm::vec3& p, const glm::vec3& half_extents, glm::vec3& out,
                      unsigned int& ref) const {
    ref = 0;
    if (!query_ || !finite(p)) return false;
    Nearest& last = last_nearest_;
    // Compared exactly, so only the very same point and box reuse the answer. A miss is kept too
    // and is not searched again.
    if (!last.valid || last.p != p || last.extents != half_extents) {
        const float centre[3] = {p.x, p.y, p.z};
        const float ext[3] = {half_extents.x, half_extents.y, half_extents.z};
        float point[3] = {p.x, p.y, p.z};
        dtPolyRef found = 0;
        last.valid = true;
        last.p = p;
        last.extents = half_extents;
        // Detour reports success with reference 0 when the box holds no polygon, so both are
        // tested.
        last.found =
            !dtStatusFailed(query_->findNearestPoly(centre, ext, filter_.get(), &found, point)) && found != 0;
        last.ref = found;
        last.out = glm::vec3(point[0], point[1], point[2]);
    }
    if (!last.found) return false;
    ref = last.ref;
    out = last.out;
    return true;
}

bool NavMesh::sample_position(const glm::vec3& source, float max_distance, int area_mask, glm::vec3& out) {
    if (!finite(source) || !std::isfinite(max_distance) || max_distance < 0.0f) {
        out = finite(source) ? source : glm::vec3(0.0f);
        world_.log().line(fmt::format("nav mesh: sample_position refused source ({}, {}, {}) within {}",
                                      source.x, source.y, source.z, max_distance));
        return false;
    }
    // Set before any search, so each later failure leaves the source position in out.
    out = source;
    ensure_built();
    if (!query_ || area_mask == 0) return false;
    const float centre[3] = {source.x, source.y, source.z};
    const float ext[3] = {max_distance, max_distance, max_distance};
    MaskedNearest nearest(*query_, centre, static_cast<unsigned>(area_mask));
    if (dtStatusFailed(query_->queryPolygons(centre, ext, filter_.get(), &nearest))) return false;
    // The search box reaches further at its corners than the distance allows. With max_distance 2,
    // a point offset by (2, 2, 0) is in the box, but 8 > 4 refuses it; exactly 4 is accepted.
    if (!nearest.found || nearest.best_d2 > max_distance * max_distance) return false;
    out = nearest.best;
    return true;
}

void NavMesh::update(float dt) {
    // Without agents nothing is built from here.
    if (crowd_.members().empty()) return;
    ensure_built();
    crowd_.update(dt);
}

void NavMesh::on_animate() {
    const float dt = static_cast<float>(world_.clock().delta_time());
    // A paused world (scale 0) holds its agents where they are.
    if (dt > 0.0f) update(dt);
}

void NavMesh::on_scene_unload() {
    drop();
    // Lets the first question about the next scene build its mesh, even ahead of the loaded
    // notification, which then builds again regardless.
    built_since_load_ = false;
}

}  // namespace vezu
