#pragma once

#include <functional>

namespace vezu {

// The simulated clock. Headless, every frame lasts exactly 1/fps, so runs repeat exactly.
// Game time is computed from the frame count since the last scale change rather than summed,
// so frame n at scale 1 reads n frame durations without drift.
class Clock {
public:
    static constexpr double kFixedStep = 0.02;
    // Times closer than this count as equal: a 3 s wait started at 0 resumes at frame 180.
    static constexpr double kEpsilon = 1e-7;
    // The most fixed steps one frame runs: two seconds of game time, which covers the slowest
    // frame rate at scale 1. Beyond it the backlog is dropped, so no frame rate or time scale can
    // make one frame unbounded.
    static constexpr int kMaxFixedStepsPerFrame = 100;

    explicit Clock(double frame_duration = 1.0 / 60.0) : frame_duration_(frame_duration) {}

    long long frame() const { return frame_; }
    double time() const { return time_; }
    double real_time() const { return real_time_; }
    double fixed_time() const { return fixed_time_; }
    // Duration of the current frame in game time (scaled) and real time.
    double delta_time() const { return frame_duration_ * scale_; }
    double unscaled_delta_time() const { return frame_duration_; }
    double fixed_delta_time() const { return kFixedStep; }
    double frame_duration() const { return frame_duration_; }
    double time_scale() const { return scale_; }

    void set_time_scale(double scale);
    // Called on every set, also when the value does not change (the trace records each call).
    void set_time_scale_hook(std::function<void(double)> hook) { scale_hook_ = std::move(hook); }

    // Moves to the next frame: game time by one frame duration times the scale, real time by one
    // frame duration.
    void advance_frame();
    // The fixed steps due in this frame: one per 0.02 s of game time reached.
    bool fixed_step_due() const { return fixed_time_ <= time_ + kEpsilon; }
    void advance_fixed_step() { fixed_time_ += kFixedStep; }
    // Drops the fixed steps still due in this frame: the next one comes after the current time.
    // Returns how many were dropped.
    long long drop_due_fixed_steps();

private:
    double frame_duration_;
    double scale_ = 1.0;
    long long frame_ = 0;
    long long frames_since_scale_ = 0;
    double time_at_scale_ = 0.0;
    double time_ = 0.0;
    double real_time_ = 0.0;
    double fixed_time_ = 0.0;
    std::function<void(double)> scale_hook_;
};

}  // namespace vezu
