#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// End to end: build/vezu --autoplay, the game playing itself through its on-screen buttons and
// joystick axes, on the shipped content and an empty in-memory store.

namespace vezu {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct BotRun {
    int status = -1;
    std::vector<std::string> lines;  // the bot's lines on standard output
    std::vector<Json> trace;
    std::string err;

    std::vector<Json> events(const std::string& ev) const {
        std::vector<Json> out;
        for (const auto& e : test::with_anim_writes(trace))
            if (e["ev"] == ev) out.push_back(e);
        return out;
    }
    bool said(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string said_all() const {
        std::string all;
        for (const auto& l : lines)
            all += l + "\n";
        return all;
    }
    // The scene each event happened in: a scene's own build event opens it.
    std::vector<int> scenes() const {
        std::vector<int> out;
        int scene = -1;
        for (const auto& e : trace) {
            if (e["ev"] == "scene") scene = e["index"].get<int>();
            out.push_back(scene);
        }
        return out;
    }
};

// The trace goes to a file, so that standard output carries the bot's lines.
BotRun autoplay(const std::vector<std::string>& args) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(::testing::TempDir()) /
                         ("vezu_autoplay_" + std::to_string(getpid()) + "_" + std::string(info->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<std::string> all{
        "--headless", "--autoplay", "--store", ":memory:", "--quiet", "--trace", (dir / "trace").string()};
    all.insert(all.end(), args.begin(), args.end());
    BotRun r;
    r.status = test::run_vezu(all, dir / "out", dir / "err");
    std::ifstream out(dir / "out");
    for (std::string line; std::getline(out, line);)
        if (line.rfind("autoplay: ", 0) == 0) r.lines.push_back(line);
    r.trace = test::read_trace(dir / "trace");
    r.err = test::read_file(dir / "err");
    fs::remove_all(dir);
    return r;
}

TEST(Autoplay, PicksTheFirstLevelOnTheTitleAndTheNormalDifficulty) {
    BotRun r = autoplay({"--seconds", "25"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.said("autoplay: title: level 1 picked at")) << r.said_all();
    ASSERT_FALSE(r.events("load").empty());
    EXPECT_EQ(r.events("load").front()["index"], 1) << "the title's first button, the only one unlocked";
    bool normal = false;
    for (const auto& e : r.events("log"))
        normal = normal || e["text"] == "btn_Difficulty";
    EXPECT_TRUE(normal) << "the Difficulty panel was answered by its button";
    EXPECT_TRUE(r.said("autoplay: level 1 stage LevelGame at")) << r.said_all();
    EXPECT_TRUE(r.said("autoplay: level 1: difficulty normal at")) << r.said_all();
    EXPECT_TRUE(r.said("autoplay: result: level 1 not finished at 25.0 s")) << r.said_all();
}

TEST(Autoplay, FinishesTheYardFromAnEmptyStoreWithinTenMinutes) {
    BotRun r = autoplay({});
    ASSERT_EQ(r.status, 0) << r.err << r.said_all();
    const auto scenes = r.scenes();
    bool level_end = false, lck = false, next = false;
    for (std::size_t k = 0; k < r.trace.size(); ++k) {
        const Json& e = r.trace[k];
        if (scenes[k] != 1) continue;
        if (e["ev"] == "stage" && e["stage"] == "LevelEnd") level_end = true;
        if (e["ev"] == "store" && e["key"] == "lck" && e["value"] == 2) lck = level_end;
        if (e["ev"] == "load" && e.value("index", -1) == 2) {
            next = lck;
            EXPECT_LE(e["t"].get<double>(), 600.0);
        }
    }
    EXPECT_TRUE(level_end && lck && next) << "LevelEnd, then \"lck\" 2, then scene 2 loading";
    EXPECT_TRUE(r.said("autoplay: result: level 1 finished at")) << r.said_all();
    // The run ends with the frame that asks for scene 2, which is never built: no scene event,
    // no second nav mesh, and the run's last line names level 1.
    EXPECT_EQ(r.events("scene").back()["index"], 1) << "scene 2 is asked for, not built";
    int nav_builds = 0;
    for (const auto& e : r.events("log"))
        nav_builds += e["text"].get<std::string>().rfind("nav mesh built", 0) == 0;
    EXPECT_EQ(nav_builds, 1) << "only the yard's";
    EXPECT_FALSE(r.said("autoplay: level 2 loaded")) << r.said_all();
}

TEST(Autoplay, ScoresInTheEndlessLevel) {
    BotRun r = autoplay({"--scene", "4", "--seconds", "240"});
    ASSERT_EQ(r.status, 0) << r.err;
    int best = 0;
    for (const auto& e : r.events("store"))
        if (e["key"] == "scr") best = std::max(best, e["value"].get<int>());
    EXPECT_GT(best, 0) << r.said_all();
    EXPECT_TRUE(r.said("\"scr\"")) << r.said_all();
}

// The novice at casual difficulty, with one balance line about its run: the fields a designer
// reads, and what the run itself showed (its difficulty button, her health, her hurts).
TEST(Autoplay, TheNoviceWritesOneBalanceLineAboutItsRun) {
    const fs::path out =
        fs::path(::testing::TempDir()) / ("vezu_balance_" + std::to_string(getpid()) + ".jsonl");
    fs::remove(out);
    BotRun r = autoplay({"--autoplay", "novice", "--scene", "1", "--difficulty", "casual", "--seconds", "60",
                         "--balance-out", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.said("autoplay: level 1: difficulty casual at")) << r.said_all();
    std::ifstream in(out);
    std::vector<Json> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(Json::parse(line));
    fs::remove(out);
    ASSERT_EQ(lines.size(), 1u);
    const Json& b = lines[0];
    EXPECT_EQ(b["level"], 1);
    EXPECT_EQ(b["seed"], 1);
    EXPECT_EQ(b["difficulty"], "casual");
    EXPECT_EQ(b["profile"], "novice");
    EXPECT_EQ(b["finished"], false) << "a minute is too short for the yard";
    for (const char* key : {"deaths", "kills", "score", "damage_total"})
        EXPECT_TRUE(b[key].is_number_integer()) << key;
    EXPECT_TRUE(b["damage"].is_object() && b["waves"].is_array());
    ASSERT_GE(b["health"].size(), 40u) << "one sample a second while she is there";
    EXPECT_EQ(b["health"][0][1], 1.0);
    long long total = 0;
    for (const auto& [kind, amount] : b["damage"].items())
        total += amount.get<long long>();
    EXPECT_EQ(total, b["damage_total"].get<long long>());
    // From an attack's start to its hit, by kind: only kinds that hurt her, and never before the
    // attack began; a shot cannot land before it leaves the gun, a quarter second in.
    ASSERT_TRUE(b["hit_delay"].is_object());
    EXPECT_FALSE(b["hit_delay"].empty()) << "she was hurt, so some attack's hit was timed";
    for (const auto& [kind, delays] : b["hit_delay"].items()) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(b["damage"].contains(kind));
        ASSERT_FALSE(delays.empty());
        for (const auto& d : delays) {
            EXPECT_GE(d.get<double>(), 0.0);
            EXPECT_LE(d.get<double>(), b["seconds"].get<double>());
            if (kind == "shooter") {
                EXPECT_GE(d.get<double>(), 0.25);
            }
        }
    }
    // No sidestep from a novice.
    for (const auto& e : r.events("anim"))
        EXPECT_NE(e.value("param", ""), "Slide_Left");
}

// The human player: a seed plays the same run again to the byte, another seed another run. It
// taps both attack buttons and sidesteps some of the wind-ups it sees.
TEST(Autoplay, TheHumanRepeatsItsRunForItsSeedAndPlaysAnotherForAnother) {
    auto with_seed = [](const char* seed) {
        return autoplay({"--autoplay", "human", "--scene", "1", "--seconds", "45", "--seed", seed});
    };
    const BotRun a = with_seed("3");
    const BotRun again = with_seed("3");
    const BotRun other = with_seed("4");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_FALSE(a.trace.empty());
    EXPECT_EQ(a.trace, again.trace);
    EXPECT_NE(a.trace, other.trace);
    int light = 0, heavy = 0, steps = 0;
    for (const auto& e : a.events("state")) {
        if (e.value("of", "") != "MGR_Character") continue;
        light += e.value("state", "") == "Attack_Light";
        heavy += e.value("state", "") == "Attack_Heavy";
    }
    for (const auto& e : a.events("anim"))
        steps += e.value("param", "").rfind("Slide_", 0) == 0;
    EXPECT_GT(light, 0) << a.said_all();
    EXPECT_GT(heavy, 0) << a.said_all();
    EXPECT_GT(steps, 0) << "no wind-up sidestepped";
}

TEST(Autoplay, GivesUpAfterTenMinutesWhenTheGoalCannotBeReached) {
    // The small test content has no level to pick.
    BotRun r = autoplay({"--content", VEZU_SOURCE_DIR "/tests/content"});
    EXPECT_EQ(r.status, 1) << r.err;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "autoplay: result: no level started by 600.0 s of game time");
}

}  // namespace
}  // namespace vezu
