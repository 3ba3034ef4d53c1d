/*
 * Runs coroutine sequences and repeating or delayed calls on a stepped world and checks the exact
 * frame at which each part happens. The behaviour's sequences write entries such as "after@30" to
 * a journal, and the tests step the world and compare the entries. Timing, order of resumption,
 * stopping, errors and the end of the owner are covered. Unless a test sets another rate, a second
 * is 60 frames, and a sequence started between steps counts from the frame that has just run.
 */
#include <algorithm>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "support/Recorder.hpp"

namespace vezu {
namespace {

// A behaviour whose sequences note the frame at which each step runs.
class Steps : public Behaviour {
    VEZU_COMPONENT(Steps)
public:
    // Shared, so that a test can read it after the behaviour is freed.
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    // Bound to the journal above, so it must stay declared after it: members are initialised in
    // order of declaration.
    std::vector<std::string>& log_lines = *journal;
    int ticks = 0;

    // Gives entries such as "before@1", the text followed by the clock's current frame.
    void note(const std::string& what) { log_lines.push_back(what + "@" + std::to_string(clock().frame())); }

    Sequence waits(double seconds) {
        note("before");
        co_await wait(seconds);
        note("after");
    }
    Sequence real_waits(double seconds) {
        co_await wait_real(seconds);
        note("real");
    }
    Sequence frames() {
        note("f0");
        co_await next_frame();
        note("f1");
        co_await next_frame();
        note("f2");
    }
    Sequence stops_itself() {
        note("a");
        stop_all_sequences();
        note("b");  // runs on to its next wait, then ends
        co_await wait(0);
        note("never");
    }
    // Stops itself along with the others, so it too ends at its next wait.
    Sequence stops_others_later() {
        co_await wait(0.5);
        note("stopper");
        stop_all_sequences();
        co_await wait(0);
        note("never");
    }
    Sequence starts_inner() {
        note("outer");
        // The inner sequence runs up to its first wait inside this call, so its "before" is noted
        // ahead of the outer sequence's own wait.
        start_sequence(waits(0.1));
        co_await wait(0.2);
        note("outer done");
    }
    Sequence switches_own_object_off() {
        co_await wait(0);
        // Ends this sequence as well, but only at the next co_await; the line after it still runs.
        object().set_active(false);
        note("still running");
        co_await wait(0);
        note("never");
    }
    Sequence destroys_own_object() {
        co_await wait(0);
        // Lives in the coroutine's frame, so reading it after the destruction shows that the frame
        // outlasts the owner's destroyed call.
        std::string keep = "locals survive";
        world().destroy_now(object());
        note(keep);
        co_await wait(0);
        note("never");
    }
    // The name is taken by value: the coroutine keeps its own copy, while a reference would dangle
    // once the caller's temporary string is gone.
    Sequence named(std::string name, WaitRequest request) {
        co_await request;
        note(name);
    }
    Sequence rounds(std::string name, double seconds, int count) {
        for (int i = 0; i < count; ++i) {
            co_await wait(seconds);
            note(name);
        }
    }
    Sequence throws() {
        co_await wait(0);
        throw std::runtime_error("bad step");
    }
    void tick() { ++ticks; }
    void tick_once() { note("once"); }

