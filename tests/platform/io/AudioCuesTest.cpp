/*
 * Plays, stops and queries sound cues against a clock stepped by hand, with no sound device
 * involved. A fixture joins the clock, trace, log and a small cue table to the player. Scripted
 * timelines check when a cue counts as playing; the other tests check the trace events, the record
 * of calls, cues anchored to objects, the dropping of ended instances and changes of the table.
 * Cue lengths and fades follow real time, so the game's time scale must not affect them.
 */
#include "platform/io/AudioCues.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Clock.hpp"
#include "platform/core/DevLog.hpp"
#include "platform/core/Trace.hpp"

namespace vezu {
namespace {

// Not itself a gtest fixture, so that the parameterised and the plain test classes can both
// inherit it beside their own gtest base.
class AudioCuesFixture {
public:
    AudioCuesFixture() {
        log.set_echo(false);
        trace.set_clock(&clock);
        trace.capture(true);
        CueTable table;
        // Each entry gives a length in seconds and whether the cue loops.
        table.add("sfx_doorswing", {1.0, false});
        table.add("sfx_swing_light", {0.5, false});
        table.add("aud_soundtrack", {120.0, true});
        table.add("aud_amb_rain", {30.0, true});
        audio.set_table(std::move(table));
    }

    // Runs frames until real time reaches `seconds` (never backwards).
    void advance_to(double seconds) {
        // The small tolerance keeps summed frame times that land a hair under the target from
        // costing one more frame. A target already reached runs no frame at all, and a game time
        // scale of 0 cannot hang the loop because it watches real time.
        while (clock.real_time() < seconds - Clock::kEpsilon)
            clock.advance_frame();
    }

    // The trace captures all kinds of event here, so the cue events are picked out, in the order
    // they were emitted.
    std::vector<TraceFields> cue_events() const {
        std::vector<TraceFields> out;
        for (const auto& line : trace.captured())
            if (line["ev"] == "cue") out.push_back(line);
        return out;
    }

