// Navigation on a 100 x 100 m level with 64 box obstacles: the nav mesh build (on the default
// workers and on one thread), and 50, 200 and 1000 agents pursuing a target that walks a circle
// (every agent sets its destination every frame, as a pursuing enemy does).
//
// BM_NavCrowd times what our layer costs a frame (the destination calls, the sync before and after,
// and dtCrowd::update); `layer_overhead_pct` is the part of it that is not dtCrowd::update, measured
// inside the same frames. BM_DetourCrowdBare is a plain DetourCrowd program on the same mesh and
// agents for comparison: it asks for a new path whenever the target has moved half a metre.
// BM_NavCrowd also runs that program, a frame of it after each frame of ours, so that `ratio`
// (ours / bare) compares frames timed side by side on a machine whose load changes. The two do not
// do the same path work: ours stretches an agent's corridor to a target that moved a little and
// plans afresh only now and then, the bare program plans afresh every half metre; the layer's own
// cost is `layer_overhead_pct`.
#include <benchmark/benchmark.h>

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "BareCrowd.hpp"
#include "platform/nav/NavAgent.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/nav/NavSurface.hpp"

namespace {

using namespace vezu;

WorldConfig quiet() {
    WorldConfig c;
    c.echo_log = false;
    return c;
}

void build_level(World& world) {
    auto& floor = world.spawn_object("Floor");
    floor.place().set_position({0, -0.5f, 0});
    floor.add<NavSurface>().size = {100, 1, 100};
    // A jittered 8 x 8 grid of crates and pillars, some turned, from a fixed seed.
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            auto& o = world.spawn_object("Block" + std::to_string(i * 8 + j));
            const glm::vec3 size{2.0f + 3.0f * next(), 1.0f + 3.0f * next(), 2.0f + 3.0f * next()};
            o.place().set_position({-43.75f + 12.5f * static_cast<float>(i) + 4.0f * (next() - 0.5f),
                                    size.y * 0.5f,
                                    -43.75f + 12.5f * static_cast<float>(j) + 4.0f * (next() - 0.5f)});
            o.place().set_euler_angles({0, 90.0f * next(), 0});
            auto& s = o.add<NavSurface>();
            s.size = size;
            s.walkable = false;
        }
}

glm::vec3 target_at(double t) {
    // 30 m circle at 3 m/s.
    const double a = t * 3.0 / 30.0;
    return {static_cast<float>(30.0 * std::cos(a)), 0.0f, static_cast<float>(30.0 * std::sin(a))};
}

// Agent starting places: a grid over the level, each snapped onto the mesh.
std::vector<glm::vec3> starts(NavMesh& nav, int count) {
    std::vector<glm::vec3> out;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (int k = 0; static_cast<int>(out.size()) < count && k < count * 10; ++k) {
        const float x =
            -46.0f + 92.0f * static_cast<float>(k % side) / static_cast<float>(side - 1 + (side == 1));
        const float z = -46.0f + 92.0f * static_cast<float>((k / side) % side) /
                                     static_cast<float>(side - 1 + (side == 1));
        glm::vec3 p;
        if (nav.sample_position({x + 0.1f * static_cast<float>(k / (side * side)), 0, z}, 3.0f, -1, p))
            out.push_back(p);
    }
    return out;
}

// An FNV-1a hash of every tile's Detour data, folded to 32 bits so that a counter holds it exactly:
// a faster build must show the same figure.
std::uint32_t fingerprint(const dtNavMesh& mesh) {
    std::uint32_t h = 2166136261u;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        if (tile == nullptr || tile->header == nullptr) continue;
        for (int k = 0; k < tile->dataSize; ++k)
            h = (h ^ tile->data[k]) * 16777619u;
    }
    return h;
}

