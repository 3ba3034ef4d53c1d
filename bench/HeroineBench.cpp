// The heroine's share of a frame in a shipped level: level 1 restarted after a death (no intro),
// the heroine walking and turning under the stick, no enemies yet. BM_HeroineFrame is the whole
// frame; BM_HeroineFixedStep the physics step and the fixed-step calls alone.
#include <benchmark/benchmark.h>

#include "app/GameRegistry.hpp"
#include "platform/content/Content.hpp"
#include "platform/io/Input.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/scene/World.hpp"

namespace {

using namespace vezu;

struct Yard {
    World world;
    ContentLibrary& content;

    static WorldConfig config() {
        WorldConfig c;
        c.echo_log = false;
        return c;
    }

    Yard() : world(config()), content(world.emplace_service<ContentLibrary>(world, default_content_root())) {
        app::register_game(world, content.registry());
        content.load();
        world.store().set_int("rpl", 1);
        world.start_scene(1);
        world.run_frames(5);
        Input& input = *world.service<Input>();
        input.set_axis("Vertical", 1.0f);
        input.set_axis("Horizontal", 0.3f);
        world.run_frames(30);
    }
};

void BM_HeroineFrame(benchmark::State& state) {
    Yard yard;
    for (auto _ : state)
        yard.world.step();
}
BENCHMARK(BM_HeroineFrame)->Unit(benchmark::kMicrosecond);

void BM_HeroineFixedStep(benchmark::State& state) {
    Yard yard;
    Physics& physics = *yard.world.service<Physics>();
    for (auto _ : state)
        physics.on_physics_step();
}
BENCHMARK(BM_HeroineFixedStep)->Unit(benchmark::kMicrosecond);

}  // namespace
