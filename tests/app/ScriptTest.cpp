/*
 * Covers a script in three stages: parse_script checks JSON against a ComponentRegistry,
 * load_script adds the errors of the file itself, and ScriptPlayer runs the steps inside a World.
 * Playing tests spawn objects, hand over a script with play, advance the world by frames, then
 * look at the probes' journal, at fields, at Input or at the log. Unknown classes, operations and
 * fields are refused at parse time, while object paths are looked up as steps run, so a missing
 * object ends in the log.
 */
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/Probe.hpp"
#include "app/Script.hpp"
#include "platform/io/Input.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

using app::ScriptPlayer;
using test::Chief;
using test::Probe;

// The classes a script may name in these tests. Operations, argument types and fields are checked
// against them, so "Nobody" is refused and "probe" earns a suggestion.
ComponentRegistry probe_registry() {
    ComponentRegistry r;
    r.add<Probe>();
    r.add<Chief>();
    return r;
}

// ---- checking -------------------------------------------------------------------------------

struct BadScript {
    // Must be well-formed JSON, since the test parses it before parse_script sees it; malformed
    // text is tried through load_script further down.
    const char* json;
    const char* error;
};

// GoogleTest finds this by name to describe a parameter; without it a failing case would be shown
// as raw bytes.
void PrintTo(const BadScript& b, std::ostream* os) {
    *os << b.json;
}

class ScriptCheck : public ::testing::TestWithParam<BadScript> {};

TEST_P(ScriptCheck, NamesTheFileThePointerAndWhatWasExpected) {
    ComponentRegistry registry = probe_registry();
    try {
        app::parse_script(Json::parse(GetParam().json), "x.json", registry);
        FAIL() << "accepted " << GetParam().json;
    } catch (const ContentError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().error);
    }
}

