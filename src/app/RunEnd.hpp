#pragma once

#include "app/Runner.hpp"

namespace vezu {
class World;
}

namespace vezu::app {

class Autoplay;

// When a run ends, asked before each frame by the headless loop and the window's alike, so that
// both run the same frames and write the same trace. --frames ends after that many frames;
// --seconds (a headless run's default) before the frame that would pass that much game time; the
// bot's goal once the bot is done. A game that stands still for good (time scale 0) cannot hold
// a timed run forever: ten times its time plus a minute of real frames, and it stops with a
// warning. A window without any of them runs until it is closed.
class RunEnd {
public:
    RunEnd(const RunOptions& options, const Autoplay* bot, bool until_closed);

    // Whether the run plays to the bot's goal rather than for a time or a count of frames.
    bool to_goal() const { return to_goal_; }
    // Whether the run has ended before its next frame, `count` frames having run.
    bool reached(World& world, long long count) const;

private:
    const Autoplay* bot_ = nullptr;
    bool to_goal_ = false;
    bool endless_ = false;
    std::optional<long long> frames_;
    double seconds_ = kDefaultRunSeconds;
    double real_limit_ = 0.0;
};

}  // namespace vezu::app
