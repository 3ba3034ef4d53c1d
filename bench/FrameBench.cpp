// The frame loop's own cost.
//
// BM_FrameCalls: N behaviours with a trivial frame call. Each iteration times World::step() (the
// world's frame list, everything else empty) and a bare loop calling the same virtual method on
// the same objects in the same order. `overhead_ns` is (ours - bare) per behaviour and `ratio` is
// ours / bare, both from the same iterations.
//
// BM_Frame: 10,000 behaviours and 10,000 sequences asleep on long timers, together and apart; a
// sleeping sequence should cost a frame nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/scene/World.hpp"

namespace {

using namespace vezu;
using Steady = std::chrono::steady_clock;

class Ticker : public Behaviour {
    VEZU_COMPONENT(Ticker)
public:
    long long count = 0;
    Sequence sleeper() { co_await wait(1e9); }

protected:
    void on_frame() override { benchmark::DoNotOptimize(++count); }
};

// Calls a behaviour's frame method through its virtual slot, as the world does.
struct FrameCall : Behaviour {
    static void on(Behaviour& b) {
        constexpr void (Behaviour::*call)() = &FrameCall::on_frame;
        (b.*call)();
    }
};

WorldConfig quiet() {
    WorldConfig c;
    c.echo_log = false;
    return c;
}

std::vector<Ticker*> populate(World& world, int behaviours, int sequences) {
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
    return tickers;
}

double elapsed(Steady::time_point from) {
    return std::chrono::duration<double>(Steady::now() - from).count();
}

void BM_FrameCalls(benchmark::State& state) {
    World world(quiet());
    const std::vector<Ticker*> tickers = populate(world, static_cast<int>(state.range(0)), 0);
    const std::vector<Behaviour*> same(tickers.begin(), tickers.end());
    double ours_s = 0.0;
    double bare_s = 0.0;
    for (auto _ : state) {
        const auto t0 = Steady::now();
        world.step();
        const double ours = elapsed(t0);
        const auto t1 = Steady::now();
        for (Behaviour* b : same)
            FrameCall::on(*b);
        bare_s += elapsed(t1);
        ours_s += ours;
        state.SetIterationTime(ours);
    }
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(same.size());
    state.counters["ours_ns"] = ours_s * 1e9 / calls;
    state.counters["bare_ns"] = bare_s * 1e9 / calls;
    state.counters["overhead_ns"] = (ours_s - bare_s) * 1e9 / calls;
    state.counters["ratio"] = bare_s > 0.0 ? ours_s / bare_s : 0.0;
}
BENCHMARK(BM_FrameCalls)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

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

}  // namespace