// The pointer goes to the offending value: a text as the second step's time gives /steps/1/at. An
// absent key has no place of its own, so a missing "at" or "value" is reported at the step,
// /steps/0. Arguments differ: a call without "args" counts as having none and is reported at
// /steps/0/args. Several limits are tried one past the edge, such as click counts 0 and 1001 for 1
// to 1000, and -2147483649 for a 32-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Runner, ScriptCheck,
    ::testing::Values(
        BadScript{R"([])", R"(x.json: /: expected a script {"steps": [...]}, got a list)"},
        BadScript{R"({})", R"(x.json: /: missing "steps")"},
        BadScript{R"({"steps": [], "notes": "x"})",
                  R"(x.json: /notes: unknown key (a script has only "steps"))"},
        BadScript{R"({"steps": {}})", R"(x.json: /steps: expected a list of steps, got an object)"},
        BadScript{R"({"steps": [3]})",
                  R"(x.json: /steps/0: expected a step {"at": seconds, and one action}, got 3)"},
        BadScript{R"({"steps": [{"call": "Probe.Hit", "args": [1]}]})",
                  R"(x.json: /steps/0: missing "at" (game seconds))"},
        BadScript{R"({"steps": [{"at": 0, "click": "A"}, {"at": "1", "click": "A"}]})",
                  R"(x.json: /steps/1/at: expected a number, got the text "1")"},
        BadScript{R"({"steps": [{"at": -0.5, "click": "A"}]})",
                  R"(x.json: /steps/0/at: expected 0 or more seconds, got -0.5)"},
        BadScript{R"({"steps": [{"at": 1}]})",
                  R"(x.json: /steps/0: expected one action: call, click, axis, key or set)"},
        BadScript{
            R"({"steps": [{"at": 1, "clik": "A"}]})",
            R"(x.json: /steps/0/clik: unknown key (a step has "at" and one action: call, click, axis, key or set))"},
        BadScript{R"({"steps": [{"at": 1, "call": "Probe.Hit", "click": "A"}]})",
                  R"(x.json: /steps/0/click: a step has one action; this one has "call" and "click")"},
        BadScript{R"({"steps": [{"at": 1, "click": "A", "value": 1}]})",
                  R"(x.json: /steps/0/value: not part of a click step)"},
        BadScript{R"({"steps": [{"at": 1, "click": ""}]})",
                  R"(x.json: /steps/0/click: expected a non-empty text, got the text "")"},
        BadScript{R"({"steps": [{"at": 1, "click": "A", "count": 0}]})",
                  R"(x.json: /steps/0/count: expected a click count from 1 to 1000, got 0)"},
        BadScript{R"({"steps": [{"at": 1, "click": "A", "count": 1001}]})",
                  R"(x.json: /steps/0/count: expected a click count from 1 to 1000, got 1001)"},
        BadScript{
            R"({"steps": [{"at": 1, "call": "Probe"}]})",
            R"(x.json: /steps/0/call: expected "Class.operation" or "Path:Class.operation", got "Probe")"},
        BadScript{
            R"({"steps": [{"at": 1, "call": ":Probe.Hit"}]})",
            R"(x.json: /steps/0/call: expected "Class.operation" or "Path:Class.operation", got ":Probe.Hit")"},
        BadScript{R"({"steps": [{"at": 1, "call": "Boss:Nobody.Hit"}]})",
                  R"(x.json: /steps/0/call: unknown class "Nobody")"},
        BadScript{R"({"steps": [{"at": 1, "call": "Probe.Heal"}]})",
                  R"(x.json: /steps/0/call: Probe has no operation "Heal")"},
        BadScript{R"({"steps": [{"at": 1, "call": "probe.Hit"}]})",
                  R"(x.json: /steps/0/call: unknown class "probe" (did you mean Probe?))"},
        BadScript{R"({"steps": [{"at": 1, "call": "Probe.Hits", "args": [1]}]})",
                  R"(x.json: /steps/0/call: Probe has no operation "Hits" (did you mean Hit?))"},
        BadScript{R"({"steps": [{"at": 1, "call": "Probe.Hit"}]})",
                  R"(x.json: /steps/0/args: Probe.Hit takes 1 argument(s) (integer), got 0)"},
        BadScript{R"({"steps": [{"at": 1, "call": "Probe.Hit", "args": 2}]})",
                  R"(x.json: /steps/0/args: expected a list of arguments, got 2)"},
        BadScript{R"({"steps": [{"at": 1, "call": "Probe.Hit", "args": ["2"]}]})",
                  R"(x.json: /steps/0/args/0: expected an integer, got the text "2")"},
        BadScript{R"({"steps": [{"at": 1, "call": "Probe.Turn", "args": [true]}]})",
                  R"(x.json: /steps/0/args/0: expected a vezu::test::Stance by number, got true)"},
        // Never cut to 32 bits, where 4294967298 is 2.
        BadScript{R"({"steps": [{"at": 1, "call": "Probe.Hit", "args": [4294967298]}]})",
                  R"(x.json: /steps/0/args/0: 4294967298 does not fit a 32-bit integer)"},
        BadScript{R"({"steps": [{"at": 1, "call": "Probe.Hit", "args": [-2147483649]}]})",
                  R"(x.json: /steps/0/args/0: -2147483649 does not fit a 32-bit integer)"},
        BadScript{R"({"steps": [{"at": 1, "call": "Probe.Turn", "args": [4294967297]}]})",
                  R"(x.json: /steps/0/args/0: 4294967297 does not fit a 32-bit integer)"},
        BadScript{R"({"steps": [{"at": 1, "set": "Boss:Probe.health", "value": 1}]})",
                  R"(x.json: /steps/0/set: Probe has no field "health")"},
        BadScript{R"({"steps": [{"at": 1, "set": "Boss:Probe.stat_health"}]})",
                  R"(x.json: /steps/0: a set step needs "value")"},
        BadScript{R"({"steps": [{"at": 1, "set": "Boss:Probe.stat_health", "value": 600}]})",
                  R"(x.json: /steps/0/value: 600 is outside 0..500)"},
        BadScript{R"({"steps": [{"at": 1, "set": "Boss:Probe.bool_guard", "value": 1}]})",
                  R"(x.json: /steps/0/value: expected true or false, got 1)"},
        BadScript{
            R"({"steps": [{"at": 1, "set": "Boss:Probe.stance", "value": "sleep"}]})",
            R"(x.json: /steps/0/value: "sleep" is not a vezu::test::Stance (one of idle, guard, rush))"},
        BadScript{R"({"steps": [{"at": 1, "set": "Boss:Probe.offset", "value": [1, 2]}]})",
                  R"(x.json: /steps/0/value: expected a vector [x, y, z], got a list)"},
        BadScript{R"({"steps": [{"at": 1, "set": "Boss:Probe.allies", "value": ["A", 3]}]})",
                  R"(x.json: /steps/0/value/1: expected a path to an object or null, got 3)"},
        BadScript{R"({"steps": [{"at": 1, "axis": "Vertical"}]})",
                  R"(x.json: /steps/0: an axis step needs "value")"},
        BadScript{R"({"steps": [{"at": 1, "axis": "Vertical", "value": 2}]})",
                  R"(x.json: /steps/0/value: 2 is outside -1..1)"},
        BadScript{
            R"({"steps": [{"at": 1, "key": "spacebar", "down": true}]})",
            R"(x.json: /steps/0/key: "spacebar" is not a key name (space, a..z, 0..9, up, down, left, right, escape))"},
        BadScript{R"({"steps": [{"at": 1, "key": "space", "down": 1}]})",
                  R"(x.json: /steps/0/down: expected true or false, got 1)"},
        BadScript{R"({"steps": [{"at": 1, "key": "space", "down": true, "count": 2}]})",
                  R"(x.json: /steps/0/count: not part of a key step)"}));

