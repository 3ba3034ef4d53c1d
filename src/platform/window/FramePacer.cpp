#include "platform/window/FramePacer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vezu {

namespace {

// A display frame this early (in frames) still runs its frame, so that the jitter of a paced
// loop's wake-ups never makes one display frame run none and the next two.
constexpr double kEarly = 0.25;

}  // namespace

double FramePacer::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int FramePacer::frames_due(double now, double pace) {
    if (last_) owed_ += std::max(0.0, now - *last_) * fps_ * pace;
    last_ = now;
    const int due = static_cast<int>(std::floor(owed_ + kEarly));
    const int frames = std::clamp(due, 0, kMaxFramesPerPicture);
    owed_ -= frames;
    // What is owed beyond the bound is dropped: the game slows down from here.
    if (due > kMaxFramesPerPicture) {
        dropped_ += owed_;
        owed_ = 0.0;
    }
    return frames;
}

}  // namespace vezu
