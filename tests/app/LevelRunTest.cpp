/*
 * Runs the built program headless as a child process and judges it only by its exit status, its
 * error text and the JSON trace it prints. The helper vezu() gathers these into a LevelTrace,
 * whose methods pick out events by kind for the tests. Times given to the program are in seconds
 * while the trace counts frames, 60 to the second, so an expected frame such as 720 means 12 s
 * into the run.
 */
#include <unistd.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/AnimWrites.hpp"
#include "support/VezuProcess.hpp"

// End to end: build/vezu on the shipped levels, as QA plays them.

namespace vezu {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct LevelTrace {
    int status = -1;
    std::vector<Json> trace;
    std::string err;

    // Filters the trace after with_anim_writes has been over it, so that a test can read an
    // animation write's obj, op and param straight from an event. Trace order is kept, which the
    // order checks below rely on. The key is read from a const object, so each event has to carry
    // "ev".
    std::vector<Json> events(const std::string& ev) const {
        std::vector<Json> out;
        for (const auto& e : test::with_anim_writes(trace))
            if (e["ev"] == ev) out.push_back(e);
        return out;
    }
    std::vector<std::string> stages() const {
        std::vector<std::string> out;
        // Joins name and frame into one string, such as "LevelGame@720", so one comparison covers
        // which stages came, in what order and when.
        for (const auto& e : events("stage"))
            out.push_back(e["stage"].get<std::string>() + "@" + std::to_string(e["f"].get<long long>()));
        return out;
    }
};

// The shipped content, an empty in-memory store, the trace on standard output.
LevelTrace vezu(const std::vector<std::string>& args) {
    // The folder's name holds the process id and the running test's name. current_test_info() is
    // null outside a test, so this helper may only be called from within one.
    const fs::path dir = fs::path(::testing::TempDir()) /
                         // By process too: another build's suite may run the same test at the same time.
                         ("vezu_levels_" + std::to_string(getpid()) + "_" +
                          std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir);
    // The trace goes to standard output, which is caught in the file "out"; the caller's own
    // arguments follow these fixed ones.
    std::vector<std::string> all{"--headless", "--store", ":memory:", "--quiet", "--trace", "-"};
    all.insert(all.end(), args.begin(), args.end());
    LevelTrace r;
    r.status = test::run_vezu(all, dir / "out", dir / "err");
    // Both files must be read before the folder is removed below.
    r.trace = test::read_trace(dir / "out");
    r.err = test::read_file(dir / "err");
    fs::remove_all(dir);
    return r;
}

TEST(LevelRun, AFreshStartOfTheYardPlaysItsIntroAndOpensTheWaveFight) {
    LevelTrace r = vezu({"--scene", "1", "--seconds", "13"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The intro lasts 720 / 60 = 12 s, so the 13 s run leaves one second in which the fight's
    // opening can be seen.
    EXPECT_EQ(r.stages(), (std::vector<std::string>{"SceneStart@0", "LevelGame@720"}));
    std::vector<std::string> signals;
    for (const auto& e : r.events("signal"))
        signals.push_back(e["op"].get<std::string>());
    EXPECT_EQ(signals, (std::vector<std::string>{"TalkStart", "TalkStart", "TalkStart", "TalkStop",
                                                 "SceneStart_End"}));
    bool difficulty = false;
    // The last full-opacity event of the panel decides: if it were shown again at another frame,
    // the flag would go back to false.
    for (const auto& e : r.events("group"))
        if (e["obj"] == "UI/Panels/Difficulty" && e["opacity"] == 1.0) difficulty = e["f"] == 720;
    EXPECT_TRUE(difficulty) << "the wave fight begins with the difficulty choice";
    const auto spawns = r.events("spawn");
    // An assertion rather than an expectation, because the next line indexes the first spawn.
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0]["template"], "vezu");
    EXPECT_TRUE(r.events("destroy").empty()) << "the world's teardown is not traced";
}

// With rpl=1 the fight stage opens at frame 0 instead of 720, so two seconds of play are enough,
// and none of the intro's signals may appear.
TEST(LevelRun, RestartAfterADeathSkipsTheIntro) {
    LevelTrace r = vezu({"--scene", "1", "--seconds", "2", "--pref", "rpl=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.stages(), std::vector<std::string>{"LevelGame@0"});
    EXPECT_TRUE(r.events("signal").empty());
    EXPECT_EQ(r.events("spawn").size(), 1u);
}

TEST(LevelRun, RestartOnceTheBossWasInPlayStartsTheTowerAtItsOutro) {
    LevelTrace r = vezu({"--scene", "3", "--seconds", "12", "--pref", "rpl=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The outro stage runs from frame 0 to the boss fight at 600, that is 10 s, which leaves 2 s
    // of the 12 s run for the fight.
    EXPECT_EQ(r.stages(), (std::vector<std::string>{"SceneEnd@0", "BossFight@600"}));
    std::vector<std::string> strobes;
    // The frame is a number, so dump() gives bare digits, and the three strobes must all start on
    // frame 0 in this order.
    for (const auto& e : r.events("clip"))
        if (e["clip"] == "ani_strobe") strobes.push_back(e["obj"].get<std::string>() + "@" + e["f"].dump());
    EXPECT_EQ(strobes,
              (std::vector<std::string>{"Level/Outro/Lights/Strobe1@0", "Level/Outro/Lights/Strobe2@0",
                                        "Level/Outro/Lights/Strobe3@0"}));
    const auto signals = r.events("signal");
    // back() on an empty vector is undefined, so the test stops here when no signal came.
    ASSERT_FALSE(signals.empty());
    EXPECT_EQ(signals.back()["op"], "SceneEnd_End");
    // The Boss's helper shoots (projectiles are spawned), but no heroine is.
    for (const auto& e : r.events("spawn"))
        EXPECT_NE(e["template"], "vezu") << "the boss fight brings its own heroine";
}

}  // namespace
}  // namespace vezu

namespace vezu {
namespace {

// A scripted heroine in the yard: picks a difficulty, walks, turns, sidesteps, attacks (a heavy
// press while she still swings is not taken), takes two heavy hits, dies, and the director
// reloads the level seven seconds later.
TEST(LevelRun, AScriptedHeroineFightsDiesAndTheYardReloads) {
    // The process id keeps two suites running at once from overwriting each other's script.
    const fs::path script =
        fs::path(::testing::TempDir()) / ("vezu_heroine_script_" + std::to_string(getpid()) + ".json");
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before the program reads it.
    std::ofstream(script) << R"({"steps": [
        {"at": 1.0, "click": "UI/Panels/Difficulty/btn_Normal"},
        {"at": 1.2, "click": "UI/Panels/Controls/Instructions/btn_GotIt"},
        {"at": 1.45, "axis": "Vertical", "value": -1.0},
        {"at": 1.55, "axis": "Horizontal", "value": 1.0},
        {"at": 1.65, "axis": "Horizontal", "value": 0.0},
        {"at": 3.0, "axis": "Vertical", "value": 0.0},
        {"at": 3.05, "click": "UI/Panels/Controls/btn_SidestepLeft"},
        {"at": 3.8, "click": "UI/Panels/Controls/btn_AttackLight"},
        {"at": 4.1, "click": "UI/Panels/Controls/btn_AttackHeavy"},
        {"at": 6.6, "call": "Vezu:MGR_Character.checkHealth", "args": [60]},
        {"at": 7.0, "call": "Vezu:MGR_Character.checkHealth", "args": [60]}]})";
    // The last scripted hit falls at 7.0 s and the reload comes 7 s after the death, so 18 s leave
    // room to see it. The rpl=1 preference skips the intro; without it the clicks and moves would
    // fall into the first 12 s.
    LevelTrace r = vezu({"--scene", "1", "--pref", "rpl=1", "--seconds", "18", "--script", script.string()});
    fs::remove(script);
    ASSERT_EQ(r.status, 0) << r.err;

    // The heroine's own animation triggers and cues, in order.
    std::vector<std::string> seen;
    // Triggers and cues are gathered in one pass, so their order relative to each other is the
    // trace's order.
    for (const auto& e : test::with_anim_writes(r.trace)) {
        if (e["ev"] == "anim" && e["obj"] == "Vezu/Weapon" && e["op"] == "trigger")
            seen.push_back(e["param"].get<std::string>());
        if (e["ev"] == "cue" && e["op"] == "play") {
            const std::string cue = e["cue"];
            if (cue.rfind("sys_button_light", 0) == 0 || cue.rfind("sys_button_heavy", 0) == 0 ||
                cue.rfind("sfx_swing", 0) == 0 || cue == "sfx_death_vezu" || cue == "mus_death_Vezu")
                seen.push_back(cue);
        }
    }
    // The first wave's brawlers reach her before her heavy chain could follow the light one, so
    // the heavy button's press is tried while she still swings and is not taken.
    const std::vector<std::string> expected{
        "Slide_Left", "sys_button_light", "Attack_Light_A", "sfx_swing_light",
        "Die",        "sfx_death_vezu",   "mus_death_Vezu"};
    // Looks for the expected names as a subsequence: the cursor moves on only at a match, and
    // other entries in between are passed over. With Slide_Left, sfx_swing_heavy, sys_button_light
    // seen, the middle one is skipped and two names are matched. A missing or late name stops the
    // cursor, so the shorter list then fails the comparison.
    std::vector<std::string> in_order;
    std::size_t next = 0;
    for (const auto& s : seen)
        if (next < expected.size() && s == expected[next]) in_order.push_back(s), ++next;
    EXPECT_EQ(in_order, expected) << "seen: " << ::testing::PrintToString(seen);

    bool walked = false, turned = false;
    // Only writes of true count, since a flag being cleared does not show that the movement began.
    for (const auto& e : r.events("anim"))
        if (e["obj"] == "Vezu/Weapon" && e["op"] == "bool" && e["value"] == true) {
            walked = walked || e["param"] == "Bool_Moving";
            turned = turned || e["param"] == "Bool_Rotating";
        }
    EXPECT_TRUE(walked && turned);

    // Frame 0 is a real frame, so -1 marks an event that never came.
    long long died = -1, reloaded = -1;
    for (const auto& e : r.events("state"))
        if (e["of"] == "MGR_Character" && e["state"] == "Die") died = e["f"];
    for (const auto& e : r.events("load"))
        if (e.value("name", "") == "level1") reloaded = e["f"];
    // Without this stop, a run with no death would go on to compare the reload with frame -1 +
    // 420.
    ASSERT_GE(died, 0);
    // The wait is exact to the frame: a death at frame 430 calls for the reload at 850.
    EXPECT_EQ(reloaded, died + 7 * 60) << "the same scene loads again 7 s after the death";
}

}  // namespace
}  // namespace vezu