TEST(ScriptFile, HasAtMostAMillionSteps) {
    ComponentRegistry registry = probe_registry();
    // Counted before any step is read: numbers make the list cheap to hold.
    Json steps = Json::array();
    // The <= pushes one step more than the limit, 1000001 in all. A 0 is not a valid step, so had
    // the steps been read first, the error would name /steps/0 instead of the count.
    for (std::size_t k = 0; k <= app::kMaxScriptSteps; ++k)
        steps.push_back(0);
    try {
        app::parse_script(Json{{"steps", std::move(steps)}}, "x.json", registry);
        FAIL() << "accepted";
    } catch (const ContentError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "x.json: /steps: a script has at most 1000000 steps, this one 1000001");
    }
}

TEST(ScriptFile, UnreadableOrNotJsonNamesTheFile) {
    ComponentRegistry registry = probe_registry();
    auto error_of = [&](const std::string& path) {
        try {
            app::load_script(path, registry);
        } catch (const ContentError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(error_of("/nonexistent/s.json"),
              "/nonexistent/s.json: cannot read the file (No such file or directory)");
    EXPECT_EQ(error_of("/tmp"), "/tmp: is a folder, expected a file");
    // Opening a FIFO to read it would wait for a writer for ever.
    const std::string fifo = ::testing::TempDir() + "vezu_script_fifo_" + std::to_string(getpid());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(error_of(fifo), fifo + ": is a FIFO, expected a regular file");
    std::remove(fifo.c_str());
    const std::string path = ::testing::TempDir() + "vezu_script_bad_" + std::to_string(getpid()) + ".json";
    // The temporary stream is closed at the end of the statement, so the text is written out
    // before it is loaded. The stray comma sits on the second line, which the error must name.
    std::ofstream(path) << "{\"steps\": [\n  {\"at\": 1,}\n]}";
    std::string what = error_of(path);
    // rfind with position 0 can match at the start alone, so this is a prefix test; the column is
    // left open.
    EXPECT_EQ(what.rfind(path + ": line 2, column", 0), 0u) << what;
    EXPECT_NE(what.find("malformed JSON"), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos);
    // A key given twice would silently lose one of the two.
    std::ofstream(path) << R"({"steps": [{"at": 1, "at": 2, "click": "A"}]})";
    what = error_of(path);
    EXPECT_EQ(what.rfind(path + ": /steps/0", 0), 0u) << what;
    EXPECT_NE(what.find("given twice"), std::string::npos) << what;
    std::remove(path.c_str());
}

TEST(ScriptFile, StepsAreOrderedByTimeKeepingFileOrderForEqualTimes) {
    ComponentRegistry registry = probe_registry();
    // Times 2, 0.5, 2, 0.5 at positions 0 to 3 come out as positions 1, 3, 0, 2. An unstable sort
    // could swap a with b, or c with d.
    app::Script s = app::parse_script(Json::parse(R"({"steps": [
        {"at": 2, "click": "c"}, {"at": 0.5, "click": "a"}, {"at": 2, "click": "d"}, {"at": 0.5, "click": "b"}]})"),
                                      "x.json", registry);
    std::vector<std::string> order;
    // where keeps the step's place in the file, not its place after sorting, so later errors still
    // point at the right step: "a/steps/1" is target a joined to /steps/1.
    for (const auto& step : s.steps)
        order.push_back(step.target + step.where);
    EXPECT_EQ(order, (std::vector<std::string>{"a/steps/1", "b/steps/3", "c/steps/0", "d/steps/2"}));
}

