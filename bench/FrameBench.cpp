// The frame loop's own cost: 10,000 behaviours with a trivial frame call and 10,000 sequences
// waiting on timers. Compare BM_Frame with BM_BodiesOnly to read the scheduler's share.
#include <benchmark/benchmark.h>

#include "platform/scene/World.hpp"

namespace {

using namespace vezu;

class Ticker : public Behaviour {
    VEZU_COMPONENT(Ticker)
public:
    long long count = 0;
    Sequence sleeper() { co_await wait(1e9); }

protected:
    void on_frame() override { benchmark::DoNotOptimize(++count); }
};

WorldConfig quiet() {
    WorldConfig c;
    c.echo_log = false;
    return c;
}

void populate(World& world, int behaviours, int sequences) {
    std::vector<Ticker*> tickers;
    for (int i = 0; i < std::max(behaviours, sequences > 0 ? 1 : 0); ++i) {
        std::string name = "T";
        name += std::to_string(i);
        auto& o = world.spawn_object(name);
        auto& t = o.add<Ticker>();
        if (i >= behaviours) t.set_enabled(false);
        tickers.push_back(&t);
    }
    for (int s = 0; s < sequences; ++s) {
        Ticker* t = tickers[static_cast<std::size_t>(s) % tickers.size()];
        t->start_sequence(t->sleeper());
    }
    world.step();  // start calls
}

void BM_Frame(benchmark::State& state) {
    World world(quiet());
    populate(world, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        world.step();
    state.counters["per_item_ns"] =
        benchmark::Counter(static_cast<double>(state.range(0) + state.range(1)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Frame)->Args({10000, 10000})->Args({10000, 0})->Args({0, 10000})->Unit(benchmark::kMicrosecond);

// The behaviours' bodies alone: the same virtual frame calls without the world around them.
class BodyOnly {
public:
    virtual ~BodyOnly() = default;
    virtual void frame() { benchmark::DoNotOptimize(++count); }
    long long count = 0;
};

void BM_BodiesOnly(benchmark::State& state) {
    std::vector<std::unique_ptr<BodyOnly>> bodies;
    for (int i = 0; i < state.range(0); ++i)
        bodies.push_back(std::make_unique<BodyOnly>());
    for (auto _ : state)
        for (auto& b : bodies)
            b->frame();
}
BENCHMARK(BM_BodiesOnly)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
