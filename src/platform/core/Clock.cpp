/*
 * Moves simulated time forward frame by frame and drops the fixed steps that lag behind it.
 */
#include "platform/core/Clock.hpp"

#include <cmath>

namespace vezu {

void Clock::set_time_scale(double scale) {
    if (scale < 0.0) scale = 0.0;
    // Banks the time so far, so the new scale counts only from the next frame.
    time_at_scale_ = time_;
    frames_since_scale_ = 0;
    scale_ = scale;
    if (scale_hook_) scale_hook_(scale);
}

void Clock::advance_frame() {
    ++frame_;
    ++frames_since_scale_;
    time_ = time_at_scale_ + static_cast<double>(frames_since_scale_) * frame_duration_ * scale_;
    real_time_ = static_cast<double>(frame_) * frame_duration_;
}

long long Clock::drop_due_fixed_steps() {
    if (!fixed_step_due()) return 0;
    // At time 0.05 with fixed_time_ 0 this is 2 + 1 = 3, leaving 0.06 next.
    const auto due = static_cast<long long>(std::floor((time_ + kEpsilon - fixed_time_) / kFixedStep)) + 1;
    fixed_time_ += static_cast<double>(due) * kFixedStep;
    return due;
}

}  // namespace vezu
