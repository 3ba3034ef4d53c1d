// The heroine's share of a frame in a shipped level: level 1 restarted after a death (no intro),
// the heroine walking and turning under the stick, no enemies yet, with an attack every ten
// seconds (she stands still while it plays). BM_HeroineFrame is the whole frame; BM_HeroineFixedStep
// one fixed step as the World's fixed-step stage runs it: every fixed-step behaviour of the scene
// (her controller, which moves her mover under the fighter's say), then the physics step.
//
// `walked_m` is how far she went per iteration and `attacks` how many attacks began per thousand
// iterations, so a run shows the work it timed was real.
#include <benchmark/benchmark.h>

#include <vector>

#include <glm/geometric.hpp>

#include "game/GameRegistry.hpp"
#include "platform/content/Content.hpp"
#include "platform/io/Input.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/scene/Stages.hpp"
#include "platform/scene/World.hpp"
#include "player/MGR_Character.hpp"

namespace {

using namespace vezu;

// A behaviour's fixed-step call is the World's to make; the benchmark reaches it through a class
// derived from Behaviour, which may name the protected call.
struct FixedStage : Behaviour {
    static void call(Behaviour& b) { (b.*&FixedStage::on_fixed_step)(); }
};

constexpr long long kAttackEvery = 600;  // frames: ten seconds

struct Yard {
    World world;
    ContentLibrary& content;
    Input* input = nullptr;
    SceneObject* heroine = nullptr;
    MGR_Character* fighter = nullptr;
    long long frame = 0;
    int attacks = 0;

    static WorldConfig config() {
        WorldConfig c;
        c.echo_log = false;
        return c;
    }

    Yard() : world(config()), content(world.emplace_service<ContentLibrary>(world, default_content_root())) {
        register_game(world, content.registry());
        content.load();
        world.store().set_int("rpl", 1);
        world.start_scene(1);
        world.run_frames(5);
        input = world.service<Input>();
        if (input == nullptr) return;
        input->set_axis("Vertical", 1.0f);
        input->set_axis("Horizontal", 0.3f);
        world.run_frames(30);
        heroine = world.find_with_tag("Player");
        fighter = heroine != nullptr ? heroine->get<MGR_Character>() : nullptr;
    }

    // Why the yard cannot be played, or null.
    const char* problem() const {
        if (input == nullptr) return "the world has no input facility";
        if (fighter == nullptr)
            return "level 1 has no heroine (an object tagged Player with an MGR_Character)";
        return nullptr;
    }

    glm::vec3 where() const { return heroine->place().position(); }

    // One frame of play: the attack key goes down for a frame every few seconds.
    void play_frame() {
        const bool attack = frame % kAttackEvery == 0;
        input->set_key(fighter->key_light, attack);
        const bool could_act = fighter->canDo;
        world.step();
        if (could_act && !fighter->canDo) ++attacks;
        ++frame;
    }

    // The behaviours the World's fixed-step stage would call now (its own list is private), in
    // object and component order; in this scene that is her controller alone.
    std::vector<Behaviour*> fixed_step_behaviours() const {
        std::vector<Behaviour*> out;
        world.for_each_object([&](SceneObject& o) {
            for (const auto& c : o.components())
                if ((c->stages() & kStageFixedStep) != 0)
                    if (auto* b = static_cast<Behaviour*>(c.get());
                        b->has_started() && b->is_active_and_enabled())
                        out.push_back(b);
        });
        return out;
    }
};

void BM_HeroineFrame(benchmark::State& state) {
    Yard yard;
    if (const char* problem = yard.problem()) {
        state.SkipWithError(problem);
        return;
    }
    double walked = 0.0;
    for (auto _ : state) {
        const glm::vec3 before = yard.where();
        yard.play_frame();
        walked += static_cast<double>(glm::length(yard.where() - before));
    }
    state.counters["walked_m"] = benchmark::Counter(walked, benchmark::Counter::kAvgIterations);
    state.counters["attacks"] = benchmark::Counter(yard.attacks * 1000.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HeroineFrame)->Unit(benchmark::kMicrosecond);

void BM_HeroineFixedStep(benchmark::State& state) {
    Yard yard;
    if (const char* problem = yard.problem()) {
        state.SkipWithError(problem);
        return;
    }
    Physics& physics = *yard.world.service<Physics>();
    const std::vector<Behaviour*> stage = yard.fixed_step_behaviours();
    double walked = 0.0;
    for (auto _ : state) {
        const glm::vec3 before = yard.where();
        for (Behaviour* b : stage)
            FixedStage::call(*b);
        physics.on_physics_step();
        walked += static_cast<double>(glm::length(yard.where() - before));
    }
    state.counters["walked_m"] = benchmark::Counter(walked, benchmark::Counter::kAvgIterations);
    state.counters["behaviours"] = static_cast<double>(stage.size());
}
BENCHMARK(BM_HeroineFixedStep)->Unit(benchmark::kMicrosecond);

}  // namespace