void BM_NavMeshBuild(benchmark::State& state) {
    World world(quiet());
    NavMesh& nav = NavMesh::install(world);
    nav.settings().build_threads = static_cast<int>(state.range(0));
    build_level(world);
    for (auto _ : state)
        benchmark::DoNotOptimize(nav.build());
    state.counters["polys"] = nav.poly_count();
    state.counters["build_ms"] = nav.last_build_ms();
    state.counters["mesh_fnv"] = static_cast<double>(fingerprint(*nav.detour_mesh()));
}
// Arg: build workers (0: one per core, at most 8; 1: this thread only).
BENCHMARK(BM_NavMeshBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain DetourCrowd program: the same agents on the same mesh, pursuing the same target.
class BareCrowd {
public:
    BareCrowd(NavMesh& nav, const std::vector<glm::vec3>& at)
        : nav_(nav),
          crowd_(bench::make_bare_crowd(nav.detour_mesh(), at, 6.0f)),
          asked_(at.size(), glm::vec3(1e9f)) {}
    ~BareCrowd() { dtFreeCrowd(crowd_); }
    BareCrowd(const BareCrowd&) = delete;
    BareCrowd& operator=(const BareCrowd&) = delete;

    void frame() {
        const glm::vec3 target = target_at(t_);
        dtPolyRef ref = 0;
        float nearest[3];
        const float c[3] = {target.x, target.y, target.z};
        const float ext[3] = {1, 2, 1};
        nav_.query()->findNearestPoly(c, ext, &filter_, &ref, nearest);
        for (int i = 0; i < static_cast<int>(asked_.size()); ++i) {
            const glm::vec3 d = asked_[static_cast<std::size_t>(i)] - target;
            if (ref != 0 && d.x * d.x + d.z * d.z > 0.25f) {
                crowd_->requestMoveTarget(i, ref, nearest);
                asked_[static_cast<std::size_t>(i)] = target;
            }
        }
        crowd_->update(kDt, nullptr);
        t_ += kDt;
    }

    // How far its agents are from the target on average, in metres across the ground.
    double mean_gap() const {
        const glm::vec3 target = target_at(t_);
        double sum = 0.0;
        for (int i = 0; i < crowd_->getAgentCount(); ++i) {
            const float* p = crowd_->getAgent(i)->npos;
            sum += std::hypot(p[0] - target.x, p[2] - target.z);
        }
        return crowd_->getAgentCount() > 0 ? sum / crowd_->getAgentCount() : 0.0;
    }

private:
    static constexpr float kDt = 1.0f / 60.0f;
    NavMesh& nav_;
    dtCrowd* crowd_;
    std::vector<glm::vec3> asked_;
    dtQueryFilter filter_;
    double t_ = 0.0;
};

double seconds_of(const std::function<void()>& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_NavCrowd(benchmark::State& state) {
    World world(quiet());
    NavMesh& nav = NavMesh::install(world);
    build_level(world);
    nav.build();
    const std::vector<glm::vec3> at = starts(nav, static_cast<int>(state.range(0)));
    std::vector<NavAgent*> agents;
    int k = 0;
    for (const glm::vec3& p : at) {
        auto& o = world.spawn_object("Agent" + std::to_string(k++));
        o.place().set_position(p);
        auto& a = o.add<NavAgent>();
        a.set_speed(6.0f);
        a.set_update_position(false);  // as the enemies run it: the body follows in would-move
        agents.push_back(&a);
    }
    auto frame = [&] {
        const glm::vec3 target = target_at(world.clock().time());
        for (NavAgent* a : agents)
            a->set_destination(target);
        world.step();
    };
    BareCrowd bare(nav, at);
    for (int f = 0; f < 120; ++f) {
        frame();  // past the first searches, into the chase
        bare.frame();
    }
    const double detour0 = nav.crowd().detour_seconds();
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        ours += seconds_of(frame);
        state.PauseTiming();
        theirs += seconds_of([&] { bare.frame(); });
        state.ResumeTiming();
    }
    const double detour = nav.crowd().detour_seconds() - detour0;
    const auto per_frame_us = [&](double s) {
        return benchmark::Counter(s * 1e6 / static_cast<double>(state.iterations()));
    };
    state.counters["detour_us"] = per_frame_us(detour);
    state.counters["ours_us"] = per_frame_us(ours);
    state.counters["bare_us"] = per_frame_us(theirs);
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
    // Both crowds close in alike: the same work to steer, whatever the planning costs.
    const glm::vec3 target = target_at(world.clock().time());
    double gap = 0.0;
    for (NavAgent* a : agents) {
        const glm::vec3 p = a->next_position();
        gap += std::hypot(p.x - target.x, p.z - target.z);
    }
    state.counters["ours_gap_m"] = agents.empty() ? 0.0 : gap / static_cast<double>(agents.size());
    state.counters["bare_gap_m"] = bare.mean_gap();
    state.counters["layer_overhead_pct"] = detour > 0.0 ? (ours - detour) / detour * 100.0 : 0.0;
}
BENCHMARK(BM_NavCrowd)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_DetourCrowdBare(benchmark::State& state) {
    World world(quiet());
    NavMesh& nav = NavMesh::install(world);
    build_level(world);
    nav.build();
    BareCrowd bare(nav, starts(nav, static_cast<int>(state.range(0))));
    for (int f = 0; f < 120; ++f)
        bare.frame();
    for (auto _ : state)
        bare.frame();
}
BENCHMARK(BM_DetourCrowdBare)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
