// The headless game as the runner plays it, in process: the bot from the title to the end of
// level 1, and the bot in the endless level for 300 s of game time. Both report `x_real_time`,
// game seconds per wall second; level 1 also plays again with the trace written to /dev/null
// (every line formatted and written) and reports `trace_slowdown`, traced wall / untraced wall.
// BM_HeadlessStartup is the share of a run that no frame pays for.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/Runner.hpp"

namespace {

using namespace vezu;

// The bot says its stages and the runner its last line on standard output; a benchmark's table
// should not drown in them.
class SilencedStdout {
public:
    SilencedStdout() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved_ < 0 || null < 0) std::abort();
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    SilencedStdout(const SilencedStdout&) = delete;
    SilencedStdout& operator=(const SilencedStdout&) = delete;
    ~SilencedStdout() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

struct Played {
    double game_seconds = 0.0;
    double wall_seconds = 0.0;
};

Played play(const app::RunOptions& options) {
    app::RunSummary summary;
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        SilencedStdout silenced;
        status = app::run(options, &summary);
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (status != 0) {
        std::fprintf(stderr, "HeadlessBench: the run ended with status %d\n", status);
        std::abort();
    }
    return {summary.game_time, wall.count()};
}

app::RunOptions bot_run(std::string scene = "0") {
    app::RunOptions o;
    o.scene = std::move(scene);
    o.headless = true;
    o.quiet = true;
    o.store_path = ":memory:";
    o.seed = 1;
    o.autoplay = true;
    return o;
}

void BM_HeadlessLevel1Bot(benchmark::State& state) {
    app::RunOptions plain = bot_run();
    app::RunOptions traced = bot_run();
    traced.trace = "/dev/null";
    double game = 0.0;
    double wall = 0.0;
    double traced_wall = 0.0;
    for (auto _ : state) {
        const Played p = play(plain);
        game += p.game_seconds;
        wall += p.wall_seconds;
        traced_wall += play(traced).wall_seconds;
        state.SetIterationTime(p.wall_seconds);
    }
    state.counters["x_real_time"] = game / wall;
    state.counters["trace_slowdown"] = traced_wall / wall;
}
BENCHMARK(BM_HeadlessLevel1Bot)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HeadlessEndlessBot(benchmark::State& state) {
    app::RunOptions o = bot_run("4");
    o.seconds = 300.0;
    double game = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const Played p = play(o);
        game += p.game_seconds;
        wall += p.wall_seconds;
        state.SetIterationTime(p.wall_seconds);
    }
    state.counters["x_real_time"] = game / wall;
}
BENCHMARK(BM_HeadlessEndlessBot)->UseManualTime()->Unit(benchmark::kMillisecond);

// What every run pays before its first frame: the content read and checked, the first scene
// built (the title, or level 1 with its nav mesh), the world torn down. No game time passes.
void BM_HeadlessStartup(benchmark::State& state) {
    app::RunOptions o = bot_run(std::to_string(state.range(0)));
    o.autoplay = false;
    o.frames = 0;
    for (auto _ : state)
        state.SetIterationTime(play(o).wall_seconds);
}
BENCHMARK(BM_HeadlessStartup)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