    // On its way out, starts a sequence (disabled call) and a repeating call (destroyed call).
    bool start_on_the_way_out = false;
    void cancels_itself() {
        ++ticks;
        // Called from within the very call it cancels, so the scheduler must cope with an entry
        // that goes away while it runs.
        cancel_repeat(&Steps::cancels_itself);
    }

protected:
    void on_disabled() override {
        if (start_on_the_way_out) start_sequence(waits(0.1));
    }
    void on_destroyed() override {
        if (start_on_the_way_out) repeat(&Steps::tick_once, 0.1, 0.1);
    }
};

// Each test gets its own world with one object and one behaviour. Frame 0 is already over when a
// test body begins, so the behaviour has started and the clock still reads frame 0.
struct SequenceTest : ::testing::Test {
    World world{test::quiet_config()};
    Steps* steps = nullptr;
    SceneObject* object = nullptr;
    void SetUp() override {
        object = &world.spawn_object("S");
        steps = &object->add<Steps>();
        world.step();  // frame 0
    }
    // Looks for the whole entry, frame number included, so a false answer can also mean that the
    // step ran at another frame.
    bool ran(const std::string& entry) const {
        return std::find(steps->log_lines.begin(), steps->log_lines.end(), entry) != steps->log_lines.end();
    }
};

TEST_F(SequenceTest, RunsToFirstWaitInsideStart) {
    world.step();  // frame 1
    steps->start_sequence(steps->waits(1.0));
    // No step follows the start, so this entry can only have been written inside start_sequence().
    EXPECT_EQ(steps->log_lines, (std::vector<std::string>{"before@1"}));
}

TEST_F(SequenceTest, WaitOfZeroResumesOnTheNextFrame) {
    world.step();
    steps->start_sequence(steps->waits(0.0));
    world.step();
    EXPECT_EQ(steps->log_lines, (std::vector<std::string>{"before@1", "after@2"}));
}

TEST_F(SequenceTest, WaitsResumeOnTheFirstFrameThatReachesThem) {
    // Started at frame 0 (t = 0): 3 s is frame 180 at 60 fps; 0.05 s is frame 3 (t = 0.05).
    struct Case {
        double seconds;
        std::string expected;
    };
    // The third wait falls just past frame 3 (t = 0.05) and so has to go on to frame 4 (t =
    // 0.0667): waits round up to a frame, not to the nearest one.
    for (const Case& c : {Case{3.0, "after@180"}, Case{0.05, "after@3"}, Case{0.051, "after@4"}}) {
        World w(test::quiet_config());
        auto& s = w.spawn_object("S").add<Steps>();
        w.step();
        // Step 4 of frame 0 has passed; start as if from a frame call at t = 0.
        s.start_sequence(s.waits(c.seconds));
        w.run_frames(200);
        ASSERT_EQ(s.log_lines.size(), 2u);
        EXPECT_EQ(s.log_lines[1], c.expected) << c.seconds;
    }
}

TEST_F(SequenceTest, AWaitBegunInAFrameCallResumesOnTheNextFrame) {
    // The resume stage of a frame comes after its frame calls: even a wait that is over at once
    // must not resume in the frame that began it.
    struct Case {
        const char* wait;
        std::function<Sequence(Steps&)> sequence;
        std::string resumed;
    };
    const Case cases[] = {
        {"wait(0)", [](Steps& s) { return s.waits(0.0); }, "after@2"},
        {"wait_real(0)", [](Steps& s) { return s.real_waits(0.0); }, "real@2"},
        {"next_frame()", [](Steps& s) { return s.frames(); }, "f1@2"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> j;  // outlives the world, which sends destroyed calls as it goes
        World w(test::quiet_config());
        auto& o = w.spawn_object("S");
        auto& s = o.add<Steps>();
        auto& r = o.add<test::Recorder>(j, "r");
        w.step();  // frame 0: both start
        bool begun = false;
        r.on_frame_do = [&] {
            // The hook runs on each frame; the exchange lets only the first run start a sequence.
            if (!std::exchange(begun, true)) s.start_sequence(c.sequence(s));
        };
        w.step();  // frame 1: begun inside the frame call
        EXPECT_TRUE(begun) << c.wait;
        EXPECT_EQ(std::count(s.log_lines.begin(), s.log_lines.end(), c.resumed), 0) << c.wait;
        w.step();
        // A wait that resumed too early would have noted "after@1", for example, and left this
        // count at 0.
        EXPECT_EQ(std::count(s.log_lines.begin(), s.log_lines.end(), c.resumed), 1) << c.wait;
    }
}

TEST_F(SequenceTest, NextFrameStepsOneFrameEach) {
    steps->start_sequence(steps->frames());
    world.run_frames(3);
    EXPECT_EQ(steps->log_lines, (std::vector<std::string>{"f0@0", "f1@1", "f2@2"}));
}

TEST_F(SequenceTest, SequencesDueInOneFrameResumeInTheOrderTheyWentToSleep) {
    // At 10 fps every wait below ends at frame 1, whatever its kind or length; the shorter timer
    // ends first in time but went to sleep later.
    WorldConfig config = test::quiet_config();
    // One frame lasts 0.1 s, longer than the longest wait below.
    config.fps = 10.0;
    World w(config);
    auto& s = w.spawn_object("S").add<Steps>();
    w.step();
    s.start_sequence(s.named("timer 0.09", wait(0.09)));
    s.start_sequence(s.named("next frame", next_frame()));
    s.start_sequence(s.named("real 0.05", wait_real(0.05)));
    s.start_sequence(s.named("timer 0.05", wait(0.05)));
    s.start_sequence(s.named("zero", wait(0.0)));
    s.start_sequence(s.named("real zero", wait_real(0.0)));
    s.start_sequence(s.named("timer 0.01", wait(0.01)));
    w.step();
    EXPECT_EQ(s.log_lines,
              (std::vector<std::string>{"timer 0.09@1", "next frame@1", "real 0.05@1", "timer 0.05@1",
                                        "zero@1", "real zero@1", "timer 0.01@1"}));
}

TEST_F(SequenceTest, ManyTimerLengthsResumeOnTheirFramesInSleepOrder) {
    // More lengths than the scheduler keeps sorted runs for, mostly shorter than the one before,
    // each waited three times. Worked out by hand: at 10 fps a wait of n hundredths of a second
    // takes ceil(n / 10) frames, and the sequences due in a frame resume in the order they slept.
    WorldConfig config = test::quiet_config();
    config.fps = 10.0;
    World w(config);
    auto& s = w.spawn_object("S").add<Steps>();
    w.step();
    // A model of one sleeping sequence, kept apart from the scheduler so that the expected order
    // does not come from the code under test.
    struct Sleeper {
        std::string name;
        int hundredths;
        long long due_frame;
        int rounds_left;
    };
    std::vector<Sleeper> sleeping;
    for (int i = 0; i < 40; ++i) {
        // Gives 40, 46, 52, 37, 43, 49, 34 and so on, ending with 1, so the lengths neither rise
        // nor fall steadily.
        const int hundredths = 40 - i + (i % 3) * 7;
        const std::string name = "s" + std::to_string(i);
        s.start_sequence(s.rounds(name, hundredths * 0.01, 3));
        // Adding 9 before the integer division rounds up: 46 hundredths give 55 / 10 = 5 frames.
        // Two rounds are left after the first wake.
        sleeping.push_back({name, hundredths, (hundredths + 9) / 10, 2});
    }
    std::vector<std::string> expected;
    // Thirty frames are enough: the longest wait, 52 hundredths, takes 6 frames, and three of them
    // end at frame 18.
    for (long long frame = 1; frame <= 30; ++frame) {
        std::vector<Sleeper> due;
        // Takes the sleepers due at this frame out of the list and keeps their order, which is the
        // order they went to sleep in.
        std::erase_if(sleeping, [&](const Sleeper& z) {
            if (z.due_frame != frame) return false;
            due.push_back(z);
            return true;
        });
        for (Sleeper& z : due) {
            expected.push_back(z.name + "@" + std::to_string(frame));
            // The count goes 2, 1, 0, which makes three wakes in all. A sleeper goes back at the
            // end of the list, behind those already asleep, because it begins its next wait later
            // than they did.
            if (z.rounds_left-- > 0)
                sleeping.push_back({z.name, z.hundredths, frame + (z.hundredths + 9) / 10, z.rounds_left});
        }
    }
    w.run_frames(30);
    EXPECT_EQ(s.log_lines, expected);
}

TEST_F(SequenceTest, GameTimeWaitFollowsTheScaleRealTimeWaitDoesNot) {
    // At half speed a second of game time takes two real seconds, so the game wait ends at frame
    // 120 and the real one at frame 60.
    world.clock().set_time_scale(0.5);
    steps->start_sequence(steps->waits(1.0));
    steps->start_sequence(steps->real_waits(1.0));
    world.run_frames(130);
    EXPECT_TRUE(ran("real@60"));
    EXPECT_TRUE(ran("after@120"));
}

TEST_F(SequenceTest, StoppingFromInsideEndsAtTheNextWait) {
    // Would be due at frame 60; the sequence started next stops it long before that.
    steps->start_sequence(steps->waits(1.0));
    steps->start_sequence(steps->stops_itself());
    world.run_frames(100);
    EXPECT_TRUE(ran("a@0"));
    EXPECT_TRUE(ran("b@0"));
    EXPECT_FALSE(ran("never@1"));
    EXPECT_FALSE(ran("after@60")) << "the other sequence was stopped too";
    EXPECT_EQ(world.scheduler().running_count(), 0u);
}

TEST_F(SequenceTest, StoppingOthersWhileTheyAreDueInTheSameFrame) {
    // Both wake at 0.5 s; the first to wake stops the second before it runs.
    steps->start_sequence(steps->stops_others_later());
    // Started second, so at frame 30 it is resumed second, by which time the first has stopped it.
    steps->start_sequence(steps->waits(0.5));
    world.run_frames(60);
    EXPECT_TRUE(ran("stopper@30"));
    EXPECT_FALSE(ran("after@30"));
    EXPECT_EQ(world.scheduler().running_count(), 0u);
}

TEST_F(SequenceTest, NestedStartRunsInnerToItsWait) {
    steps->start_sequence(steps->starts_inner());
    EXPECT_EQ(steps->log_lines, (std::vector<std::string>{"outer@0", "before@0"}));
    world.run_frames(20);
    // The inner wait of 0.1 s is 6 frames and the outer one of 0.2 s is 12, both counted from
    // frame 0.
    EXPECT_TRUE(ran("after@6"));
    EXPECT_TRUE(ran("outer done@12"));
}

TEST_F(SequenceTest, SwitchingTheObjectOffEndsSequencesDisablingDoesNot) {
    steps->start_sequence(steps->waits(0.5));
    steps->set_enabled(false);
    world.run_frames(40);
    EXPECT_TRUE(ran("after@30")) << "a disabled behaviour keeps its sequences";

    // Begun at frame 40 and due at frame 70, but switching the object off ends it, and switching
    // the object on again does not bring it back.
    steps->start_sequence(steps->waits(0.5));
    object->set_active(false);
    object->set_active(true);
    world.run_frames(40);
    // rfind with position 0 is a prefix test, so this counts "after" at whatever frame; the single
    // one is from frame 30.
    EXPECT_EQ(std::count_if(steps->log_lines.begin(), steps->log_lines.end(),
                            [](auto& l) { return l.rfind("after", 0) == 0; }),
              1);

    steps->start_sequence(steps->switches_own_object_off());
    world.run_frames(3);
    // Two runs of 40 frames have passed, so a wait of 0 resumes at frame 81.
    EXPECT_TRUE(ran("still running@81"));
    EXPECT_FALSE(ran("never@82"));
}

TEST_F(SequenceTest, StartingOnAnInactiveObjectRunsNothing) {
    object->set_active(false);
    steps->start_sequence(steps->waits(0.1));
    // Not even the part before the first wait has run, or "before@0" would be here.
    EXPECT_TRUE(steps->log_lines.empty());
    EXPECT_TRUE(world.log().contains("is not active"));
}

TEST_F(SequenceTest, DestroyingItsOwnerFromInsideIsSafe) {
    // Holds the journal for the checks below, since steps points to freed memory once the object
    // is gone.
    auto journal = steps->journal;
    steps->start_sequence(steps->destroys_own_object());
    world.run_frames(1);
    EXPECT_EQ(journal->back(), "locals survive@1");
    world.run_frames(3);  // the object is freed; nothing may touch it
    EXPECT_EQ(world.scheduler().running_count(), 0u);
    EXPECT_EQ(world.object_count(), 0u);
}

TEST_F(SequenceTest, AnExceptionEndsOnlyThatSequence) {
    steps->start_sequence(steps->throws());
    // Is asleep when the other sequence throws at frame 1, and must still wake at frame 6.
    steps->start_sequence(steps->waits(0.1));
    world.run_frames(10);
    EXPECT_TRUE(world.log().contains("bad step"));
    EXPECT_TRUE(ran("after@6"));
}

TEST_F(SequenceTest, RepeatingCallFirstCallAndPeriod) {
    steps->repeat(&Steps::tick, 0.0, 1.5);
    world.step();  // added after frame 0's call stage
    EXPECT_EQ(steps->ticks, 1) << "a first delay of 0 calls in the next call stage";
    // Stops at frame 89, one short of 1.5 s. The period counts from t = 0, when the call was
    // added, and not from frame 1, where it first ran; otherwise the second call would come a
    // frame later than the step below expects.
    world.run_until(1.5 - 1.0 / 60.0);
    EXPECT_EQ(steps->ticks, 1);
    world.step();  // t = 1.5
    EXPECT_EQ(steps->ticks, 2);
    world.run_until(4.5);
    // Due at 0, 1.5, 3 and 4.5 s, which makes four calls.
    EXPECT_EQ(steps->ticks, 4);
    EXPECT_TRUE(steps->is_repeating(&Steps::tick));
    steps->cancel_repeats();
    EXPECT_FALSE(steps->is_repeating(&Steps::tick));
    world.run_until(10.0);
    EXPECT_EQ(steps->ticks, 4);
}

TEST_F(SequenceTest, DelayedCallRunsOnceAndCallsCanCancelThemselves) {
    steps->delay(&Steps::tick_once, 0.5);
    steps->repeat(&Steps::cancels_itself, 0.1, 0.1);
    world.run_until(2.0);
    EXPECT_EQ(steps->log_lines, (std::vector<std::string>{"once@30"}));
    // Its first call, at 0.1 s, cancelled the rest; without that there would be many more by 2 s.
    EXPECT_EQ(steps->ticks, 1);
}

TEST_F(SequenceTest, DestroyNowCancelsTheOwnersRepeatingAndDelayedCalls) {
    auto journal = steps->journal;
    steps->repeat(&Steps::tick_once, 0.1, 0.1);
    steps->delay(&Steps::tick_once, 0.5);
    // By 0.15 s the repeating call has run once, at frame 6, and is next due at 0.2 s. The delayed
    // one still waits for 0.5 s, so both are pending when the object is destroyed.
    world.run_until(0.15);
    ASSERT_EQ(*journal, (std::vector<std::string>{"once@6"}));
    world.destroy_now(*object);
    world.run_until(2.0);  // the behaviour is freed at the end of this frame; no call may reach it
    EXPECT_EQ(*journal, (std::vector<std::string>{"once@6"}));
}

TEST_F(SequenceTest, WhatABehaviourStartsOnItsWayOutEndsWithIt) {
    auto journal = steps->journal;
    steps->start_on_the_way_out = true;
    world.destroy_now(*object);
    world.run_until(2.0);
    // The disabled call started a sequence that ran to its first wait, hence this one entry. Its
    // "after" and the call repeated from the destroyed call were both due at 0.1 s and never came.
    EXPECT_EQ(*journal, (std::vector<std::string>{"before@0"})) << "neither the sequence nor the call ran on";
    EXPECT_EQ(world.scheduler().running_count(), 0u);
}

TEST_F(SequenceTest, RepeatingCallsSkipWhileTheObjectIsOff) {
    steps->repeat(&Steps::tick, 0.0, 0.5);
    world.run_until(0.9);
    // The calls due at 0 and 0.5 s.
    EXPECT_EQ(steps->ticks, 2);
    object->set_active(false);
    world.run_until(2.9);
    EXPECT_EQ(steps->ticks, 2);
    object->set_active(true);
    world.run_until(3.4);
    // Only the call due at 3 s is added. Those due at 1, 1.5, 2 and 2.5 s were skipped, not saved
    // up, and the period kept its beat while the object was off.
    EXPECT_EQ(steps->ticks, 3);
}

TEST_F(SequenceTest, SceneLoadEndsTheScenesSequences) {
    World w(test::quiet_config());
    // Set by scene 0's builder and owned by that scene, so it must not be used once scene 1 has
    // been loaded.
    Steps* s = nullptr;
    w.scenes().add(0, "a", [&](World& ww) { s = &ww.create_object("S").add<Steps>(); });
    w.scenes().add(1, "b", [](World& ww) { ww.create_object("T"); });
    w.start_scene(0);
    w.step();
    s->start_sequence(s->waits(1.0));
    s->repeat(&Steps::tick, 0.0, 0.1);
    w.scenes().load(1);
    w.run_frames(120);
    EXPECT_EQ(w.scheduler().running_count(), 0u);
}

}  // namespace
}  // namespace vezu
