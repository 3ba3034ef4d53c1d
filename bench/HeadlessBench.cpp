// The headless game as the runner plays it, in process: the bot from the title to the end of
// level 1, and the bot in the endless level for 300 s of game time. Both report `x_real_time`,
// game seconds per wall second; level 1 also `x_cpu_time`, game seconds per second of the
// process's CPU time (every thread: the nav mesh builds on workers), with its nav mesh from a
// cache folder of the benchmark's own as a player's second run has it. Both play again with the
// trace written to a file and report `trace_slowdown`, traced wall / untraced wall.
// BM_HeadlessStartup is the share of a run that no frame pays for; BM_LevelLoad the CPU time a
// level's load adds to it, its nav mesh built (0) or from the cache (1).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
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
    double cpu_seconds = 0.0;
};

double process_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A folder of the benchmark's own for nav meshes, gone at exit.
class CacheFolder {
public:
    CacheFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vezu-bench-nav-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;
    ~CacheFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

Played play(const app::RunOptions& options) {
    app::RunSummary summary;
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    {
        SilencedStdout silenced;
        status = app::run(options, &summary);
    }
    const double cpu = process_cpu_seconds() - cpu_start;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (status != 0) {
        std::fprintf(stderr, "HeadlessBench: the run ended with status %d\n", status);
        std::abort();
    }
    return {summary.game_time, wall.count(), cpu};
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
    const CacheFolder cache;
    app::RunOptions plain = bot_run();
    plain.nav_cache = cache.path();
    app::RunOptions traced = plain;
    // A real file: the runner refuses a device as an output.
    traced.trace = cache.path() + "/level1.jsonl";
    play(plain);  // fills the cache
    double game = 0.0;
    double wall = 0.0;
    double cpu = 0.0;
    double traced_wall = 0.0;
    for (auto _ : state) {
        const Played p = play(plain);
        game += p.game_seconds;
        wall += p.wall_seconds;
        cpu += p.cpu_seconds;
        traced_wall += play(traced).wall_seconds;
        state.SetIterationTime(p.wall_seconds);
    }
    state.counters["x_real_time"] = game / wall;
    state.counters["x_cpu_time"] = game / cpu;
    state.counters["trace_slowdown"] = traced_wall / wall;
}
BENCHMARK(BM_HeadlessLevel1Bot)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HeadlessEndlessBot(benchmark::State& state) {
    const CacheFolder folder;
    app::RunOptions o = bot_run("4");
    o.seconds = 300.0;
    app::RunOptions traced = o;
    traced.trace = folder.path() + "/endless.jsonl";
    double game = 0.0;
    double wall = 0.0;
    double traced_wall = 0.0;
    for (auto _ : state) {
        const Played p = play(o);
        game += p.game_seconds;
        wall += p.wall_seconds;
        traced_wall += play(traced).wall_seconds;
        state.SetIterationTime(p.wall_seconds);
    }
    state.counters["x_real_time"] = game / wall;
    state.counters["trace_slowdown"] = traced_wall / wall;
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

// What loading level 1 adds to a run that builds only the title: process CPU time of the two
// startups, taken in the same iterations. Arg 1 takes the nav mesh from a warm cache.
void BM_LevelLoad(benchmark::State& state) {
    const CacheFolder cache;
    app::RunOptions title = bot_run("0");
    title.autoplay = false;
    title.frames = 0;
    app::RunOptions level = title;
    level.scene = "1";
    if (state.range(0) == 1) {
        level.nav_cache = cache.path();
        play(level);
    }
    double extra = 0.0;
    for (auto _ : state) {
        const Played l = play(level);
        const Played t = play(title);
        extra += l.cpu_seconds - t.cpu_seconds;
        state.SetIterationTime(l.wall_seconds);
    }
    state.counters["load_cpu_ms"] = 1e3 * extra / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LevelLoad)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
