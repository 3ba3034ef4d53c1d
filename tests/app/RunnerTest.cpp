/*
 * Runs the vezu program as a separate process and judges it by its exit status, its two output
 * streams and the files it leaves. Each test writes its inputs into a folder of its own, calls
 * vezu() with a command line, and reads the returned Outcome: trace() picks the events out of
 * standard output, and the dump is parsed from a file or compared as text. The helpers events,
 * object and component then search that JSON. Time follows from the frame number, 60 frames a
 * second unless --fps says otherwise, so the tests can expect exact frames.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/io/SoundFile.hpp"
#include "support/OggFixture.hpp"
#include "support/VezuProcess.hpp"

// End to end: build/vezu on the small content root tests/content/, as QA runs it.

namespace vezu {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The macro expands to a string literal, which the compiler joins with the one after it.
const std::string kContent = VEZU_SOURCE_DIR "/tests/content";

struct Outcome {
    // -1 stands until a run has filled in its exit status.
    int status = -1;
    std::string out;
    std::string err;

    // Empty output gives no lines, and a last line without a newline still counts, so a size of 1
    // means exactly one line was written.
    std::vector<std::string> err_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Every standard-output line that is a trace event.
    std::vector<Json> trace() const {
        std::vector<Json> events;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            // With exceptions turned off, a line that is not JSON parses to a discarded value.
            // That is no object, so summaries and other plain text are skipped.
            Json j = Json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("ev")) events.push_back(std::move(j));
        }
        return events;
    }
};

using test::read_file;

class RunnerRun : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // By process too: two builds' test runs may share the temporary folder.
        std::string name = std::string("vezu_") + std::to_string(getpid()) + "_" + info->test_suite_name() +
                           "_" + info->name();
        // Parameterised tests have slashes in their names, as in Runner/RunLength, which would
        // otherwise make nested folders.
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::path(::testing::TempDir()) / name;
        // Process numbers come round again, so a folder of the same name may be left from an
        // earlier run.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The name may hold folders, which are made on the way. The stream is a temporary and closes
    // at the end of its statement, so the text is on disk before the path is returned.
    fs::path file(const std::string& name, const std::string& text) {
        fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p;
    }
    fs::path path(const std::string& name) const { return dir_ / name; }

    // Runs build/vezu with the test content and an empty in-memory store unless told otherwise.
    Outcome vezu(std::vector<std::string> args, bool defaults = true) {
        // The defaults go in front of the test's own arguments. A test passing false has to name
        // its store, and its content root if it wants a certain one.
        if (defaults) {
            args.insert(args.begin(), {"--headless", "--content", kContent, "--store", ":memory:"});
        }
        // Each run overwrites the same two files; their text is copied into the Outcome at once,
        // so an earlier result stays good after the next run.
        const fs::path out = dir_ / "stdout.txt";
        const fs::path err = dir_ / "stderr.txt";
        Outcome r;
        r.status = test::run_vezu(args, out, err);
        r.out = read_file(out);
        r.err = read_file(err);
        return r;
    }

    fs::path dir_;
};

std::vector<Json> events(const std::vector<Json>& trace, const std::string& ev) {
    std::vector<Json> out;
    for (const auto& e : trace)
        if (e["ev"] == ev) out.push_back(e);
    return out;
}

// Returns a pointer into the dump, which must outlive it, or null when no object has that path.
const Json* object(const Json& dump, const std::string& path) {
    for (const auto& o : dump["objects"])
        if (o["obj"] == path) return &o;
    return nullptr;
}

// Gives the first component of that type, again as a pointer into the JSON passed in.
const Json* component(const Json& object, const std::string& type) {
    for (const auto& c : object["components"])
        if (c["type"] == type) return &c;
    return nullptr;
}

// Messages count the steps from 0, so the second click is /steps/1 and the call on the absent
// Level/Ghost is /steps/5. The step at 60 s lies beyond the end of both runs that use this script
// and is never reached.
const char* kScenario = R"({"steps": [
    {"at": 0.5, "click": "UI/Panels/Title/btn_Hide"},
    {"at": 1.0, "click": "UI/Panels/Title/btn_Hide"},
    {"at": 1.5, "call": "UI/Panels/Title:PanelGroup.show_at_once"},
    {"at": 1.5, "call": "UI/Panels/Title/txt_Score:Text.set_text", "args": ["120"]},
    {"at": 2.0, "set": "UI/Panels/Title:PanelGroup.opacity", "value": 0.25},
    {"at": 2.0, "call": "Level/Ghost:Text.set_text", "args": ["boo"]},
    {"at": 60.0, "call": "PanelGroup.hide_at_once"}
]})";

TEST_F(RunnerRun, ScriptedRunTracesWhatHappenedAndDumpsTheWorld) {
    const fs::path script = file("scenario.json", kScenario);
    const fs::path dump = path("dump.json");
    // The trace goes to standard output and the dump to a file, so the two can be read apart.
    Outcome r =
        vezu({"--scene", "runner", "--seconds", "3", "--pref", "int_level=3", "--pref", "float_volume=0.5",
              "--script", script.string(), "--trace", "-", "--dump", dump.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> trace = r.trace();
    // The three indexed checks below need at least this many events.
    ASSERT_GE(trace.size(), 3u);

    // The prefs are written before the first scene builds; all of it is frame 0 at time 0.
    EXPECT_EQ(trace[0], Json::parse(R"({"f": 0, "t": 0.0, "ev": "store", "key": "int_level", "kind": "int",
                                        "value": 3})"));
    EXPECT_EQ(trace[1], Json::parse(R"({"f": 0, "t": 0.0, "ev": "store", "key": "float_volume",
                                        "kind": "float", "value": 0.5})"));
    EXPECT_EQ(trace[2], Json::parse(R"({"f": 0, "t": 0.0, "ev": "scene", "index": 1, "name": "runner"})"));

    // The first click hides the title panel at frame 30; the second finds it no longer
    // interactable and does nothing; the call shows it again at frame 90.
    const std::vector<Json> groups = events(trace, "group");
    // The opacity set to 0.25 at 2 s makes no third event: a field written by a "set" step shows
    // in the dump only.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]["f"], 30);
    EXPECT_EQ(groups[0]["t"], 0.5);
    EXPECT_EQ(groups[0]["obj"], "UI/Panels/Title");
    EXPECT_EQ(groups[0]["opacity"], 0.0);
    EXPECT_EQ(groups[0]["interactable"], false);
    EXPECT_EQ(groups[1]["f"], 90);
    EXPECT_EQ(groups[1]["opacity"], 1.0);
    const std::vector<Json> texts = events(trace, "text");
    // Only the step that found its object leaves a text event; the one for Level/Ghost leaves a
    // log line.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]["f"], 90);
    EXPECT_EQ(texts[0]["text"], "120");

    // What the scene could not take is logged, and the run goes on.
    std::vector<std::string> logs;
    // The frame number is put before each message, so one search checks both what was said and
    // when: 1.0 s is frame 60 and 2.0 s is frame 120.
    for (const auto& e : events(trace, "log"))
        logs.push_back(std::to_string(e["f"].get<int>()) + " " + e["text"].get<std::string>());
    auto logged = [&](const std::string& fragment) {
        for (const auto& l : logs)
            if (l.find(fragment) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("60 script: " + script.string() + ": /steps/1: click on \"UI/Panels/Title/btn_Hide\""))
        << ::testing::PrintToString(logs);
    EXPECT_TRUE(logged("120 script: " + script.string() + ": /steps/5: no object at \"Level/Ghost\""))
        << ::testing::PrintToString(logs);
    // This is the step at 60 s, still waiting when the run ended.
    EXPECT_TRUE(logged("1 step(s) did not run")) << ::testing::PrintToString(logs);

    const Json d = Json::parse(read_file(dump));
    // Three seconds at 60 frames a second end on frame 180; counting frame 0, that is 181 frames.
    EXPECT_EQ(d["f"], 180);
    EXPECT_EQ(d["t"], 3.0);
    EXPECT_EQ(d["scene"], Json::parse(R"({"index": 1, "name": "runner"})"));
    EXPECT_EQ(d["store"], Json::parse(R"({"float_volume": 0.5, "int_level": 3})"));
    std::vector<std::string> order;
    for (const auto& o : d["objects"])
        order.push_back(o["obj"]);
    // Each parent comes before its children, and a whole branch is finished before the next root
    // begins.
    EXPECT_EQ(order, (std::vector<std::string>{"UI", "UI/Panels", "UI/Panels/Title",
                                               "UI/Panels/Title/btn_Hide", "UI/Panels/Title/txt_Score",
                                               "Level", "Level/Boss", "Level/Boss/Body"}));
    const Json* title = object(d, "UI/Panels/Title");
    ASSERT_NE(title, nullptr);
    const Json* group = component(*title, "PanelGroup");
    ASSERT_NE(group, nullptr);
    // The opacity comes from the script's "set" step, while interactable is true again because
    // show_at_once undid the click.
    EXPECT_EQ(group->at("fields"),
              Json::parse(R"({"opacity": 0.25, "interactable": true, "blocks_input": true})"));
    const Json* button = component(*object(d, "UI/Panels/Title/btn_Hide"), "Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->at("fields")["target"], "UI/Panels/Title");
    EXPECT_EQ(button->at("enabled"), true);
    const Json* body = object(d, "Level/Boss/Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->at("position"), Json::parse("[3.0, 2.0, 3.0]"));
    EXPECT_EQ(body->at("rotation"), Json::parse("[0.0, 90.0, 0.0]"));
    EXPECT_EQ(object(d, "Level/Boss")->at("tag"), "Enemy");
}

TEST_F(RunnerRun, SameRunTwiceGivesTheSameTraceAndDump) {
    const fs::path script = file("scenario.json", kScenario);
    auto once = [&] {
        // The scene is asked for by its number here; 1 is the one named runner. Trace and dump
        // both go to standard output, so comparing that one string covers both. 150 frames reach
        // 2.48 s, past the steps at 2.0 s.
        return vezu({"--scene", "1", "--frames", "150", "--seed", "7", "--script", script.string(), "--trace",
                     "-", "--dump", "-", "--quiet"});
    };
    Outcome a = once();
    Outcome b = once();
    ASSERT_EQ(a.status, 0) << a.err;
    // Two empty outputs would be equal too, so the trace must hold something.
    EXPECT_FALSE(a.trace().empty());
    EXPECT_EQ(a.out, b.out);
    // With --quiet the developer log stays off standard error; the trace still has it.
    EXPECT_EQ(a.err, "");
    EXPECT_FALSE(events(a.trace(), "log").empty());
}

// The expected end of a run: last_frame counts from 0, so it is one less than the number of frames
// that ran.
struct Length {
    std::vector<std::string> args;
    long long last_frame;
    double time;
};

// googletest finds this by its name and prints the command line for a failing case, not the raw
// bytes of the struct.
void PrintTo(const Length& l, std::ostream* os) {
    for (const auto& a : l.args)
        *os << a << " ";
}

class RunLength : public RunnerRun, public ::testing::WithParamInterface<Length> {};

TEST_P(RunLength, EndsOnItsOwnAtTheAskedFrame) {
    const fs::path dump = path("dump.json");
    // The parameter is shared and constant, so its arguments are copied before more are added.
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--scene", "other", "--dump", dump.string()});
    Outcome r = vezu(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Json d = Json::parse(read_file(dump));
    EXPECT_EQ(d["f"], GetParam().last_frame);
    // The dump holds rounded times, so the parameter does too: frame 4 is at 4/60 s, written as
    // 0.066667.
    EXPECT_DOUBLE_EQ(d["t"].get<double>(), GetParam().time);
    EXPECT_EQ(d["scene"]["name"], "other");
    // The summary on standard output counts the frames that ran.
    EXPECT_NE(r.out.find("vezu: ran "), std::string::npos);
}

// A run by seconds includes the frame that lies on the limit: 0.5 s ends on frame 30 at the
// default rate and on frame 15 at 30 a second. A run by frames counts frame 0, so --frames 5 ends
// on frame 4.
INSTANTIATE_TEST_SUITE_P(
    Runner, RunLength,
    ::testing::Values(Length{{}, 600, 10.0},  // neither flag: 10 s of game time
                      Length{{"--seconds", "0.5"}, 30, 0.5},
                      Length{{"--seconds", "0.5", "--fps", "30"}, 15, 0.5},
                      Length{{"--frames", "5"}, 4, 0.066667},  // rounded as the trace rounds
                      Length{{"--frames", "1"}, 0, 0.0}));

// A command line that must be refused. An argument that begins with "@" stands for a path in the
// test's folder, which is not known when the table is built. In line, "@name" up to the next colon
// stands for the same path.
struct Refusal {
    std::vector<std::string> args;
    std::string line;  // what the one line on standard error must hold
};

void PrintTo(const Refusal& r, std::ostream* os) {
    for (const auto& a : r.args)
        *os << a << " ";
}

class RefusedRun : public RunnerRun, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedRun, ExitsTwoWithOneLineAndWritesNothing) {
    // All the bad inputs are written for each case, though a case uses one at most. The first
    // three steps here are good, so the error has to point at /steps/3.
    file("bad_at.json",
         R"({"steps": [{"at": 0, "click": "A"}, {"at": 1, "click": "A"}, {"at": 2, "click": "A"},
                           {"at": "soon", "click": "A"}]})");
    file("bad_class.json", R"({"steps": [{"at": 0, "call": "MGR_Nobody.btn_Go"}]})");
    file("bad_op.json", R"({"steps": [{"at": 0, "call": "PanelGroup.fade_away"}]})");
    file("bad_field.json", R"({"steps": [{"at": 0, "set": "UI:Canvas.width", "value": 3}]})");
    file("not_json.json", "{\"steps\": [");
    file(
        "bad_content/scenes/broken.json",
        R"({"number": 4, "name": "broken", "objects": [{"name": "A", "components": [{"type": "Wobbler"}]}]})");
    std::vector<std::string> args;
    for (std::string a : GetParam().args) {
        // "@" alone becomes the test's folder itself, which is how one case passes a folder as the
        // script.
        if (a.rfind("@", 0) == 0) a = path(a.substr(1)).string();
        args.push_back(a);
    }
    // The store and the trace are only named here, so finding either afterwards would mean the
    // program made it. The dump is written beforehand to show that it is not emptied.
    const fs::path store = path("settings.db");
    const fs::path trace = path("trace.jsonl");
    const fs::path dump = file("dump.json", "last run's dump");
    args.insert(args.begin(), {"--headless", "--store", store.string()});
    // A case that gives --trace or --dump itself keeps its own value; adding the flag again would
    // disturb what it tests.
    for (const auto& [flag, where] : {std::pair{"--trace", trace}, std::pair{"--dump", dump}})
        if (std::find(args.begin(), args.end(), flag) == args.end())
            args.insert(args.end(), {flag, where.string()});
    if (std::find(args.begin(), args.end(), "--content") == args.end())
        args.insert(args.begin(), {"--content", kContent});
    // The default arguments are left out because their store is in memory, and this test has to
    // see that no store file appears.
    Outcome r = vezu(args, false);
    EXPECT_EQ(r.status, 2);
    std::vector<std::string> lines = r.err_lines();
    ASSERT_EQ(lines.size(), 1u) << r.err;
    std::string expected = GetParam().line;
    if (auto at = expected.find('@'); at != std::string::npos) {
        // The search starts at the "@", so the colon after "vezu" is not taken by mistake. In
        // "vezu: --content @no_such_folder: not a folder" only the part from "@" up to the second
        // colon becomes a path.
        std::size_t end = expected.find(':', at);
        expected.replace(at, end - at, path(expected.substr(at + 1, end - at - 1)).string());
    }
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
    EXPECT_EQ(r.out, "");
    // Refused before anything ran: no store or trace file was made, and last run's dump is kept.
    EXPECT_FALSE(fs::exists(store));
    EXPECT_FALSE(fs::exists(trace));
    EXPECT_EQ(read_file(dump), "last run's dump");
}

// Several values sit just past a limit, such as 100000001 frames. The frame count is quoted as
// typed, even one too long for 64 bits, while --fps and --seconds are printed back as numbers, so
// 1e20 is expected as 1e+20. The cue cases that look for a cue by name bring the shipped content
// root, which replaces the small one.
INSTANTIATE_TEST_SUITE_P(
    Runner, RefusedRun,
    ::testing::Values(
        Refusal{{"--bogus"}, "vezu: The following argument was not expected: --bogus"},
        Refusal{{"--fps", "0"}, "vezu: --fps 0: expected 1 to 1000 frames per second"},
        // A language code becomes a file name: nothing but letters and a region.
        Refusal{{"--lang", "../../etc/x"}, "vezu: --lang ../../etc/x: expected a language code"},
        Refusal{{"--lang", ""}, "vezu: --lang : expected a language code"},
        Refusal{{"--fps", "1e20"}, "vezu: --fps 1e+20: expected 1 to 1000 frames per second"},
        Refusal{{"--fps", "1e-25", "--frames", "2"},
                "vezu: --fps 1e-25: expected 1 to 1000 frames per second"},
        Refusal{{"--fps", "0.5"}, "vezu: --fps 0.5: expected 1 to 1000 frames per second"},
        Refusal{{"--frames", "100000001"},
                "vezu: --frames 100000001: expected a whole number of frames from 0 to "
                "100000000"},
        Refusal{{"--frames", "99999999999999999999"},
                "vezu: --frames 99999999999999999999: expected a whole"},
        Refusal{{"--frames", "-1"}, "vezu: --frames -1: expected a whole number of frames"},
        Refusal{{"--seconds", "1e300"}, "vezu: --seconds 1e+300: expected 0 to 1000000 seconds of game time"},
        Refusal{{"--width", "100000"}, "expected a screen size from 1x1 to 16384x16384 pixels"},
        Refusal{{"--screenshot-width", "100000"},
                "vezu: --screenshot-width 100000: expected a width in pixels, 0 to 16384"},
        Refusal{{"--quality", "ultra"}, "vezu: --quality ultra: expected low or high"},
        Refusal{{"--script", "@"}, ": is a folder, expected a file"},
        Refusal{{"--safe-area", "10,20,30"},
                "vezu: --safe-area 10,20,30: expected four pixel counts L,T,R,B, each 0 to 16384"},
        Refusal{{"--safe-area", "10,-1,0,0"}, "vezu: --safe-area 10,-1,0,0: expected four pixel counts"},
        Refusal{{"--safe-area", "0,0,0,0,5"}, "vezu: --safe-area 0,0,0,0,5: expected four pixel counts"},
        Refusal{{"--safe-area", "a,b,c,d"}, "vezu: --safe-area a,b,c,d: expected four pixel counts"},
        Refusal{{"--dpi", "0"}, "vezu: --dpi 0: expected pixels per inch, 1 to 10000"},
        Refusal{{"--dpi", "nan"}, "vezu: --dpi nan: expected pixels per inch, 1 to 10000"},
        Refusal{{"--fps", "fast"}, "vezu: Could not convert: --fps = fast"},
        Refusal{{"--seconds", "1", "--frames", "10"}, "vezu: --seconds excludes --frames"},
        Refusal{{"--seconds", "-1"}, "vezu: --seconds -1: expected 0 to 1000000 seconds of game time"},
        Refusal{{"--width", "0"}, "vezu: --width 0 --height 1080: expected a screen size from 1x1"},
        Refusal{{"--pref", "level"}, "vezu: --pref level: expected KEY=VALUE"},
        Refusal{{"--pref", "=3"}, "vezu: --pref =3: expected KEY=VALUE"},
        Refusal{{"--pref", "level=three"}, "vezu: --pref level=three: \"three\" is not a 32-bit integer"},
        Refusal{{"--pref", "level=99999999999"}, "is not a 32-bit integer"},
        Refusal{{"--pref", "volume=0.5.1"}, "vezu: --pref volume=0.5.1: \"0.5.1\" is not a number"},
        Refusal{{"--scene", "42"}, "vezu: --scene 42: no such scene"},
        Refusal{{"--scene", "nowhere"}, "vezu: --scene nowhere: no such scene"},
        Refusal{{"--script", "@missing.json"}, "@missing.json: cannot read the file"},
        Refusal{{"--script", "@not_json.json"}, "@not_json.json: line 1"},
        Refusal{{"--script", "@bad_at.json"},
                "@bad_at.json: /steps/3/at: expected a number, got the text \"soon\""},
        Refusal{{"--script", "@bad_class.json"},
                "@bad_class.json: /steps/0/call: unknown class \"MGR_Nobody\""},
        Refusal{{"--script", "@bad_op.json"},
                "@bad_op.json: /steps/0/call: PanelGroup has no operation \"fade_away\""},
        Refusal{{"--script", "@bad_field.json"},
                "@bad_field.json: /steps/0/set: Canvas has no field \"width\""},
        Refusal{{"--content", "@bad_content"},
                "scenes/broken.json: /objects/0/components/0/type: unknown component type"},
        Refusal{{"--content", "@no_such_folder"}, "vezu: --content @no_such_folder: not a folder"},
        Refusal{{"--dump", "/nonexistent/dir/dump.json"},
                "vezu: --dump /nonexistent/dir/dump.json: cannot be written"},
        Refusal{{"--trace", "/nonexistent/dir/trace.jsonl"},
                "vezu: --trace /nonexistent/dir/trace.jsonl: cannot be written"},
        Refusal{{"--autoplay", "expert"},
                "vezu: --autoplay expert: expected nothing, \"novice\" or \"human\""},
        Refusal{{"--autoplay", "--difficulty", "hard"},
                "vezu: --difficulty hard: expected normal, easier or casual"},
        Refusal{{"--balance-out", "@balance.jsonl"}, "needs --autoplay, whose run it describes"},
        Refusal{{"--autoplay", "--balance-out", "/nonexistent/dir/balance.jsonl"},
                "vezu: --balance-out /nonexistent/dir/balance.jsonl: cannot be written"},
        Refusal{{"--cue", "sfx_swing_light"}, "vezu: --cue requires --out"},
        Refusal{{"--content", VEZU_SOURCE_DIR "/content", "--cue", "sfx_swng_light", "--out", "@swing.wav"},
                "vezu: --cue sfx_swng_light: no such cue (did you mean sfx_swing_light?)"},
        Refusal{{"--content", VEZU_SOURCE_DIR "/content", "--cue", "sfx_swing_light", "--out",
                 "/nonexistent/dir/swing.wav"},
                "vezu: --out /nonexistent/dir/swing.wav: cannot be written"}));

// A designer listens to a patch: the cue's sound as a WAV file, and nothing is run.
// The shipped game played by the bot in English and in Czech: the same trace event for event, and
// dumps that differ in nothing but the texts of Text components, all of which do differ somewhere.
TEST_F(RunnerRun, TheLanguageChangesTheTextsAndNothingElse) {
    const std::string content = VEZU_SOURCE_DIR "/content";
    std::map<std::string, Json> dumps;
    std::map<std::string, std::string> traces;
    // The list holds plain C strings; taking each as a std::string is what lets a file ending be
    // added with +.
    for (const std::string lang : {"en", "cs"}) {
        const fs::path trace = path(lang + ".jsonl"), dump = path(lang + ".dump.json");
        const Outcome r =
            vezu({"--headless", "--content", content, "--store", ":memory:", "--lang", lang, "--autoplay",
                  "--seconds", "40", "--trace", trace.string(), "--dump", dump.string()},
                 false);
        ASSERT_EQ(r.status, 0) << r.err;
        // Neither language may cause a warning, so a complaint logged in only one of them fails
        // here.
        EXPECT_EQ(r.err, "") << lang;
        traces[lang] = read_file(trace);
        dumps[lang] = Json::parse(read_file(dump));
    }
    EXPECT_FALSE(traces["en"].empty());
    // The strings are compared inside EXPECT_TRUE so that a failure does not print both whole
    // traces.
    EXPECT_TRUE(traces["en"] == traces["cs"]) << "the traces differ";
    const Json& en = dumps["en"];
    const Json& cs = dumps["cs"];
    // Objects are paired by their index below, which needs lists of the same length.
    ASSERT_EQ(en["objects"].size(), cs["objects"].size());
    EXPECT_EQ(en["store"], cs["store"]);
    int texts_differing = 0;
    for (std::size_t k = 0; k < en["objects"].size(); ++k) {
        // These are copies, since the texts are cut out of them before the comparison.
        Json a = en["objects"][k], b = cs["objects"][k];
        ASSERT_EQ(a["components"].size(), b["components"].size()) << a["obj"];
        for (std::size_t n = 0; n < a["components"].size(); ++n) {
            Json& ca = a["components"][n];
            Json& cb = b["components"][n];
            // If just one of the two is a Text, nothing is erased and the comparison of the whole
            // objects reports it.
            if (ca["type"] != "Text" || cb["type"] != "Text") continue;
            if (ca["fields"]["text"] != cb["fields"]["text"]) ++texts_differing;
            ca["fields"].erase("text");
            cb["fields"].erase("text");
        }
        EXPECT_EQ(a, b) << a["obj"];
    }
    // If the language had no effect, both dumps would be equal and the checks above would all
    // pass; this one would not.
    EXPECT_GT(texts_differing, 10);
}

TEST_F(RunnerRun, CueIsWrittenToAWavFileOfItsLength) {
    const fs::path wav = path("swing.wav");
    Outcome r = vezu(
        {"--content", VEZU_SOURCE_DIR "/content", "--cue", "sfx_swing_light", "--out", wav.string()}, false);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("sfx_swing_light (patch, 0.350 s)"), std::string::npos) << r.out;
    std::string error;
    auto data = decode_sound_file(wav.string(), error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->rate, 48000);
    // The tolerance of 0.0001 s is under five samples at 48000 a second, where 0.35 s makes 16800.
    EXPECT_NEAR(data->length(), 0.35, 1e-4);
}

// A recording is decoded when content loads: a good Ogg file is written at 48 kHz for its length,
// and a damaged one stops the export with the file and the field before anything decodes it again.
TEST_F(RunnerRun, ARecordedCueIsExportedAndADamagedOneIsAContentError) {
    // 4410 samples at 22050 a second last 0.2 s; at 48000 a second the exported file needs 9600
    // for the same length.
    std::vector<unsigned char> ogg = test::encode_ogg(1, 22050, test::sine(1, 22050, 4410));
    file("rec/audio/cues.json", R"({"cues": {"sfx_door": {"file": "audio/door.ogg"}}})");
    // Building the string from two iterators keeps the zero bytes, where a C string would stop at
    // the first.
    file("rec/audio/door.ogg", std::string(ogg.begin(), ogg.end()));
    const fs::path wav = path("door.wav");
    const std::vector<std::string> args = {"--content", path("rec").string(), "--cue", "sfx_door",
                                           "--out",     wav.string()};
    Outcome r = vezu(args, false);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("sfx_door (file, 0.200 s)"), std::string::npos) << r.out;
    std::string error;
    auto data = decode_sound_file(wav.string(), error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->rate, 48000);
    EXPECT_NEAR(data->length(), 0.2, 1e-4);

    // The first export is removed, so a file found at the end could only come from the second run.
    fs::remove(wav);
    // An exclusive or with a value other than zero is sure to change the byte. It lies in the
    // third page, and each Ogg page carries a checksum, so one changed byte is enough to give the
    // damage away.
    ogg[test::ogg_pages(ogg)[2] + 30] ^= 0x5A;
    file("rec/audio/door.ogg", std::string(ogg.begin(), ogg.end()));
    r = vezu(args, false);
    EXPECT_EQ(r.status, 2);
    // The message leads with the cue list and the field that names the recording. The byte
    // position after it is left out of the comparison.
    EXPECT_NE(
        r.err.find(
            "audio/cues.json: /cues/sfx_door/file: the sound file \"audio/door.ogg\" is damaged at byte"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(wav));
}

TEST_F(RunnerRun, DemoSceneRunsItsScriptOnTheRepositorysContent) {
    // No --content is given, so the program uses its default content root.
    Outcome r = vezu({"--headless", "--store", ":memory:", "--scene", "demo", "--seconds", "5", "--script",
                      VEZU_SOURCE_DIR "/content/scripts/demo.json", "--trace", "-", "--quiet"},
                     false);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> trace = r.trace();
    ASSERT_FALSE(trace.empty());
    // Without --pref nothing is stored before the scene builds, so the scene event comes first.
    EXPECT_EQ(trace[0]["ev"], "scene");
    EXPECT_EQ(trace[0]["index"], 90);
    std::vector<std::string> seen;
    // Only these three kinds are kept, each shortened to frame, kind and object, so other events
    // in the scene do not upset the list.
    for (const auto& e : trace)
        if (e["ev"] == "group" || e["ev"] == "clip" || e["ev"] == "text")
            seen.push_back(std::to_string(e["f"].get<int>()) + " " + e["ev"].get<std::string>() + " " +
                           e["obj"].get<std::string>());
    EXPECT_EQ(seen,
              (std::vector<std::string>{"30 group UI/Panels/Menu", "90 group UI/Panels/Menu",
                                        "120 clip UI/Panels/Menu", "180 text UI/Panels/Menu/txt_Info"}));
}

TEST_F(RunnerRun, StandardErrorShowsTheWarningsEverythingWithVerboseNothingWithQuiet) {
    // The first level logs its nav mesh (a developer line); the script's click on nothing is a
    // warning.
    const fs::path script = file("miss.json", R"({"steps": [{"at": 0.5, "click": "Nowhere"}]})");
    const std::string warning = "script: " + script.string() + ": /steps/0: no element at \"Nowhere\"";
    struct Case {
        std::vector<std::string> flags;
        std::vector<std::string> err;
    };
    // By default only the warning is expected, with --verbose the developer line as well, and with
    // --quiet nothing.
    for (const Case& c : {Case{{}, {warning}}, Case{{"--verbose"}, {"nav mesh built (51 polys)", warning}},
                          Case{{"--quiet"}, {}}}) {
        std::vector<std::string> args{
            "--headless",          "--store", ":memory:", "--scene",       "1",
            "--seconds",           "1",       "--script", script.string(), "--trace",
            path("trace").string()};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        Outcome r = vezu(args, false);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> err = r.err_lines();
        // The default and quiet runs must match line for line. A verbose run may print more
        // developer lines than the two named, so there each expected line is only looked for.
        if (c.flags.empty() || c.flags[0] != "--verbose") {
            EXPECT_EQ(err, c.err) << (c.flags.empty() ? "default" : c.flags[0]);
        } else {
            // Every developer line, the level's own among them.
            for (const std::string& line : c.err)
                EXPECT_NE(std::find(err.begin(), err.end(), line), err.end()) << line;
        }
        // The trace has every line whatever standard error shows.
        const std::string trace = read_file(path("trace"));
        EXPECT_NE(trace.find("nav mesh built (51 polys)"), std::string::npos);
        EXPECT_NE(trace.find("no element at"), std::string::npos);
    }
}

TEST_F(RunnerRun, HelpListsTheFlagsTheScriptActionsAndTheTraceEvents) {
    Outcome r = vezu({"--help"}, false);
    EXPECT_EQ(r.status, 0);
    // The flags are searched for as bare text, so the layout and wording of the help can change
    // without breaking this.
    for (const char* flag : {"--headless", "--content", "--scene", "--store", "--pref", "--seed", "--fps",
                             "--seconds", "--frames", "--script", "--trace", "--dump", "--width", "--height",
                             "--autoplay", "--verbose", "--quiet"})
        EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
    for (const char* word :
         {"\"call\"", "\"click\"", "\"axis\"", "\"key\"", "\"set\"",   "scene", "load",   "store",
          "cue",      "clip",      "group",    "active",  "button",    "text",  "stage",  "state",
          "spawn",    "destroy",   "anim",     "log",     "timescale", "url",   "release"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST_F(RunnerRun, WithoutHeadlessItStillRunsHeadless) {
    const fs::path dump = path("dump.json");
    // The default arguments contain --headless, so they are turned off and the content and store
    // are given by hand.
    Outcome r = vezu({"--content", kContent, "--store", ":memory:", "--scene", "other", "--frames", "3",
                      "--dump", dump.string()},
                     false);
    EXPECT_EQ(r.status, 0) << r.err;
    // Three frames are numbered 0, 1 and 2.
    EXPECT_EQ(Json::parse(read_file(dump))["f"], 2);
}

}  // namespace
}  // namespace vezu