    Clock clock;
    Trace trace;
    DevLog log;
    // Built from the three members above, so it stays declared last: it is constructed after them
    // and destroyed before them.
    AudioCues audio{clock, trace, log};
};

// A scripted run: each step happens once real time reaches `at`.
struct Step {
    // The first four act on the player or the clock; Playing and Silent only check.
    enum Kind { Play, Stop, StopAll, Scale, Playing, Silent };
    double at;
    Kind kind;
    const char* cue = "";
    double value = 0.0;  // fade for stops, the scale for Scale
};

struct TimelineCase {
    // Becomes part of the gtest test name, so it has to be unique and made of letters and digits.
    const char* name;
    std::vector<Step> steps;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes. It must stay in the same namespace as TimelineCase.
void PrintTo(const TimelineCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioCuesTimeline : public ::testing::TestWithParam<TimelineCase>, public AudioCuesFixture {};

// Steps run in the order listed and time never goes back, so their times must not decrease. Steps
// with equal times happen within the same frame.
TEST_P(AudioCuesTimeline, IsPlayingFollowsRealTime) {
    for (const Step& step : GetParam().steps) {
        advance_to(step.at);
        // Adds the time and cue to a failure, which would otherwise point to the same line for
        // each step.
        SCOPED_TRACE(testing::Message() << "at " << step.at << " cue " << step.cue);
        switch (step.kind) {
            case Step::Play:
                audio.play(step.cue);
                break;
            case Step::Stop:
                audio.stop(step.cue, step.value);
                break;
            case Step::StopAll:
                audio.stop_all(step.value);
                break;
            case Step::Scale:
                clock.set_time_scale(step.value);
                break;
            case Step::Playing:
                EXPECT_TRUE(audio.is_playing(step.cue));
                break;
            case Step::Silent:
                EXPECT_FALSE(audio.is_playing(step.cue));
                break;
        }
    }
}

const char* const kDoor = "sfx_doorswing";     // one-shot, 1 s
const char* const kSwing = "sfx_swing_light";  // one-shot, 0.5 s
const char* const kMusic = "aud_soundtrack";   // loop
const char* const kRain = "aud_amb_rain";      // loop

// An end time is exclusive: a 1 s cue plays at 59/60 s and is silent at 1 s. A stop at 1 s with a
// 0.5 s fade ends at 1.5 s, hence the checks at 1.4 and 1.6. The earliest end wins: a second stop
// at 1.2 s with a 5 s fade would reach 6.2 s and changes nothing, and a 2 s fade begun at 0.5 s in
// a 1 s cue still ends at 1 s. Two plays at 0 and 0.5 s end separately, so the cue falls silent at
// 1.5 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioCuesTimeline,
    ::testing::Values(
        TimelineCase{"NothingPlaysBeforeItIsPlayed",
                     {{0.0, Step::Silent, kDoor}, {0.0, Step::Silent, kMusic}}},
        TimelineCase{"OneShotPlaysForItsLength",
                     {{0.0, Step::Play, kDoor},
                      {0.0, Step::Playing, kDoor},
                      {59.0 / 60.0, Step::Playing, kDoor},
                      {1.0, Step::Silent, kDoor}}},
        TimelineCase{"OneShotCountsFromItsCall",
                     {{2.0, Step::Play, kSwing}, {2.4, Step::Playing, kSwing}, {2.5, Step::Silent, kSwing}}},
        TimelineCase{"LoopPlaysUntilStopped",
                     {{0.0, Step::Play, kMusic},
                      {300.0, Step::Playing, kMusic},
                      {300.0, Step::Stop, kMusic, 0.0},
                      {300.0, Step::Silent, kMusic}}},
        TimelineCase{"StopFadesOutOverItsLength",
                     {{0.0, Step::Play, kMusic},
                      {1.0, Step::Stop, kMusic, 0.5},
                      {1.4, Step::Playing, kMusic},
                      {1.6, Step::Silent, kMusic}}},
        TimelineCase{"FadeLongerThanTheRestEndsWithTheCue",
                     {{0.0, Step::Play, kDoor}, {0.5, Step::Stop, kDoor, 2.0}, {1.0, Step::Silent, kDoor}}},
        TimelineCase{"SlowerSecondStopDoesNotLengthenTheFade",
                     {{0.0, Step::Play, kMusic},
                      {1.0, Step::Stop, kMusic, 0.5},
                      {1.2, Step::Stop, kMusic, 5.0},
                      {1.6, Step::Silent, kMusic}}},
        TimelineCase{
            "NegativeFadeStopsAtOnce",
            {{0.0, Step::Play, kMusic}, {1.0, Step::Stop, kMusic, -1.0}, {1.0, Step::Silent, kMusic}}},
        TimelineCase{"StopLeavesOtherCuesPlaying",
                     {{0.0, Step::Play, kMusic},
                      {0.0, Step::Play, kRain},
                      {1.0, Step::Stop, kRain, 0.0},
                      {1.0, Step::Silent, kRain},
                      {1.0, Step::Playing, kMusic}}},
        TimelineCase{"StopAllAtOnce",
                     {{0.0, Step::Play, kMusic},
                      {0.0, Step::Play, kDoor},
                      {0.5, Step::StopAll},
                      {0.5, Step::Silent, kMusic},
                      {0.5, Step::Silent, kDoor}}},
        TimelineCase{"StopAllFadesEveryCue",
                     {{0.0, Step::Play, kMusic},
                      {0.0, Step::Play, kRain},
                      {1.0, Step::StopAll, "", 0.5},
                      {1.4, Step::Playing, kMusic},
                      {1.4, Step::Playing, kRain},
                      {1.6, Step::Silent, kMusic},
                      {1.6, Step::Silent, kRain}}},
        TimelineCase{"PlayAfterStopStartsAgain",
                     {{0.0, Step::Play, kMusic},
                      {1.0, Step::Stop, kMusic, 0.0},
                      {2.0, Step::Play, kMusic},
                      {3.0, Step::Playing, kMusic}}},
        TimelineCase{"TwoInstancesOverlap",
                     {{0.0, Step::Play, kDoor},
                      {0.5, Step::Play, kDoor},
                      {1.2, Step::Playing, kDoor},
                      {1.5, Step::Silent, kDoor}}},
        TimelineCase{"StopEndsEveryInstance",
                     {{0.0, Step::Play, kMusic},
                      {0.5, Step::Play, kMusic},
                      {1.0, Step::Stop, kMusic, 0.0},
                      {1.0, Step::Silent, kMusic}}},
        TimelineCase{"PausedGameTimeDoesNotHoldASound",
                     {{0.0, Step::Scale, "", 0.0}, {0.0, Step::Play, kDoor}, {1.0, Step::Silent, kDoor}}},
        TimelineCase{"SlowGameTimeDoesNotStretchAFade",
                     {{0.0, Step::Scale, "", 0.25},
                      {0.0, Step::Play, kMusic},
                      {1.0, Step::Stop, kMusic, 0.5},
                      {1.6, Step::Silent, kMusic}}}),
    [](const testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

class AudioCuesTest : public ::testing::Test, public AudioCuesFixture {};

TEST_F(AudioCuesTest, PlayerAlwaysExists) {
    EXPECT_TRUE(audio.exists());
}

TEST_F(AudioCuesTest, EveryCallIsTracedWithItsFields) {
    // Half speed separates the two times: after 30 frames real time is 0.5 s, while the trace's
    // game time is 0.25 s.
    clock.set_time_scale(0.5);
    audio.play("sfx_doorswing");
    advance_to(0.5);
    // An anchor holds the object's path, a check that it is still alive and a function giving its
    // position. Only the path shows up in the trace, as "obj".
    audio.play_at("sfx_swing_light",
                  {"Level/Enemy/Body", [] { return true; }, [] { return glm::vec3(1.0f); }});
    audio.stop("aud_soundtrack", 0.5);
    advance_to(1.0);
    audio.stop_all(2.0);

    std::vector<TraceFields> events = cue_events();
    std::vector<TraceFields> expected = {
        {{"f", 0}, {"t", 0.0}, {"ev", "cue"}, {"op", "play"}, {"cue", "sfx_doorswing"}, {"fade", 0.0}},
        {{"f", 30},
         {"t", 0.25},
         {"ev", "cue"},
         {"op", "play"},
         {"cue", "sfx_swing_light"},
         {"fade", 0.0},
         {"obj", "Level/Enemy/Body"}},
        {{"f", 30}, {"t", 0.25}, {"ev", "cue"}, {"op", "stop"}, {"cue", "aud_soundtrack"}, {"fade", 0.5}},
        {{"f", 60}, {"t", 0.5}, {"ev", "cue"}, {"op", "stop_all"}, {"cue", ""}, {"fade", 2.0}},
    };
    // Stops the test on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n)
        EXPECT_EQ(events[n], expected[n]) << "event " << n;

    // The recorded calls carry real time, not the slowed game time.
    const auto& calls = audio.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].op, "play");
    EXPECT_EQ(calls[1].obj, "Level/Enemy/Body");
    EXPECT_NEAR(calls[1].at, 0.5, 1e-9);
    EXPECT_EQ(calls[3].op, "stop_all");
    EXPECT_EQ(calls[3].cue, "");
    EXPECT_DOUBLE_EQ(calls[3].fade, 2.0);
    EXPECT_NEAR(calls[3].at, 1.0, 1e-9);
}

// Hours of play make tens of thousands of calls; the record for tests stays a few thousand.
TEST_F(AudioCuesTest, TheRecordOfCallsStaysBoundedAndKeepsTheNewest) {
    // Only the last call names a different cue, so finding it at the back proves that the newest
    // entries are the ones kept.
    for (int n = 0; n < 20000; ++n)
        audio.stop(n == 19999 ? "aud_soundtrack" : "sfx_swing_light", 0.0);
    EXPECT_LE(audio.calls().size(), 4096u);
    // The lower bound leaves room for dropping old entries in blocks, but not for emptying the
    // record.
    EXPECT_GE(audio.calls().size(), 2048u);
    EXPECT_EQ(audio.calls().back().cue, "aud_soundtrack");
}

TEST_F(AudioCuesTest, StoppingACueThatDoesNotPlayIsStillRecorded) {
    audio.stop("aud_soundtrack", 1.0);
    ASSERT_EQ(audio.calls().size(), 1u);
    EXPECT_EQ(audio.calls()[0].op, "stop");
    EXPECT_EQ(audio.calls()[0].cue, "aud_soundtrack");
    EXPECT_EQ(cue_events().size(), 1u);
    // The cue is in the table, so stopping it while it is silent earns no warning.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(AudioCuesTest, UnknownCueIsLoggedRecordedAndSilent) {
    audio.play("sfx_nope");
    audio.play_at("sfx_nope_at", {"Level/Enemy", nullptr, nullptr});
    audio.stop("sfx_nope_stop", 1.0);

    EXPECT_TRUE(log.contains("unknown audio cue \"sfx_nope\""));
    EXPECT_TRUE(log.contains("unknown audio cue \"sfx_nope_at\""));
    EXPECT_TRUE(log.contains("unknown audio cue \"sfx_nope_stop\""));
    EXPECT_FALSE(audio.is_playing("sfx_nope"));
    EXPECT_FALSE(audio.is_playing("sfx_nope_at"));
    // An unknown cue creates no instance, though its call is still recorded and traced.
    EXPECT_EQ(audio.instance_count(), 0u);
    EXPECT_EQ(audio.calls().size(), 3u);
    ASSERT_EQ(cue_events().size(), 3u);
    EXPECT_EQ(cue_events()[1]["obj"], "Level/Enemy");
}

TEST_F(AudioCuesTest, AttachedCueEndsWithItsObject) {
    bool alive = true;
    audio.play_at("aud_amb_rain", {"Level/Roof", [&] { return alive; }, [] { return glm::vec3(0.0f); }});
    advance_to(1.0);
    EXPECT_TRUE(audio.is_playing("aud_amb_rain"));

    alive = false;
    // No frame has passed since the flag changed: the alive check is asked at the time of the
    // query.
    EXPECT_FALSE(audio.is_playing("aud_amb_rain"));
    // The next call drops the instance, so its anchor is never asked again.
    audio.play("sfx_doorswing");
    // Only the door is left; the rain instance has been dropped.
    EXPECT_EQ(audio.instance_count(), 1u);
}

TEST_F(AudioCuesTest, CueAttachedToAGoneObjectIsNotPlayed) {
    audio.play_at("sfx_swing_light", {"Level/Enemy/Body", [] { return false; }, nullptr});
    EXPECT_FALSE(audio.is_playing("sfx_swing_light"));
    EXPECT_TRUE(log.contains("Level/Enemy/Body"));
    // The call counts as made although nothing was played.
    EXPECT_EQ(audio.calls().size(), 1u);
}

TEST_F(AudioCuesTest, AnchorWithoutAliveCheckKeepsPlaying) {
    // A missing alive check counts as alive, and the cue loops, so only a stop would end it.
    audio.play_at("aud_amb_rain", {"Level/Roof", nullptr, nullptr});
    advance_to(10.0);
    EXPECT_TRUE(audio.is_playing("aud_amb_rain"));
}

TEST_F(AudioCuesTest, EndedInstancesArePruned) {
    // Footsteps for a long walk: a 0.5 s one-shot every 0.1 s keeps only those still sounding.
    for (int n = 0; n < 3000; ++n) {
        advance_to(n * 0.1);
        audio.play("sfx_swing_light");
        // At most the plays begun 0, 0.1, 0.2, 0.3 and 0.4 s ago still sound; the one from 0.5 s
        // ago has just ended.
        EXPECT_LE(audio.instance_count(), 5u) << "after play " << n;
    }
    advance_to(3000 * 0.1 + 1.0);
    // Ended instances are dropped when a call is made, so a stop for a cue that is not playing is
    // enough to clear the last ones, which ended by about 300.4 s.
    audio.stop("aud_soundtrack", 0.0);
    EXPECT_EQ(audio.instance_count(), 0u);
}

TEST_F(AudioCuesTest, TableChangeKeepsPlayingInstances) {
    audio.play("aud_soundtrack");
    // The running loop has to go on without its table entry; only later plays look in the new,
    // empty table.
    audio.set_table(CueTable{});
    EXPECT_TRUE(audio.is_playing("aud_soundtrack"));
    audio.play("sfx_doorswing");
    EXPECT_TRUE(log.contains("unknown audio cue \"sfx_doorswing\""));
}

TEST(CueTableTest, FindsAddsAndLists) {
    CueTable table;
    EXPECT_EQ(table.find("sfx_doorswing"), nullptr);
    table.add("sfx_doorswing", {1.0, false});
    table.add("aud_soundtrack", {60.0, true});
    // Adding an id again replaces its entry: the length becomes 2 and the id is still listed once.
    table.add("sfx_doorswing", {2.0, false});

    const CueDef* door = table.find("sfx_doorswing");
    ASSERT_NE(door, nullptr);
    EXPECT_DOUBLE_EQ(door->length, 2.0);
    EXPECT_FALSE(door->loop);
    // Sorted by id, not by order of adding: the soundtrack was added second and comes first.
    EXPECT_EQ(table.ids(), (std::vector<std::string>{"aud_soundtrack", "sfx_doorswing"}));
}

}  // namespace
}  // namespace vezu