// ---- playing --------------------------------------------------------------------------------

struct ScriptPlay : ::testing::Test {
    std::vector<std::string> journal;  // outlives the world
    ComponentRegistry registry = probe_registry();
    World world{test::quiet_config()};
    ScriptPlayer& player = world.emplace_service<ScriptPlayer>(world, registry);

    // Chief::i belongs to the class and would outlast this test's world. Resetting it here, before
    // the members are destroyed, keeps a pointer to a dead Chief from reaching the next test.
    ~ScriptPlay() override { Chief::i = nullptr; }

    // Spawns an object whose Probe is tied to the journal before any frame runs, so its first
    // calls are recorded too. The fixture owns the journal; the Probe merely points to it.
    Probe& probe(const std::string& name, SceneObject* parent = nullptr) {
        auto& o = world.spawn_object(name, parent);
        auto& p = o.add<Probe>();
        p.journal = &journal;
        return p;
    }
    // The journal without start and frame calls.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& e : journal)
            if (!e.ends_with(" start") && !e.ends_with(" frame")) out.push_back(e);
        return out;
    }
    // Goes through the real parser, so steps arrive sorted and errors logged later carry the name
    // x.json.
    void play(const char* steps) {
        player.set_script(app::parse_script(Json::parse(steps), "x.json", registry));
    }
};

TEST_F(ScriptPlay, StepRunsAtTheInputStageOfTheFirstFrameThatReachesItsTime) {
    probe("A").record_frames = true;
    play(R"({"steps": [{"at": 0, "call": "Probe.Hit", "args": [1]},
                       {"at": 0.5, "call": "Probe.Hit", "args": [2]},
                       {"at": 0.51, "call": "Probe.Hit", "args": [3]},
                       {"at": 0.5, "call": "Probe.Hit", "args": [4]}]})");
    // Runs frames 0 to 31. A step waits for the first frame whose time is not before its own: 0.51
    // s is 30.6 frames, so it runs at 31. The two steps at 0.5 keep file order, Hit 2 then Hit 4,
    // though 0.51 stands between them.
    world.run_frames(32);
    std::vector<std::string> calls;
    for (const auto& e : journal)
        if (e.find("frame") == std::string::npos || e == "A@0 frame" || e == "A@30 frame" ||
            e == "A@31 frame")
            calls.push_back(e);
    // Before the start and frame calls of that frame; 0.5 s is frame 30 at 60 fps, 0.51 s frame 31.
    EXPECT_EQ(calls, (std::vector<std::string>{"A@0 Hit 1", "A@0 start", "A@0 frame", "A@30 Hit 2",
                                               "A@30 Hit 4", "A@30 frame", "A@31 Hit 3", "A@31 frame"}));
    EXPECT_EQ(player.pending(), 0u);
}

