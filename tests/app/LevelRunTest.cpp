#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// End to end: build/vezu on the shipped levels, as QA plays them.

namespace vezu {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct LevelTrace {
    int status = -1;
    std::vector<Json> trace;
    std::string err;

    std::vector<Json> events(const std::string& ev) const {
        std::vector<Json> out;
        for (const auto& e : trace)
            if (e["ev"] == ev) out.push_back(e);
        return out;
    }
    std::vector<std::string> stages() const {
        std::vector<std::string> out;
        for (const auto& e : events("stage"))
            out.push_back(e["stage"].get<std::string>() + "@" + std::to_string(e["f"].get<long long>()));
        return out;
    }
};

// The shipped content, an empty in-memory store, the trace on standard output.
LevelTrace vezu(const std::vector<std::string>& args) {
    const fs::path dir =
        fs::path(::testing::TempDir()) /
        ("vezu_levels_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir);
    std::string cmd = quoted(VEZU_BINARY) + " --headless --store :memory: --quiet --trace -";
    for (const auto& a : args)
        cmd += " " + quoted(a);
    cmd += " >" + quoted((dir / "out").string()) + " 2>" + quoted((dir / "err").string()) + " </dev/null";
    LevelTrace r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream out(dir / "out");
    for (std::string line; std::getline(out, line);) {
        Json j = Json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("ev")) r.trace.push_back(std::move(j));
    }
    std::stringstream err;
    err << std::ifstream(dir / "err").rdbuf();
    r.err = err.str();
    fs::remove_all(dir);
    return r;
}

TEST(LevelRun, AFreshStartOfTheYardPlaysItsIntroAndOpensTheWaveFight) {
    LevelTrace r = vezu({"--scene", "1", "--seconds", "13"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.stages(), (std::vector<std::string>{"SceneStart@0", "LevelGame@720"}));
    std::vector<std::string> signals;
    for (const auto& e : r.events("signal"))
        signals.push_back(e["op"].get<std::string>());
    EXPECT_EQ(signals, (std::vector<std::string>{"TalkStart", "TalkStart", "TalkStart", "TalkStop",
                                                 "SceneStart_End"}));
    bool difficulty = false;
    for (const auto& e : r.events("group"))
        if (e["obj"] == "UI/Panels/Difficulty" && e["opacity"] == 1.0) difficulty = e["f"] == 720;
    EXPECT_TRUE(difficulty) << "the wave fight begins with the difficulty choice";
    const auto spawns = r.events("spawn");
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0]["template"], "vezu");
    EXPECT_TRUE(r.events("destroy").empty()) << "the world's teardown is not traced";
}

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
    EXPECT_EQ(r.stages(), (std::vector<std::string>{"SceneEnd@0", "BossFight@600"}));
    std::vector<std::string> strobes;
    for (const auto& e : r.events("clip"))
        if (e["clip"] == "ani_strobe") strobes.push_back(e["obj"].get<std::string>() + "@" + e["f"].dump());
    EXPECT_EQ(strobes,
              (std::vector<std::string>{"Level/Outro/Lights/Strobe1@0", "Level/Outro/Lights/Strobe2@0",
                                        "Level/Outro/Lights/Strobe3@0"}));
    const auto signals = r.events("signal");
    ASSERT_FALSE(signals.empty());
    EXPECT_EQ(signals.back()["op"], "SceneEnd_End");
    EXPECT_TRUE(r.events("spawn").empty()) << "the boss fight brings its own heroine";
}

}  // namespace
}  // namespace vezu
