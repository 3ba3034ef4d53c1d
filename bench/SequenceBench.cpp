// Sequences that resume every frame or nearly: a third wait `next_frame()`, a third `wait(0)` and
// a third a 0.05 s game-time timer (every third frame at 60 fps), each adding one to a counter per
// step, spread over 100 behaviours. BM_SequenceResume times World::step() with nothing else in the
// world, so the frame is the scheduler's work; `ns_per_resume` is that time over the sequences it
// resumed. In the same iterations a hand-written loop of plain C++20 coroutines does the same work
// (each one resumed when due, no earlier than the next frame) and `ratio` = ours / bare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <coroutine>
#include <vector>

#include "platform/scene/World.hpp"

namespace {

using namespace vezu;
using Steady = std::chrono::steady_clock;

constexpr int kOwners = 100;
constexpr double kTimer = 0.05;
constexpr int kWarmUpFrames = 10;

class Stepper : public Behaviour {
    VEZU_COMPONENT(Stepper)
public:
    long long steps = 0;
    Sequence every_frame() {
        for (;;) {
            benchmark::DoNotOptimize(++steps);
            co_await next_frame();
        }
    }
    Sequence zero_wait() {
        for (;;) {
            benchmark::DoNotOptimize(++steps);
            co_await wait(0.0);
        }
    }
    Sequence short_timer() {
        for (;;) {
            benchmark::DoNotOptimize(++steps);
            co_await wait(kTimer);
        }
    }
};

// The bare program: each coroutine records when it may resume; every frame one pass resumes the
// due ones in list order.
struct BareTask {
    struct promise_type {
        double due = 0.0;
        long long suspended_frame = 0;
        BareTask get_return_object() {
            return BareTask{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    std::coroutine_handle<promise_type> handle;
};

struct BareLoop {
    long long frame = 0;
    double now = 0.0;
    std::vector<std::coroutine_handle<BareTask::promise_type>> tasks;
    long long steps = 0;

    struct Wait {
        BareLoop& loop;
        double seconds;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<BareTask::promise_type> h) const noexcept {
            h.promise().due = loop.now + seconds;
            h.promise().suspended_frame = loop.frame;
        }
        void await_resume() const noexcept {}
    };

    BareTask run(double seconds) {
        for (;;) {
            benchmark::DoNotOptimize(++steps);
            co_await Wait{*this, seconds};
        }
    }
    void start(double seconds) {
        tasks.push_back(run(seconds).handle);
        tasks.back().resume();
    }
    void step(double frame_duration) {
        ++frame;
        now = static_cast<double>(frame) * frame_duration;
        for (auto h : tasks)
            if (h.promise().suspended_frame < frame && h.promise().due <= now + Clock::kEpsilon) h.resume();
    }
    ~BareLoop() {
        for (auto h : tasks)
            h.destroy();
    }
};

double elapsed(Steady::time_point from) {
    return std::chrono::duration<double>(Steady::now() - from).count();
}

void BM_SequenceResume(benchmark::State& state) {
    const int per_kind = static_cast<int>(state.range(0)) / 3;
    WorldConfig config;
    config.echo_log = false;
    World world(config);
    std::vector<Stepper*> owners;
    for (int i = 0; i < kOwners; ++i)
        owners.push_back(&world.spawn_object("Owner").add<Stepper>());
    // The world's first step is frame 0 and the bare loop's first is frame 1: start both after frame 0.
    world.step();
    BareLoop bare;
    for (int i = 0; i < per_kind; ++i) {
        Stepper& a = *owners[static_cast<std::size_t>(3 * i) % owners.size()];
        Stepper& b = *owners[static_cast<std::size_t>(3 * i + 1) % owners.size()];
        Stepper& c = *owners[static_cast<std::size_t>(3 * i + 2) % owners.size()];
        a.start_sequence(a.every_frame());
        b.start_sequence(b.zero_wait());
        c.start_sequence(c.short_timer());
        bare.start(0.0);
        bare.start(0.0);
        bare.start(kTimer);
    }
    const double frame_duration = world.clock().frame_duration();
    for (int i = 0; i < kWarmUpFrames; ++i) {
        world.step();
        bare.step(frame_duration);
    }
    auto total_steps = [&] {
        long long n = 0;
        for (const Stepper* s : owners)
            n += s->steps;
        return n;
    };
    const long long ours_before = total_steps();
    const long long bare_before = bare.steps;
    double ours_s = 0.0;
    double bare_s = 0.0;
    for (auto _ : state) {
        const auto t0 = Steady::now();
        world.step();
        const double ours = elapsed(t0);
        const auto t1 = Steady::now();
        bare.step(frame_duration);
        bare_s += elapsed(t1);
        ours_s += ours;
        state.SetIterationTime(ours);
    }
    const double resumes = static_cast<double>(total_steps() - ours_before);
    const double bare_resumes = static_cast<double>(bare.steps - bare_before);
    if (resumes != bare_resumes) state.SkipWithError("ours and the bare loop resumed different counts");
    state.counters["resumes_per_frame"] = resumes / static_cast<double>(state.iterations());
    state.counters["ns_per_resume"] = resumes > 0 ? ours_s * 1e9 / resumes : 0.0;
    state.counters["bare_ns_per_resume"] = bare_resumes > 0 ? bare_s * 1e9 / bare_resumes : 0.0;
    state.counters["ratio"] = bare_s > 0.0 ? ours_s / bare_s : 0.0;
}
BENCHMARK(BM_SequenceResume)->Arg(3000)->Arg(30000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