TEST_F(ScriptPlay, CallPrefersThePathThenTheLiveInstanceThenTheFirstActiveOne) {
    // The two probes made first must be passed over: one sits on an inactive object, the other is
    // itself disabled. A call without a path therefore lands on First.
    Probe& off = probe("Off");
    off.object().set_active(false);
    Probe& disabled = probe("Disabled");
    disabled.set_enabled(false);
    probe("First");
    probe("Second");
    // Its parent is inactive, yet the call that spells out Off/Child still reaches it: being
    // active matters to the search, not to a given path.
    probe("Child", &off.object());
    play(R"({"steps": [{"at": 0, "call": "Probe.Hit", "args": [1]},
                       {"at": 0, "call": "Off/Child:Probe.Hit", "args": [2]},
                       {"at": 0, "call": "Second:Probe.Turn", "args": [2]}]})");
    world.step();
    EXPECT_EQ(calls(), (std::vector<std::string>{"First@0 Hit 1", "Child@0 Hit 2", "Second@0 Turn 2"}));

    journal.clear();
    auto& c1 = world.spawn_object("C1").add<Chief>();
    auto& c2 = world.spawn_object("C2").add<Chief>();
    c1.journal = c2.journal = &journal;
    // C1 was made first, so Order 7 arriving at C2 shows that Chief::i comes before the search.
    // With it null again, Order 8 goes to C1.
    Chief::i = &c2;
    // Frame 0 has already run, yet a step whose time has gone by is not dropped: it runs on the
    // next frame.
    play(R"({"steps": [{"at": 0, "call": "Chief.Order", "args": [7]}]})");
    world.step();
    Chief::i = nullptr;
    play(R"({"steps": [{"at": 0, "call": "Chief.Order", "args": [8]}]})");
    world.step();
    EXPECT_EQ(calls(), (std::vector<std::string>{"C2 Order 7", "C1 Order 8"}));
}

TEST_F(ScriptPlay, MissingTargetOrFailingCallIsLoggedAndTheRunGoesOn) {
    // The first three steps run at frame 0, while no Probe exists. They parsed without complaint
    // because parse_script is given the registry but no world to look in.
    play(R"({"steps": [{"at": 0, "call": "Probe.Hit", "args": [1]},
                       {"at": 0, "call": "Boss/Body:Probe.Hit", "args": [1]},
                       {"at": 0, "set": "Ghost:Probe.speed", "value": 2},
                       {"at": 0.1, "call": "Boss:Probe.Break"},
                       {"at": 0.2, "call": "Boss:Probe.Hit", "args": [5]}]})");
    world.step();
    // Spawned after frame 0, so the later steps find it: Break at 0.1 s falls on frame 6 and
    // fails, and Hit at 0.2 s still runs, on frame 12.
    probe("Boss");
    world.run_frames(15);
    EXPECT_EQ(calls(), std::vector<std::string>{"Boss@12 Hit 5"});
    const auto& lines = world.log().lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "script: x.json: /steps/0: no live or active Probe in the scene");
    EXPECT_EQ(lines[1], "script: x.json: /steps/1: no object at \"Boss/Body\"");
    EXPECT_EQ(lines[2], "script: x.json: /steps/2: no object at \"Ghost\"");
    EXPECT_EQ(lines[3], "script: x.json: /steps/3: call \"Boss:Probe.Break\" failed: the probe broke");
}

