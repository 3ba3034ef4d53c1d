#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "app/GameRegistry.hpp"
#include "platform/World.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Vezu: a 3D action brawler. Without a window it runs headless."};
    bool headless = false;
    double seconds = 5.0;
    long long frames = -1;
    double fps = 60.0;
    unsigned seed = 1;
    std::string store_path = vezu::SettingsStore::default_path();
    std::string trace_path;
    int scene = 0;
    app.add_flag("--headless", headless, "run without a window");
    app.add_option("--seconds", seconds, "how long to run, in game time");
    app.add_option("--frames", frames, "how many frames to run");
    app.add_option("--fps", fps, "frames per second of the simulated clock")->check(CLI::PositiveNumber);
    app.add_option("--seed", seed, "random seed");
    app.add_option("--store", store_path, "settings store: a file path or :memory:");
    app.add_option("--trace", trace_path, "events as JSON lines to FILE, or - for standard output");
    app.add_option("--scene", scene, "first scene");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "vezu: %s\n", e.what());
        return 2;
    }

    vezu::WorldConfig config;
    config.fps = fps;
    config.seed = seed;
    config.store_path = store_path;
    vezu::World world(config);
    if (!trace_path.empty() && !world.trace().open(trace_path)) {
        std::fprintf(stderr, "vezu: cannot write the trace to %s\n", trace_path.c_str());
        return 2;
    }
    vezu::app::register_game(world);
    if (!world.start_scene(scene)) {
        std::fprintf(stderr, "vezu: no scene %d\n", scene);
        return 2;
    }
    if (frames >= 0)
        world.run_frames(frames);
    else
        world.run_until(seconds);
    std::printf("vezu: ran %lld frames, %.2f s of game time\n", world.clock().frame() + 1,
                world.clock().time());
    return 0;
}
