#pragma once

#include <optional>

namespace vezu {

// How many game frames each display frame runs, so that game time keeps to real time on a device
// that cannot draw every frame: a display that shows 30 pictures a second runs two 1/fps frames
// before each. Real time only decides how many frames run, never what a frame does: each is still
// 1/fps of game time, so the trace is the same at any pace. Behind by more than
// kMaxFramesPerPicture frames (a stall, or frames that take longer than their time to step), it
// runs that many and drops the rest: the game slows down rather than racing to catch up.
class FramePacer {
public:
    static constexpr int kMaxFramesPerPicture = 8;

    explicit FramePacer(double fps) : fps_(fps) {}

    // Seconds on the steady clock, for `now` below.
    static double now();

    // The game frames due at `now` (seconds on a steady clock) since the last display frame, at
    // `pace` times real time. The first display frame runs one.
    int frames_due(double now, double pace);
    // Paused: real time passes and no frame falls due.
    void hold(double now) { last_ = now; }
    // The frames' worth of real time dropped beyond the bound so far: how far the game slowed.
    double dropped() const { return dropped_; }

private:
    double fps_;
    // Frames due and not run yet; a display frame a little early still runs its frame.
    double owed_ = 1.0;
    std::optional<double> last_;
    double dropped_ = 0.0;
};

}  // namespace vezu