TEST_F(ScriptPlay, SetWritesTheFieldResolvingPathsInTheLiveWorld) {
    Probe& p = probe("Boss");
    auto& body = world.spawn_object("Body", &p.object());
    // A set step takes the enum by name, where a call takes it by number. "Probe.stance" has no
    // path, so it goes to the first active probe, here Boss.
    play(R"({"steps": [{"at": 0, "set": "Boss:Probe.stat_health", "value": 7},
                       {"at": 0, "set": "Probe.stance", "value": "guard"},
                       {"at": 0, "set": "Boss:Probe.target", "value": "Boss/Body"},
                       {"at": 0, "set": "Boss:Probe.allies", "value": ["Boss", "Boss/Body"]},
                       {"at": 0.1, "set": "Boss:Probe.allies", "value": ["Boss/Body", "Boss/Nobody"]},
                       {"at": 0.1, "set": "Boss:Probe.target", "value": null}]})");
    world.step();
    EXPECT_EQ(p.stat_health, 7);
    EXPECT_EQ(p.stance, test::Stance::guard);
    EXPECT_EQ(p.target.get(), &body);
    ASSERT_EQ(p.allies.size(), 2u);
    EXPECT_EQ(p.allies[1].get(), &body);
    EXPECT_TRUE(world.log().lines().empty());

    // Frames 1 to 6; the two steps at 0.1 s run in the last of them.
    world.run_frames(6);
    // A path that does not resolve leaves the whole list as it was.
    ASSERT_EQ(p.allies.size(), 2u);
    EXPECT_EQ(p.allies[0].get(), &p.object());
    EXPECT_EQ(p.allies[1].get(), &body);
    EXPECT_FALSE(p.target);
    ASSERT_EQ(world.log().lines().size(), 1u);
    // The pointer names the entry that failed, the second of the list. Boss/Body before it did
    // resolve and was still not written.
    EXPECT_NE(world.log().lines()[0].find("x.json: /steps/4/value/1: no object at path \"Boss/Nobody\""),
              std::string::npos)
        << world.log().lines()[0];
}

TEST_F(ScriptPlay, AxisAndKeyAreHeldUntilChanged) {
    Input& input = world.emplace_service<Input>(world.clock(), world.log());
    play(R"({"steps": [{"at": 0, "axis": "Vertical", "value": 1}, {"at": 0, "key": "space", "down": true},
                       {"at": 0.5, "axis": "Vertical", "value": -0.5}, {"at": 0.5, "key": "space", "down": false}]})");
    world.run_frames(30);  // frames 0..29
    // Set once at frame 0 and still held at frame 29. Exact comparison works because 1 and -0.5
    // have exact float values.
    EXPECT_EQ(input.axis("Vertical"), 1.0f);
    EXPECT_TRUE(input.key("space"));
    world.step();
    EXPECT_EQ(input.axis("Vertical"), -0.5f);
    EXPECT_FALSE(input.key("space"));
    // key_up is tested on the frame of the release, the same one in which key turns false.
    EXPECT_TRUE(input.key_up("space"));
    EXPECT_TRUE(world.log().lines().empty());
}

TEST_F(ScriptPlay, InputsThatReachNothingAreLogged) {
    // With UI present, what is missing is the child; the log still gives the full path. The
    // fixture adds no Input, so the axis step has no receiver either. Both lines come from one
    // frame: the first failure does not stop the second step.
    world.spawn_object("UI");
    play(R"({"steps": [{"at": 0, "click": "UI/Missing"}, {"at": 0, "axis": "Horizontal", "value": 1}]})");
    world.step();
    EXPECT_EQ(
        world.log().lines(),
        (std::vector<std::string>{"script: x.json: /steps/0: no element at \"UI/Missing\"",
                                  "script: x.json: /steps/1: axis \"Horizontal\": this world has no input"}));
}

}  // namespace
}  // namespace vezu
