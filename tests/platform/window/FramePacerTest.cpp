#include "platform/window/FramePacer.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace vezu {
namespace {

// A display that shows a picture every `interval` seconds (with every third one late by
// `jitter` seconds) for `seconds`, at 60 game frames a second: the frames each picture ran.
std::vector<int> frames_per_picture(double interval, double jitter, double seconds, double pace = 1.0) {
    FramePacer pacer(60.0);
    std::vector<int> frames;
    for (int k = 0; k * interval <= seconds; ++k)
        frames.push_back(pacer.frames_due(100.0 + k * interval + (k % 3 == 1 ? jitter : 0.0), pace));
    return frames;
}

int sum(const std::vector<int>& v) {
    int s = 0;
    for (int n : v)
        s += n;
    return s;
}

// Game time keeps to real time whatever the display manages, down to the bound.
TEST(FramePacer, GameTimeKeepsToRealTimeAtAnyDisplayRateTheBoundAllows) {
    const struct {
        const char* name;
        double interval, jitter;
        int fewest, most;  // frames a picture runs
    } cases[] = {
        {"a display at the game's rate", 1.0 / 60, 0.0, 1, 1},
        {"a display at the game's rate, waking late by a fifth of a frame", 1.0 / 60, 0.2 / 60, 1, 1},
        {"a display at 30 pictures a second", 1.0 / 30, 0.0, 2, 2},
        {"a display at 20 pictures a second", 1.0 / 20, 0.0, 3, 3},
        {"a display at 144 pictures a second", 1.0 / 144, 0.0, 0, 1},
        {"a display at 7.5 pictures a second, the bound", 1.0 / 7.5, 0.0, 1,
         FramePacer::kMaxFramesPerPicture},
    };
    for (const auto& c : cases) {
        const std::vector<int> frames = frames_per_picture(c.interval, c.jitter, 10.0);
        // Ten seconds of pictures ran ten seconds of frames (the first picture's one on top).
        const double shown = (static_cast<int>(10.0 / c.interval + 1e-9)) * c.interval;
        EXPECT_NEAR(sum(frames), 1 + shown * 60.0, 1.5) << c.name;
        for (std::size_t k = 1; k < frames.size(); ++k) {
            EXPECT_GE(frames[k], c.fewest) << c.name << ", picture " << k;
            EXPECT_LE(frames[k], c.most) << c.name << ", picture " << k;
        }
    }
}

TEST(FramePacer, BeyondTheBoundAStallIsDroppedAndAPauseOwesNothing) {
    FramePacer pacer(60.0);
    EXPECT_EQ(pacer.frames_due(10.0, 1.0), 1) << "the first picture runs one frame";
    // A two-second stall: the bound's frames, then on at one a picture, not a burst of 120.
    EXPECT_EQ(pacer.frames_due(12.0, 1.0), FramePacer::kMaxFramesPerPicture);
    EXPECT_EQ(pacer.frames_due(12.0 + 1.0 / 60, 1.0), 1);
    EXPECT_NEAR(pacer.dropped(), 120.0 - FramePacer::kMaxFramesPerPicture, 1e-6);
    // Paused for five seconds of pictures: none of that time is owed on resuming.
    for (int k = 1; k <= 300; ++k)
        pacer.hold(12.0 + (1 + k) / 60.0);
    EXPECT_EQ(pacer.frames_due(12.0 + 302 / 60.0, 1.0), 1);
}

TEST(FramePacer, ThePaceScalesTheFramesAPictureRuns) {
    EXPECT_EQ(sum(frames_per_picture(1.0 / 60, 0.0, 10.0, 0.5)), 1 + 300);
    EXPECT_EQ(sum(frames_per_picture(1.0 / 60, 0.0, 10.0, 2.0)), 1 + 1200);
    const std::vector<int> quarter = frames_per_picture(1.0 / 60, 0.0, 1.0, 0.25);
    for (std::size_t k = 1; k < quarter.size(); ++k)
        EXPECT_LE(quarter[k], 1) << "a slow pace spreads its frames, one a picture at most";
}

}  // namespace
}  // namespace vezu
