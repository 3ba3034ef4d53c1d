// Reading content that is large only in count: a script of 200,000 steps and a scene of 100,000
// objects, checked, built into the scratch world and torn down as load() does. Each should grow
// linearly with the count; compare the two sizes of each to see that it does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Script.hpp"
#include "platform/content/Content.hpp"
#include "platform/scene/World.hpp"

namespace {

using namespace vezu;
namespace fs = std::filesystem;

WorldConfig quiet() {
    WorldConfig c;
    c.echo_log = false;
    return c;
}

// mkdtemp writes the chosen name over the six X's in place, so it needs the string's own writable
// buffer, and it creates the folder too. The caller removes it.
fs::path temp_folder() {
    std::string pattern = (fs::temp_directory_path() / "vezu-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// A stream does not create missing folders, so the parent is made first. The temporary stream
// closes at the end of its statement, so a reader can open the file at once.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string script_text(long long steps) {
    std::string text = "{\"steps\": [\n";
    // Steps are a sixtieth of a second apart: step 90 is written as "at": 1.500000.
    for (long long k = 0; k < steps; ++k)
        text += (k == 0 ? "" : ",\n") + std::string("{\"at\": ") + std::to_string(k / 60.0) +
                ", \"click\": \"UI/Panels/Title/btn_Play\", \"count\": 1}";
    return text + "\n]}\n";
}

std::string scene_text(long long objects) {
    std::string text = "{\"number\": 7, \"name\": \"crowd\", \"objects\": [\n";
    // Rows of 100 along x: object 250 is Crate250 at [50, 0, 2].
    for (long long k = 0; k < objects; ++k)
        text += (k == 0 ? "" : ",\n") + std::string("{\"name\": \"Crate") + std::to_string(k) +
                "\", \"tag\": \"Respawn\", \"position\": [" + std::to_string(k % 100) + ", 0, " +
                std::to_string(k / 100) + "]}";
    return text + "\n]}\n";
}

void BM_ReadScript(benchmark::State& state) {
    const fs::path dir = temp_folder();
    const fs::path file = dir / "long.json";
    // Written once, before the loop, so that only reading and parsing are timed.
    write(file, script_text(state.range(0)));
    ComponentRegistry registry;
    for (auto _ : state) {
        app::Script script = app::load_script(file.string(), registry);
        benchmark::DoNotOptimize(script.steps.data());
    }
    // The invariant rate multiplies the count by the iterations and divides by the time; kInvert
    // turns that into seconds per step. 200,000 steps in 100 ms give 5e-7, which the console
    // prints as 500n.
    state.counters["per_step_ns"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    fs::remove_all(dir);
}
BENCHMARK(BM_ReadScript)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_CheckLargeScene(benchmark::State& state) {
    const fs::path dir = temp_folder();
    write(dir / "physics/layers.json", R"({"layers": ["Default"], "touch": [["Default", "Default"]]})");
    write(dir / "audio/cues.json", R"({"cues": {}})");
    World world(quiet());
    ContentLibrary library(world, dir.string());
    library.load();
    // The scene text stays in memory and is handed over directly; building it is not timed.
    const std::string text = scene_text(state.range(0));
    for (auto _ : state)
        library.check_scene_text("scenes/crowd.json", text);
    state.counters["per_object_ns"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    fs::remove_all(dir);
}
// With linear growth per_object_ns stays about level between the two sizes.
BENCHMARK(BM_CheckLargeScene)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
