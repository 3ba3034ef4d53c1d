#include "app/RunEnd.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// Frames of an empty world until the run's end says stop, at 60 frames a second: how many ran.
long long frames_until_end(const app::RunOptions& o, bool until_closed, World& world, long long most) {
    const app::RunEnd end(o, nullptr, until_closed);
    long long count = 0;
    while (count < most && !end.reached(world, count)) {
        world.step();
        ++count;
    }
    return count;
}

// The one rule both loops ask before each frame: the window's runs end where the headless ones
// do, and only a window without --frames or --seconds runs on until it is closed.
TEST(RunEnd, BothLoopsEndAtTheSameFrame) {
    const struct {
        const char* name;
        std::optional<double> seconds;
        std::optional<long long> frames;
        bool until_closed;
        long long ran;
    } cases[] = {
        {"headless, the default ten seconds", {}, {}, false, 601},
        {"headless --seconds 0.5", 0.5, {}, false, 31},
        {"window --seconds 0.5", 0.5, {}, true, 31},
        {"--seconds 0 still runs the first frame", 0.0, {}, false, 1},
        {"--frames 7", {}, 7, false, 7},
        {"window --frames 7", {}, 7, true, 7},
        {"--frames 0 runs none", {}, 0, true, 0},
        {"a window without either, until closed", {}, {}, true, 5000},
    };
    for (const auto& c : cases) {
        World world(test::quiet_config());
        app::RunOptions o;
        o.seconds = c.seconds;
        o.frames = c.frames;
        EXPECT_EQ(frames_until_end(o, c.until_closed, world, 5000), c.ran) << c.name;
    }
}

// A game whose time stands for good (scale 0) cannot hold a timed run: ten times its time plus a
// minute of real frames, and the stop is a warning, the same in the window as headless.
TEST(RunEnd, AGameThatStandsStillStopsAfterTheGuardWithAWarning) {
    for (const bool window : {false, true}) {
        World world(test::quiet_config());
        world.clock().set_time_scale(0.0);
        app::RunOptions o;
        o.seconds = 0.5;
        EXPECT_EQ(frames_until_end(o, window, world, 10'000), 65 * 60 + 1)
            << (window ? "window" : "headless");
        ASSERT_FALSE(world.log().warnings().empty());
        EXPECT_NE(
            world.log().warnings().back().find("run: game time stood at 0.000 s of 0.5 s; stopped after"),
            std::string::npos)
            << world.log().warnings().back();
    }
}

}  // namespace
}  // namespace vezu
