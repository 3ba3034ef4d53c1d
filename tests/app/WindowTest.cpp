#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <nlohmann/json.hpp>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include "platform/content/Content.hpp"
#include "platform/content/Schema.hpp"
#include "platform/render/FontAtlas.hpp"
#include "platform/render/FontPath.hpp"
#include "platform/scene/Place.hpp"
#include "platform/window/FramePacer.hpp"
#include "support/VezuProcess.hpp"
#include "support/WindowSession.hpp"

// The game in a real window, end to end: build/vezu under a virtual X server (xvfb-run, Mesa's
// llvmpipe), input injected from outside with xdotool, pictures judged by tolerant measures.
// Each run takes its game time in real time, so the runs are kept to a few seconds.

namespace vezu {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::have;
using test::kWindowEnv;
using test::read_file;
using test::read_trace;
using test::shell_quoted;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    explicit Picture(const fs::path& png) {
        int channels = 0;
        unsigned char* data = stbi_load(png.c_str(), &width, &height, &channels, 3);
        if (data == nullptr) return;
        rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
        stbi_image_free(data);
    }
    bool loaded() const { return !rgb.empty(); }
    // The share of pixels within `tolerance` of `colour` in each channel.
    double share_near(int r, int g, int b, int tolerance) const {
        std::size_t near = 0;
        for (std::size_t k = 0; k + 2 < rgb.size(); k += 3)
            if (std::abs(rgb[k] - r) <= tolerance && std::abs(rgb[k + 1] - g) <= tolerance &&
                std::abs(rgb[k + 2] - b) <= tolerance)
                ++near;
        return rgb.empty() ? 0.0 : static_cast<double>(near) / static_cast<double>(rgb.size() / 3);
    }
    // Mean of the three channels over the picture, 0..255.
    double brightness() const {
        double sum = 0.0;
        for (unsigned char c : rgb)
            sum += c;
        return rgb.empty() ? 0.0 : sum / static_cast<double>(rgb.size());
    }
    // The share of pixels whose colour differs from the other picture's by more than a little.
    double changed_share(const Picture& other) const {
        if (other.rgb.size() != rgb.size() || rgb.empty()) return 1.0;
        std::size_t changed = 0;
        for (std::size_t k = 0; k < rgb.size(); k += 3) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(rgb[k + c]) - int(other.rgb[k + c])));
            if (d > 12) ++changed;
        }
        return static_cast<double>(changed) / static_cast<double>(rgb.size() / 3);
    }
};

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have("xvfb-run") || !have("xauth"))
            GTEST_SKIP() << "xvfb-run or xauth is not installed (Debian: xvfb xauth): window tests skipped";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("vezu_") + std::to_string(getpid()) + "_window_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    fs::path path(const std::string& name) const { return dir_ / name; }
    fs::path file(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name) << text;
        return dir_ / name;
    }

    // The sound driver of the window's run: silent unless a test listens.
    std::string audio_env_ = "SDL_AUDIODRIVER=dummy";

    void need_xdotool() {
        if (!have("xdotool")) GTEST_SKIP() << "xdotool is not installed: this window test is skipped";
    }

    // build/vezu in a window on a virtual 1280x720 screen, from the test's folder (F12 writes
    // there with --store :memory:), with xdotool commands played at it once its window is up.
    // Returns the exit status; standard error is kept in err.txt.
    int windowed(const std::vector<std::string>& args, const std::vector<std::string>& xdotool = {},
                 const std::string& screen = "1280x720") {
        return test::run_windowed(dir_, args, xdotool, audio_env_, screen);
    }
    int headless(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--headless"};
        all.insert(all.end(), args.begin(), args.end());
        return test::run_vezu(all, path("hout.txt"), path("herr.txt"));
    }
    // The window really opened (a fallback to headless would make every comparison trivial).
    void expect_window_opened() {
        EXPECT_NE(read_file(path("err.txt")).find("vezu: window: 1280x720 pixels"), std::string::npos)
            << read_file(path("err.txt"));
    }

    static const Json* object(const Json& dump, const std::string& path) {
        for (const auto& o : dump["objects"])
            if (o["obj"] == path) return &o;
        return nullptr;
    }

    fs::path dir_;
};

// The yard after a death: the fight's pages are up at once, the first wave comes in, and the
// script walks, turns and strikes while physics, navigation and the director run.
TEST_F(WindowRun, TheSameScriptWritesTheSameTraceInTheWindowAsHeadlessThroughAResize) {
    const fs::path script = file("script.json", R"({"steps": [
        {"at": 0.5, "click": "UI/Panels/Difficulty/btn_Normal"},
        {"at": 0.7, "click": "UI/Panels/Controls/Instructions/btn_GotIt"},
        {"at": 1.0, "axis": "Vertical", "value": 1.0},
        {"at": 1.6, "axis": "Horizontal", "value": 0.5},
        {"at": 2.0, "click": "UI/Panels/Controls/btn_AttackLight", "count": 2},
        {"at": 2.4, "key": "space", "down": true},
        {"at": 2.8, "key": "space", "down": false},
        {"at": 3.0, "click": "UI/Panels/Controls/btn_SidestepLeft"}]})");
    const std::vector<std::string> flags{
        "--store", ":memory:", "--scene",       "1",       "--pref", "rpl=1",    "--seconds", "3.5", "--seed",
        "3",       "--script", script.string(), "--width", "1280",   "--height", "720"};
    std::vector<std::string> w = flags, h = flags;
    w.insert(w.end(), {"--trace", path("window.jsonl").string(), "--dump", path("window.json").string()});
    h.insert(h.end(), {"--trace", path("headless.jsonl").string(), "--dump", path("headless.json").string()});
    // The window is resized (and so the canvas laid out again) halfway; the game never sees it.
    ASSERT_EQ(windowed(w, {"sleep", "1.5", "windowsize", "WIN", "900", "500"}), 0)
        << read_file(path("err.txt"));
    ASSERT_EQ(headless(h), 0) << read_file(path("herr.txt"));
    expect_window_opened();
    if (have("xdotool")) {
        // The canvas did follow the window: the button's rect is 500/720 of the headless one's.
        const Json window_dump = Json::parse(read_file(path("window.json")));
        const Json headless_dump = Json::parse(read_file(path("headless.json")));
        const Json* a = object(window_dump, "UI/Panels/Controls/btn_AttackLight");
        const Json* b = object(headless_dump, "UI/Panels/Controls/btn_AttackLight");
        ASSERT_TRUE(a && b);
        EXPECT_NEAR((*a)["rect"][3].get<double>() / (*b)["rect"][3].get<double>(), 500.0 / 720.0, 1e-3);
    }

    std::ifstream a(path("window.jsonl")), b(path("headless.jsonl"));
    std::vector<std::string> window_lines, headless_lines;
    for (std::string line; std::getline(a, line);)
        window_lines.push_back(line);
    for (std::string line; std::getline(b, line);)
        headless_lines.push_back(line);
    ASSERT_GT(headless_lines.size(), 40u);
    ASSERT_EQ(window_lines.size(), headless_lines.size());
    for (std::size_t k = 0; k < headless_lines.size(); ++k)
        ASSERT_EQ(window_lines[k], headless_lines[k]) << "line " << k + 1;
}

// A window too big for the software renderer to draw 60 pictures a second: each picture runs the
// frames that fell due since the last, so ten seconds of game time still take about ten seconds,
// and the frames are the headless run's, inputs and all.
TEST_F(WindowRun, WhenDrawingCannotKeepUpTenGameSecondsStillTakeAboutTenSeconds) {
    const fs::path script = file("script.json", R"({"steps": [
        {"at": 0.5, "click": "UI/Panels/Difficulty/btn_Normal"},
        {"at": 0.7, "click": "UI/Panels/Controls/Instructions/btn_GotIt"},
        {"at": 0.9, "click": "UI/Panels/Controls/btn_Close"},
        {"at": 1.0, "axis": "Vertical", "value": 1.0},
        {"at": 4.0, "click": "UI/Panels/Game/btn_AttackLight", "count": 2},
        {"at": 7.0, "axis": "Horizontal", "value": -0.5}]})");
    const std::vector<std::string> flags{
        "--store", ":memory:", "--scene",       "1",       "--pref", "rpl=1",    "--seconds", "10", "--seed",
        "4",       "--script", script.string(), "--width", "2560",   "--height", "1440"};
    std::vector<std::string> w = flags, h = flags;
    w.insert(w.end(), {"--trace", path("window.jsonl").string()});
    h.insert(h.end(), {"--trace", path("headless.jsonl").string()});
    ASSERT_EQ(windowed(w, {}, "2560x1440"), 0) << read_file(path("err.txt"));
    ASSERT_EQ(headless(h), 0) << read_file(path("herr.txt"));
    const std::string err = read_file(path("err.txt"));
    ASSERT_NE(err.find("vezu: window: 2560x1440 pixels"), std::string::npos) << err;

    // "vezu: window: 601 frames in 95 pictures over 10.02 s, 0 frames' time dropped"
    long long frames = 0, pictures = 0;
    double seconds = 0.0, dropped = 0.0;
    const auto at = err.find(" frames in ");
    ASSERT_NE(at, std::string::npos) << err;
    const auto line = err.rfind("vezu: window: ", at);
    ASSERT_EQ(std::sscanf(err.c_str() + line, "vezu: window: %lld frames in %lld pictures over %lf s, %lf",
                          &frames, &pictures, &seconds, &dropped),
              4)
        << err;
    EXPECT_EQ(frames, 601);
    ASSERT_GT(seconds, 0.0);
    if (pictures / seconds > 54.0)
        GTEST_SKIP() << "drawing kept up (" << pictures << " pictures in " << seconds
                     << " s): nothing to catch up";
    // Several frames ran before a picture (one a picture was the slow motion of old), and real time
    // went into frames but for what stalls beyond the bound dropped, whatever the machine's load.
    EXPECT_LT(pictures, frames * 3 / 4);
    EXPECT_NEAR(frames + dropped, 60.0 * seconds, 3.0 + 0.05 * 60.0 * seconds)
        << pictures << " pictures in " << seconds << " s, " << dropped << " dropped";
    // With next to nothing dropped, ten game seconds took about ten. Generous: the machine is shared.
    if (dropped < 0.05 * frames) {
        EXPECT_GT(seconds, 9.0);
        EXPECT_LT(seconds, 13.0) << pictures << " pictures";
    }
    EXPECT_EQ(read_file(path("window.jsonl")), read_file(path("headless.jsonl")));
}

// The demonstration scene: its menu is up and takes touches from the first frame.
TEST_F(WindowRun, AMousePressAtAButtonsDumpedRectClicksIt) {
    need_xdotool();
    // Where the buttons are on a 1280x720 screen, from a headless dump.
    ASSERT_EQ(headless({"--store", ":memory:", "--scene", "demo", "--frames", "1", "--width", "1280",
                        "--height", "720", "--dump", path("dump.json").string()}),
              0);
    const Json dump = Json::parse(read_file(path("dump.json")));
    auto centre = [&](const std::string& button) -> std::vector<std::string> {
        const Json* o = object(dump, button);
        if (o == nullptr || !o->contains("rect") || (*o)["rect"].size() != 4) {
            ADD_FAILURE() << "no rect for " << button;
            return {"0", "0"};
        }
        const Json& r = (*o)["rect"];
        // The rect's origin is the bottom left; X's is the top left.
        return {std::to_string(static_cast<int>(r[0].get<double>() + r[2].get<double>() / 2)),
                std::to_string(static_cast<int>(720 - (r[1].get<double>() + r[3].get<double>() / 2)))};
    };
    const auto close = centre("UI/Panels/Menu/btn_Close");
    const auto open = centre("UI/Panels/Bar/btn_Open");
    // The run keeps real time: seconds to spare for a loaded machine's slow xdotool.
    ASSERT_EQ(windowed({"--store", ":memory:", "--scene", "demo", "--seconds", "5", "--trace",
                        path("trace.jsonl").string()},
                       {"sleep", "0.8", "mousemove", "--window", "WIN", close[0], close[1], "click", "1",
                        "sleep", "0.6", "mousemove", "--window", "WIN", open[0], open[1], "click", "1"}),
              0)
        << read_file(path("err.txt"));
    expect_window_opened();
    // Their operations closed the menu and opened it again.
    std::vector<double> menu;
    for (const Json& e : read_trace(path("trace.jsonl")))
        if (e["ev"] == "group" && e["obj"] == "UI/Panels/Menu") menu.push_back(e["opacity"].get<double>());
    EXPECT_EQ(menu, (std::vector<double>{0.0, 1.0})) << read_file(path("trace.jsonl"));
}

TEST_F(WindowRun, ClosingTheWindowEndsTheRunCleanlyWithEverythingWritten) {
    need_xdotool();
    // No --seconds: the window runs until it is closed; SDL takes a SIGTERM as that.
    ASSERT_EQ(windowed({"--store", path("settings.db").string(), "--pref", "int_level=3", "--trace",
                        path("trace.jsonl").string(), "--dump", path("dump.json").string()},
                       {"sleep", "1.5", "exec", "kill", "PID"}),
              0)
        << read_file(path("err.txt"));
    expect_window_opened();
    const Json dump = Json::parse(read_file(path("dump.json")));
    // It played before it was closed; how many frames depends on how fast llvmpipe draws the
    // title while the rest of the suite runs beside it.
    EXPECT_GT(dump["f"].get<int>(), 5);
    EXPECT_EQ(dump["store"]["int_level"], 3);
    EXPECT_NE(read_file(path("out.txt")).find("vezu: ran "), std::string::npos);
    EXPECT_FALSE(read_trace(path("trace.jsonl")).empty());
}

// Level 1 as after a death (no intro): the fight's pages closed by the script, then W held.
class WindowWalk : public WindowRun {
protected:
    std::vector<std::string> flags() {
        const fs::path script = file("script.json", R"({"steps": [
            {"at": 1.0, "click": "UI/Panels/Difficulty/btn_Normal"},
            {"at": 1.2, "click": "UI/Panels/Controls/Instructions/btn_GotIt"}]})");
        return {"--store", ":memory:",  "--scene", "1",        "--pref",
                "rpl=1",   "--seconds", "5",       "--script", script.string()};
    }
    static std::vector<std::string> walk() {
        // The pointer rests on the window so that it has the keyboard; F12 takes a picture first.
        return {"mousemove", "--window", "WIN",     "640", "600",   "sleep", "2.2",   "key", "F12",
                "sleep",     "0.3",      "keydown", "w",   "sleep", "2",     "keyup", "w"};
    }
};

TEST_F(WindowWalk, TheHeroineWalksWhileAKeyIsHeld) {
    need_xdotool();
    std::vector<std::string> w = flags(), h = flags();
    w.insert(w.end(), {"--dump", path("window.json").string()});
    h.insert(h.end(), {"--dump", path("headless.json").string()});
    ASSERT_EQ(windowed(w, walk()), 0) << read_file(path("err.txt"));
    ASSERT_EQ(headless(h), 0);
    expect_window_opened();
    const Json window_dump = Json::parse(read_file(path("window.json")));
    const Json headless_dump = Json::parse(read_file(path("headless.json")));
    const Json* walked = object(window_dump, "Vezu");
    const Json* stood = object(headless_dump, "Vezu");
    ASSERT_TRUE(walked && stood);
    const Json& a = (*walked)["position"];
    const Json& b = (*stood)["position"];
    const double moved =
        std::hypot(a[0].get<double>() - b[0].get<double>(), a[2].get<double>() - b[2].get<double>());
    EXPECT_GT(moved, 1.0) << "window " << a << ", headless " << b;
    // F12 wrote a numbered picture beside the saved data: the current folder with :memory:.
    EXPECT_TRUE(fs::exists(path("vezu-0001.png"))) << read_file(path("err.txt"));
}

TEST_F(WindowWalk, ARecordedSessionReplaysHeadlessToTheSameTrace) {
    need_xdotool();
    // Difficulty by the mouse at its dumped place, the instructions by Escape, a walk, a turn, blows.
    ASSERT_EQ(headless({"--store", ":memory:", "--scene", "1", "--pref", "rpl=1", "--frames", "60", "--width",
                        "1280", "--height", "720", "--dump", path("dump.json").string()}),
              0);
    const Json dump = Json::parse(read_file(path("dump.json")));
    const Json* normal = object(dump, "UI/Panels/Difficulty/btn_Normal");
    ASSERT_TRUE(normal && normal->contains("rect"));
    const Json& r = (*normal)["rect"];
    const std::string x = std::to_string(static_cast<int>(r[0].get<double>() + r[2].get<double>() / 2));
    const std::string y =
        std::to_string(static_cast<int>(720 - (r[1].get<double>() + r[3].get<double>() / 2)));
    const std::vector<std::string> flags{"--store", ":memory:", "--scene",   "1",
                                         "--pref",  "rpl=1",    "--seconds", "5"};
    std::vector<std::string> w = flags;
    w.insert(w.end(), {"--record", path("recorded.json").string(), "--trace", path("window.jsonl").string()});
    ASSERT_EQ(
        windowed(w, {"sleep", "1.3", "mousemove", "--window", "WIN",   x,         y,         "click", "1",
                     "sleep", "0.4", "key",       "Escape",   "sleep", "0.7",     "keydown", "w",     "sleep",
                     "0.6",   "key", "j",         "sleep",    "0.4",   "keydown", "d",       "sleep", "0.3",
                     "keyup", "d",   "keyup",     "w",        "sleep", "0.2",     "key",     "k"}),
        0)
        << read_file(path("err.txt"));
    expect_window_opened();
    std::vector<std::string> h = flags;
    h.insert(h.end(),
             {"--script", path("recorded.json").string(), "--trace", path("headless.jsonl").string()});
    ASSERT_EQ(headless(h), 0) << read_file(path("herr.txt"));

    const std::string recorded = read_file(path("recorded.json"));
    for (const char* step :
         {R"("click":"UI/Panels/Difficulty/btn_Normal")", R"("key":"w","down":true)",
          R"("axis":"Vertical","value":1.0)", R"("click":"UI/Panels/Controls/btn_AttackLight")"})
        EXPECT_NE(recorded.find(step), std::string::npos) << step << " in " << recorded;
    EXPECT_EQ(read_file(path("window.jsonl")), read_file(path("headless.jsonl")));
}

// After the difficulty pick the jab key strikes at once: on a later run straight away, on the
// first run once Got it put the instructions away. The key goes down and up back to back, so both
// land in one frame: the tap must still reach her through her on-screen button.
TEST_F(WindowWalk, AJabKeyTappedWithinOneFrameStrikesRightAfterThePick) {
    need_xdotool();
    struct Case {
        const char* run;
        std::vector<std::string> prefs;
        const char* script;
    };
    const Case cases[] = {
        {"a later run",
         {"--pref", "inst=1"},
         R"({"steps": [{"at": 1.0, "click": "UI/Panels/Difficulty/btn_Normal"}]})"},
        {"the first run, after Got it",
         {},
         R"({"steps": [{"at": 1.0, "click": "UI/Panels/Difficulty/btn_Normal"},
                       {"at": 1.2, "click": "UI/Panels/Controls/Instructions/btn_GotIt"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        const fs::path trace = path("trace.jsonl");
        const fs::path ready = path("ready");
        fs::remove(ready);
        fs::remove(trace);  // the last case's, which the watcher would read
        std::vector<std::string> w{
            "--store", ":memory:",    "--scene", "1",        "--pref",
            "rpl=1",   "--seconds",   "6",       "--script", file("script.json", c.script).string(),
            "--trace", trace.string()};
        w.insert(w.end(), c.prefs.begin(), c.prefs.end());
        // The key goes once the game's own clock has passed its script (the window writes its
        // trace after every frame): a loaded machine may take seconds to draw the first frames.
        std::atomic<bool> ended{false};
        std::thread watcher([&] {
            for (int k = 0; k < 2400 && !ended; ++k) {
                std::ifstream in(trace);
                std::string line, last;
                while (std::getline(in, line))
                    if (!line.empty() && line.back() == '}') last = line;
                if (!last.empty() && Json::parse(last, nullptr, false).value("t", 0.0) >= 1.6) {
                    std::ofstream(ready) << "ready\n";
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const int status = windowed(w, {"mousemove", "--window", "WIN", "640", "360", "waitfile",
                                        ready.string(), "keydown", "j", "keyup", "j"});
        ended = true;
        watcher.join();
        ASSERT_EQ(status, 0) << read_file(path("err.txt"));
        expect_window_opened();
        bool picked = false, struck = false;
        std::string seen;  // what happened to her, for a failure's message
        for (const Json& e : read_trace(trace)) {
            if (e["ev"] == "log" && e["text"] == "btn_Difficulty") picked = true;
            if (e["ev"] == "state" && e["of"] == "MGR_Character") seen += " " + e.dump();
            if (picked && e["ev"] == "state" && e["of"] == "MGR_Character" && e["state"] == "Attack_Light")
                struck = true;
        }
        EXPECT_TRUE(picked);
        EXPECT_TRUE(struck) << "no light blow after the pick:" << seen;
    }
}

// These need the scene renderer: with a frame that is only the clear colour, nothing on screen
// changes. Enabled once the renderer draws the world.
TEST_F(WindowWalk, TheWalkChangesThePicture) {
    need_xdotool();
    std::vector<std::string> w = flags();
    w.insert(w.end(), {"--screenshot", path("end.png").string()});
    ASSERT_EQ(windowed(w, walk()), 0) << read_file(path("err.txt"));
    const Picture before(path("vezu-0001.png")), after(path("end.png"));
    ASSERT_TRUE(before.loaded() && after.loaded());
    EXPECT_GT(after.changed_share(before), 0.05);
}

TEST_F(WindowRun, TheTitleAtFiveSecondsIsNotTheBlackFadeOfItsStart) {
    ASSERT_EQ(
        windowed({"--store", ":memory:", "--seconds", "0.5", "--screenshot", path("fade.png").string()}), 0);
    ASSERT_EQ(windowed({"--store", ":memory:", "--seconds", "5", "--screenshot", path("title.png").string()}),
              0);
    const Picture fade(path("fade.png")), title(path("title.png"));
    ASSERT_TRUE(fade.loaded() && title.loaded());
    EXPECT_EQ(title.width, 1280);
    EXPECT_LT(fade.brightness(), 20.0);
    EXPECT_GT(title.brightness(), fade.brightness() + 10.0);
    EXPECT_GT(title.changed_share(fade), 0.2);
}

// How one glyph's ink on the screen matches the ink its layout puts there: pixels of each that
// have the other within a pixel.
struct GlyphInk {
    std::string text;
    std::size_t glyph = 0;
    int expected = 0, expected_matched = 0;
    int drawn = 0, drawn_matched = 0;
};

// The text of a dumped object, laid out again as the renderer lays it out (the same atlas code,
// its dumped rectangle, the canvas's scale), against the white ink of the picture: glyph by glyph,
// so that a "?" or a box where a letter should be leaves its glyph unmatched.
std::vector<GlyphInk> compare_text_ink(const Picture& picture, const FontAtlas& font, const Json& object,
                                       float scale) {
    const Json* fields = nullptr;
    for (const Json& c : object["components"])
        if (c["type"] == "Text") fields = &c["fields"];
    if (fields == nullptr || !object.contains("rect")) return {};
    const Json& r = object["rect"];
    const ScreenRect rect{{r[0].get<float>(), r[1].get<float>()},
                          {r[0].get<float>() + r[2].get<float>(), r[1].get<float>() + r[3].get<float>()}};
    const auto align = static_cast<TextAlign>(
        enum_info<TextAlign>().value_of((*fields)["align"].get<std::string>()).value_or(1));
    const auto vertical = static_cast<TextVerticalAlign>(
        enum_info<TextVerticalAlign>().value_of((*fields)["vertical_align"].get<std::string>()).value_or(1));
    const std::string text = (*fields)["text"];
    std::vector<GlyphQuad> quads;
    font.layout(text, rect, (*fields)["size"].get<float>() * scale, align, vertical,
                (*fields)["wrap"].get<bool>(), quads);
    const int w = picture.width, h = picture.height;
    // Pixel (x, y) from the bottom left, as the layout counts.
    std::vector<char> expected(static_cast<std::size_t>(w) * h, 0), drawn(expected.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &picture.rgb[(static_cast<std::size_t>(h - 1 - y) * w + x) * 3];
            drawn[static_cast<std::size_t>(y) * w + x] = std::min({p[0], p[1], p[2]}) > 150;
        }
    for (const GlyphQuad& q : quads)
        for (int y = static_cast<int>(q.y0); y < static_cast<int>(std::ceil(q.y1)); ++y)
            for (int x = static_cast<int>(q.x0); x < static_cast<int>(std::ceil(q.x1)); ++x) {
                const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
                if (x < 0 || y < 0 || x >= w || y >= h || cx < q.x0 || cx > q.x1 || cy < q.y0 || cy > q.y1)
                    continue;
                const float u = q.u0 + (q.u1 - q.u0) * (cx - q.x0) / (q.x1 - q.x0);
                const float v = q.v0 + (q.v1 - q.v0) * (cy - q.y0) / (q.y1 - q.y0);
                const int tu =
                    std::clamp(static_cast<int>(u * static_cast<float>(font.width())), 0, font.width() - 1);
                const int tv =
                    std::clamp(static_cast<int>(v * static_cast<float>(font.height())), 0, font.height() - 1);
                if (font.pixels()[static_cast<std::size_t>(tv) * font.width() + tu] > 128)
                    expected[static_cast<std::size_t>(y) * w + x] = 1;
            }
    auto near = [&](const std::vector<char>& mask, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && mask[static_cast<std::size_t>(ny) * w + nx])
                    return true;
            }
        return false;
    };
    std::vector<GlyphInk> out;
    for (std::size_t g = 0; g < quads.size(); ++g) {
        const GlyphQuad& q = quads[g];
        GlyphInk ink{text, g};
        for (int y = std::max(0, static_cast<int>(q.y0)); y < std::min(h, static_cast<int>(std::ceil(q.y1)));
             ++y)
            for (int x = std::max(0, static_cast<int>(q.x0));
                 x < std::min(w, static_cast<int>(std::ceil(q.x1))); ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * w + x;
                if (expected[at]) {
                    ++ink.expected;
                    if (near(drawn, x, y)) ++ink.expected_matched;
                }
                if (drawn[at]) {
                    ++ink.drawn;
                    if (near(expected, x, y)) ++ink.drawn_matched;
                }
            }
        out.push_back(ink);
    }
    return out;
}

// The title and a level in Czech, whose letters (č, ů, ě, š, ř) lie beyond Latin-1: every glyph of
// the texts looked at is drawn where its layout puts it, with the letter's own shape; the font
// said of no box.
TEST_F(WindowRun, CzechTextsDrawTheirOwnLettersWithNoBoxInTheirPlace) {
    FontAtlas font;
    std::string note, error;
    const std::string font_path = find_font_path(default_content_root(), note);
    ASSERT_TRUE(!font_path.empty() && font.load(font_path, error)) << note << error;
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> texts;  // object paths
    } runs[] = {
        {"title",
         {"--seconds", "7"},
         {"UI/Panels/Title/btn_Level1/Label", "UI/Panels/Title/btn_Level2/Lock/Label",
          "UI/Panels/Title/btn_Controls/Label", "UI/Panels/Title/btn_Menu/Label"}},
        // Restarted, the yard opens on the difficulty choice.
        {"level",
         {"--scene", "1", "--pref", "rpl=1", "--seconds", "3"},
         {"UI/Panels/Difficulty/Heading", "UI/Panels/Difficulty/btn_Easier/Label",
          "UI/Panels/Difficulty/btn_Casual/Label"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        std::vector<std::string> args{"--store",      ":memory:",
                                      "--lang",       "cs",
                                      "--width",      "1280",
                                      "--height",     "720",
                                      "--screenshot", path("shot.png").string(),
                                      "--dump",       path("dump.json").string()};
        args.insert(args.end(), run.args.begin(), run.args.end());
        ASSERT_EQ(windowed(args), 0) << read_file(path("err.txt"));
        expect_window_opened();
        EXPECT_EQ(read_file(path("err.txt")).find("a box stands in"), std::string::npos)
            << read_file(path("err.txt"));
        const Picture picture(path("shot.png"));
        ASSERT_TRUE(picture.loaded());
        const Json dump = Json::parse(read_file(path("dump.json")));
        const float scale = static_cast<float>(picture.height) / 1080.0f;
        for (const std::string& obj : run.texts) {
            const Json* o = object(dump, obj);
            ASSERT_NE(o, nullptr) << obj;
            const std::vector<GlyphInk> glyphs = compare_text_ink(picture, font, *o, scale);
            ASSERT_FALSE(glyphs.empty()) << obj;
            for (const GlyphInk& g : glyphs) {
                if (g.expected < 4) continue;
                EXPECT_GT(g.expected_matched, g.expected * 7 / 10)
                    << obj << " \"" << g.text << "\" glyph " << g.glyph << ": " << g.expected_matched
                    << " of " << g.expected << " ink pixels drawn";
                EXPECT_GT(g.drawn_matched, g.drawn * 7 / 10)
                    << obj << " \"" << g.text << "\" glyph " << g.glyph << ": " << g.drawn_matched << " of "
                    << g.drawn << " drawn pixels where the layout has ink";
            }
        }
    }
}

// A rectangle of a dump, [x, y, w, h] from the bottom left.
struct DumpRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool apart(const DumpRect& o) const { return x1 <= o.x0 || o.x1 <= x0 || y1 <= o.y0 || o.y1 <= y0; }
};

// What the fight shows of its controls in a dumped window, and where the heroine stands on it.
struct DumpedFight {
    std::vector<std::pair<std::string, DumpRect>> shown;     // buttons, texts and the stick, switched on
    std::vector<std::pair<std::string, DumpRect>> controls;  // the stick and the action buttons
    DumpRect heroine;
    bool found_heroine = false;

    DumpedFight(const Json& dump, int width, int height) {
        std::map<std::string, const Json*> by_path;
        for (const Json& o : dump["objects"])
            by_path[o["obj"].get<std::string>()] = &o;
        const auto on = [&](std::string path) {
            for (;;) {
                auto it = by_path.find(path);
                if (it != by_path.end() && !(*it->second)["active"].get<bool>()) return false;
                const auto slash = path.rfind('/');
                if (slash == std::string::npos) return true;
                path.resize(slash);
            }
        };
        const auto has = [](const Json& o, const char* type) {
            for (const Json& c : o["components"])
                if (c["type"] == type) return true;
            return false;
        };
        const std::string root = "UI/Panels/Controls/";
        for (const auto& [path, o] : by_path) {
            if (path.rfind(root, 0) != 0 || !o->contains("rect") || !(*o)["rect"].is_array() || !on(path))
                continue;
            const Json& r = (*o)["rect"];
            const DumpRect rect{r[0].get<double>(), r[1].get<double>(),
                                r[0].get<double>() + r[2].get<double>(),
                                r[1].get<double>() + r[3].get<double>()};
            if (has(*o, "Button") || has(*o, "Text") || has(*o, "Joystick")) shown.emplace_back(path, rect);
            if (path.find('/', root.size()) == std::string::npos &&
                (has(*o, "Joystick") || path.find("btn_") != std::string::npos))
                controls.emplace_back(path, rect);
        }
        const Json* cam = nullptr;
        const Json* her = nullptr;
        for (const Json& o : dump["objects"]) {
            if (o["tag"] == "MainCamera") cam = &o;
            if (o["tag"] == "Player" && her == nullptr) her = &o;
        }
        if (cam == nullptr || her == nullptr) return;
        const auto v3 = [](const Json& a) {
            return glm::vec3(a[0].get<float>(), a[1].get<float>(), a[2].get<float>());
        };
        float fov = 60.0f;
        for (const Json& c : (*cam)["components"])
            if (c["type"] == "Camera") fov = c["fields"]["field_of_view"].get<float>();
        const glm::vec3 eye = v3((*cam)["position"]);
        const glm::quat turn = quat_from_euler(v3((*cam)["rotation"]));
        const glm::mat4 view = glm::lookAtLH(eye, eye + turn * glm::vec3(0, 0, 1), turn * glm::vec3(0, 1, 0));
        const glm::mat4 projection =
            glm::perspectiveLH_NO(glm::radians(fov), float(width) / float(height), 0.1f, 500.0f);
        const glm::vec3 feet = v3((*her)["position"]);
        heroine = {1e9, 1e9, -1e9, -1e9};
        for (float dx : {-0.45f, 0.45f})
            for (float dy : {0.0f, 1.9f})
                for (float dz : {-0.45f, 0.45f}) {
                    const glm::vec4 clip = projection * view * glm::vec4(feet + glm::vec3(dx, dy, dz), 1.0f);
                    const double x = (clip.x / clip.w * 0.5 + 0.5) * width,
                                 y = (clip.y / clip.w * 0.5 + 0.5) * height;
                    heroine = {std::min(heroine.x0, x), std::min(heroine.y0, y), std::max(heroine.x1, x),
                               std::max(heroine.y1, y)};
                }
        found_heroine = true;
    }
};

// Each phone in a real window of its size, its density and safe area given as flags: the yard's
// fight lays its controls out inside the safe area, clear of each other and of the heroine, the
// stick and the action buttons at least 9 mm; a screen taller than wide shows only the turn
// notice and takes no touch.
TEST_F(WindowRun, EachPhonesFightFitsItsScreenAndAPortraitOneAsksToBeTurned) {
    struct Phone {
        int width, height;
        double dpi;
        std::array<int, 4> insets;  // left, top, right, bottom
    };
    const Phone phones[] = {
        {1280, 720, 294, {0, 0, 0, 0}},   {2400, 1080, 405, {120, 0, 120, 50}},
        {1024, 768, 132, {0, 40, 0, 0}},  {800, 360, 219, {30, 0, 30, 15}},
        {720, 1280, 294, {0, 90, 0, 50}},
    };
    file("pick.json", R"({"steps": [{"at": 0.2, "click": "UI/Panels/Difficulty/btn_Normal"}]})");
    for (const Phone& p : phones) {
        const std::string size = std::to_string(p.width) + "x" + std::to_string(p.height);
        SCOPED_TRACE(size);
        const std::string insets = std::to_string(p.insets[0]) + "," + std::to_string(p.insets[1]) + "," +
                                   std::to_string(p.insets[2]) + "," + std::to_string(p.insets[3]);
        ASSERT_EQ(windowed({"--store",      ":memory:",
                            "--scene",      "1",
                            "--pref",       "rpl=1",
                            "--pref",       "inst=1",
                            "--width",      std::to_string(p.width),
                            "--height",     std::to_string(p.height),
                            "--dpi",        std::to_string(p.dpi),
                            "--safe-area",  insets,
                            "--script",     path("pick.json").string(),
                            "--seconds",    "4",
                            "--trace",      path("trace.jsonl").string(),
                            "--dump",       path("dump.json").string(),
                            "--screenshot", path("shot.png").string()},
                           {}, size),
                  0)
            << read_file(path("err.txt"));
        EXPECT_NE(read_file(path("err.txt")).find("vezu: window: " + size + " pixels"), std::string::npos)
            << read_file(path("err.txt"));
        const Picture shot(path("shot.png"));
        ASSERT_TRUE(shot.loaded());
        const std::string trace = read_file(path("trace.jsonl"));
        if (p.height > p.width) {
            // The notice alone: dark all over, its white words across the middle, and the pick
            // never reached the page.
            EXPECT_LT(shot.brightness(), 30.0);
            std::size_t white = 0;
            for (std::size_t k = 0; k + 2 < shot.rgb.size(); k += 3)
                if (shot.rgb[k] > 200 && shot.rgb[k + 1] > 200 && shot.rgb[k + 2] > 200) ++white;
            EXPECT_GT(white, 200u);
            EXPECT_EQ(trace.find("\"btn_Difficulty\""), std::string::npos);
            EXPECT_NE(trace.find("the turn notice covers the screen"), std::string::npos);
            continue;
        }
        ASSERT_NE(trace.find("\"btn_Difficulty\""), std::string::npos) << "the pick was not taken";
        const DumpedFight fight(Json::parse(read_file(path("dump.json"))), p.width, p.height);
        ASSERT_EQ(fight.controls.size(), 5u);
        ASSERT_TRUE(fight.found_heroine);
        const double least = 9.0 / 25.4 * p.dpi;
        for (const auto& [name, r] : fight.shown) {
            EXPECT_TRUE(r.x0 >= p.insets[0] - 0.5 && r.y1 <= p.height - p.insets[1] + 0.5 &&
                        r.x1 <= p.width - p.insets[2] + 0.5 && r.y0 >= p.insets[3] - 0.5)
                << name << " reaches out of the safe area";
        }
        for (std::size_t a = 0; a < fight.controls.size(); ++a) {
            const auto& [name, r] = fight.controls[a];
            EXPECT_GE(std::min(r.x1 - r.x0, r.y1 - r.y0), least - 0.5) << name << " is below 9 mm";
            EXPECT_TRUE(r.apart(fight.heroine)) << name << " covers the heroine";
            for (std::size_t b = a + 1; b < fight.controls.size(); ++b)
                EXPECT_TRUE(r.apart(fight.controls[b].second))
                    << name << " overlaps " << fight.controls[b].first;
        }
    }
}

TEST(WindowFallback, WithoutADisplayToOpenItSaysSoInOneLineAndPlaysHeadless) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("vezu_" + std::to_string(getpid()) + "_no_display");
    fs::create_directories(dir);
    auto path = [&](const std::string& name) { return dir / name; };
    const std::string cmd = kWindowEnv + "DISPLAY=:4321 " + shell_quoted(VEZU_BINARY) +
                            " --store :memory: --frames 3 --quiet --dump " +
                            shell_quoted(path("d.json").string()) + " >/dev/null 2>" +
                            shell_quoted(path("err.txt").string());
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const std::string err = read_file(path("err.txt"));
    EXPECT_NE(err.find("vezu: no display could be opened"), std::string::npos) << err;
    EXPECT_NE(err.find("running headless"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(Json::parse(read_file(path("d.json")))["f"], 2);
    fs::remove_all(dir);
}

// The shipped key map names buttons that exist: a path is checked only in play, where a typo
// would silently press nothing.
TEST(WindowInputMap, EveryButtonTheShippedMapPressesIsInTheLevels) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("vezu_" + std::to_string(getpid()) + "_input_map");
    fs::create_directories(dir);
    std::vector<std::set<std::string>> scenes;
    for (int scene = 0; scene <= 4; ++scene) {
        const fs::path dump = dir / "dump.json";
        ASSERT_EQ(test::run_vezu({"--headless", "--store", ":memory:", "--scene", std::to_string(scene),
                                  "--frames", "1", "--dump", dump.string()},
                                 dir / "out.txt", dir / "err.txt"),
                  0);
        std::set<std::string> paths;
        const Json objects = Json::parse(read_file(dump))["objects"];
        for (const auto& o : objects)
            paths.insert(o["obj"].get<std::string>());
        scenes.push_back(std::move(paths));
    }
    const Json map = Json::parse(read_file(VEZU_SOURCE_DIR "/content/input.json"));
    for (const auto& [name, action] : map["actions"].items())
        for (const auto& path : action.value("press", Json::array())) {
            // Every level has the fight's buttons and pages; a page only the title has (its
            // controls page) is the title's.
            const std::string p = path.get<std::string>();
            bool in_a_level = false;
            for (int level = 1; level <= 4; ++level)
                in_a_level = in_a_level || scenes[level].contains(p);
            if (!in_a_level) {
                EXPECT_TRUE(scenes[0].contains(p)) << name << ": " << p << " is in no scene";
                continue;
            }
            for (int level = 1; level <= 4; ++level)
                EXPECT_TRUE(scenes[level].contains(p)) << name << ": " << p << " in scene " << level;
        }
    fs::remove_all(dir);
}

// Heard, not only recorded: SDL's disk driver writes what the mixer sent to the device (stereo
// 32-bit floats at 48 kHz), and the title's soundtrack is in it once the title has begun.
TEST_F(WindowRun, TheTitlesSoundtrackIsHeard) {
    audio_env_ = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + shell_quoted(path("heard.raw").string());
    ASSERT_EQ(windowed({"--store", ":memory:", "--seconds", "4"}), 0) << read_file(path("err.txt"));
    const std::string raw = read_file(path("heard.raw"));
    const std::size_t samples = raw.size() / sizeof(float);
    ASSERT_GT(samples, 48000u * 2) << "less than a second of sound was written";
    std::vector<float> pcm(samples);
    std::memcpy(pcm.data(), raw.data(), samples * sizeof(float));
    // The last second written: the soundtrack starts with the title sequence.
    double energy = 0.0;
    const std::size_t from = samples - 48000 * 2;
    for (std::size_t k = from; k < samples; ++k)
        energy += double(pcm[k]) * pcm[k];
    EXPECT_GT(std::sqrt(energy / double(samples - from)), 0.005);
}

// Heard from her side: an enemy swinging two metres to her left, with the follow rig's camera
// behind her, sounds in the left channel. The shipped content with one small scene added: the
// heroine standing still, facing north, and a brawler the script makes swing three times.
TEST_F(WindowRun, AnEnemysSwingToTheHeroinesLeftIsHeardOnTheLeft) {
    fs::copy(VEZU_SOURCE_DIR "/content", path("content"), fs::copy_options::recursive);
    file("content/scenes/earshot.json", R"({"number": 92, "name": "earshot", "objects": [
        {"name": "MainCamera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
        {"name": "Vezu", "tag": "Player"},
        {"template": "camera_follow", "name": "CameraRig"},
        {"name": "Brawler", "position": [-2, 0, 0],
         "components": [{"type": "MGR_Enemy", "bool_boss": true, "sfx_melee": "sfx_swing_heavy", "time_tillfx": 0}],
         "children": [{"name": "Eye", "position": [0, 1.5, 0], "components": [{"type": "TOL_SightCast"}]}]}]})");
    // State 5 is Melee, which plays the enemy's swing at its place.
    const fs::path script = file("script.json", R"({"steps": [
        {"at": 1.0, "call": "Brawler:MGR_Enemy.State", "args": [5]},
        {"at": 1.6, "call": "Brawler:MGR_Enemy.State", "args": [5]},
        {"at": 2.2, "call": "Brawler:MGR_Enemy.State", "args": [5]}]})");
    audio_env_ = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + shell_quoted(path("heard.raw").string());
    ASSERT_EQ(
        windowed({"--store", ":memory:", "--content", path("content").string(), "--scene", "earshot",
                  "--seconds", "3", "--script", script.string(), "--trace", path("trace.jsonl").string()}),
        0)
        << read_file(path("err.txt"));
    expect_window_opened();
    int swings = 0;
    for (const Json& e : read_trace(path("trace.jsonl")))
        if (e["ev"] == "cue" && e["cue"] == "sfx_swing_heavy" && e.value("obj", "") == "Brawler") ++swings;
    EXPECT_EQ(swings, 3);
    const std::string raw = read_file(path("heard.raw"));
    std::vector<float> pcm(raw.size() / sizeof(float));
    std::memcpy(pcm.data(), raw.data(), pcm.size() * sizeof(float));
    double left = 0.0, right = 0.0;
    for (std::size_t k = 0; k + 1 < pcm.size(); k += 2) {
        left += double(pcm[k]) * pcm[k];
        right += double(pcm[k + 1]) * pcm[k + 1];
    }
    // Only the swings sound in this scene, so the sums do not depend on how long the recording ran
    // (a slow machine records more silence). The three swings in the left ear sum to some 530;
    // heard from the camera itself, 9 m behind her, they summed to 32 and came almost from
    // straight ahead: the left had some 1.4 times the right's level.
    EXPECT_GT(left, 200.0) << "the swings were not heard at their level";
    EXPECT_GT(std::sqrt(left), 3.0 * std::sqrt(right));
}

// ---- the player's pages ------------------------------------------------------------------

// The wave fight of the yard with its pages up (difficulty picked, instructions seen before).
const char* kFightScript = R"({"steps": [{"at": 0.5, "click": "UI/Panels/Difficulty/btn_Normal"}]})";
const std::vector<std::string> kFight{"--store", ":memory:", "--options", ":memory:", "--scene", "1",
                                      "--pref",  "rpl=1",    "--pref",    "inst=1",   "--seed",  "5"};

std::vector<std::string> with(std::vector<std::string> flags, const std::vector<std::string>& more) {
    flags.insert(flags.end(), more.begin(), more.end());
    return flags;
}

// The pause page's controls where a 1280x720 window shows them (the canvas is scaled by height:
// 720/1080 pixels a unit, from the screen's centre); the pause button at the top centre.
constexpr int kResumeY = 360 - 140 * 2 / 3;
constexpr int kRestartY = 360 - 10 * 2 / 3;
constexpr int kPauseButtonY = (8 + 44) * 2 / 3;

// A script's Escape opens the page: from that frame on none steps, however long the window
// stays open, and the picture shows the page's teal buttons over the darkened fight.
TEST_F(WindowRun, ThePausePageHoldsEveryFrameWhileItIsOpen) {
    const fs::path script = file("script.json", R"({"steps": [
        {"at": 0.5, "click": "UI/Panels/Difficulty/btn_Normal"},
        {"at": 2.0, "key": "escape", "down": true}]})");
    ASSERT_EQ(windowed(with(kFight, {"--script", script.string(), "--screenshot", path("paused.png").string(),
                                     "--trace", path("window.jsonl").string()}),
                       {"sleep", "3", "exec", "kill", "PID"}),
              0)
        << read_file(path("err.txt"));
    expect_window_opened();
    EXPECT_NE(read_file(path("out.txt")).find("vezu: ran 121 frames, 2.000 s"), std::string::npos)
        << read_file(path("out.txt"));
    // Headless, nobody is there to close it: the run ends at the same frame, with one line.
    ASSERT_EQ(headless(with(kFight, {"--script", script.string(), "--seconds", "5", "--trace",
                                     path("headless.jsonl").string()})),
              0);
    EXPECT_NE(read_file(path("herr.txt")).find("the pause page was left open at frame 120"),
              std::string::npos)
        << read_file(path("herr.txt"));
    EXPECT_EQ(read_file(path("window.jsonl")), read_file(path("headless.jsonl")));
    const Picture paused(path("paused.png"));
    ASSERT_TRUE(paused.loaded());
    // The buttons: the game's teal (#2CB8AC as drawn) covers a good share of the page.
    EXPECT_GT(paused.share_near(0x2c, 0xb8, 0xac, 24), 0.06);
}

// Escape from the keyboard opens the page and closes it again; the pause button's touch opens it
// and Resume closes it. The game never knew: the trace is the one of a run without a pause, the
// run took longer by the time paused, and the recording replays headless to the same trace.
TEST_F(WindowRun, EscapeAndThePauseButtonPauseAndResumeWithoutTheGameKnowing) {
    need_xdotool();
    const fs::path script = file("script.json", kFightScript);
    ASSERT_EQ(windowed(with(kFight, {"--script", script.string(), "--seconds", "3.5", "--trace",
                                     path("window.jsonl").string(), "--record", path("rec.json").string()}),
                       {"sleep",  "1.4",       "key",
                        "Escape", "sleep",     "1",
                        "key",    "Escape",    "sleep",
                        "0.4",    "mousemove", "--window",
                        "WIN",    "640",       std::to_string(kPauseButtonY),
                        "click",  "1",         "sleep",
                        "1",      "mousemove", "--window",
                        "WIN",    "640",       std::to_string(kResumeY),
                        "click",  "1"}),
              0)
        << read_file(path("err.txt"));
    expect_window_opened();
    const std::string err = read_file(path("err.txt"));
    const auto over = err.find(" s, ");
    ASSERT_NE(over, std::string::npos) << err;
    const double seconds = std::stod(err.substr(err.rfind("over ", over) + 5));
    EXPECT_GT(seconds, 3.5 + 1.5) << "paused twice, about a second each: " << err;
    const std::string steps = read_file(path("rec.json"));
    EXPECT_NE(steps.find(R"("key":"escape","down":true)"), std::string::npos) << steps;
    EXPECT_NE(steps.find(R"("click":"Shell/PauseButton")"), std::string::npos) << steps;
    EXPECT_NE(steps.find(R"("click":"Shell/Pause/Resume")"), std::string::npos) << steps;

    ASSERT_EQ(headless(with(kFight, {"--script", script.string(), "--seconds", "3.5", "--trace",
                                     path("plain.jsonl").string()})),
              0);
    // The recording holds what the player did; the script's own step goes with it.
    Json replay = Json::parse(read_file(path("rec.json")));
    replay["steps"].push_back(Json::parse(kFightScript)["steps"][0]);
    file("replay.json", replay.dump());
    ASSERT_EQ(headless(with(kFight, {"--script", path("replay.json").string(), "--seconds", "3.5", "--trace",
                                     path("replay.jsonl").string()})),
              0)
        << read_file(path("herr.txt"));
    EXPECT_EQ(read_file(path("window.jsonl")), read_file(path("plain.jsonl")));
    EXPECT_EQ(read_file(path("replay.jsonl")), read_file(path("plain.jsonl")));
}

// Restart level and Quit to title are the game's at the next frame: the yard is built again at
// once; the title is loaded after the fade, as Escape did before there was a page.
TEST_F(WindowRun, RestartAndQuitToTitleAreTheGamesAtTheNextFrame) {
    need_xdotool();
    const fs::path script = file("script.json", kFightScript);
    ASSERT_EQ(windowed(with(kFight, {"--script", script.string(), "--seconds", "3", "--trace",
                                     path("restart.jsonl").string()}),
                       {"sleep", "1.5", "key", "Escape", "sleep", "0.5", "mousemove", "--window", "WIN",
                        "640", std::to_string(kRestartY), "click", "1"}),
              0)
        << read_file(path("err.txt"));
    int loads = 0;
    for (const Json& e : read_trace(path("restart.jsonl")))
        if (e["ev"] == "load") {
            EXPECT_EQ(e["index"], 1) << e.dump();
            ++loads;
        }
    EXPECT_EQ(loads, 1);

    // A scripted Escape and Quit: the window and headless alike.
    const fs::path quit = file("quit.json", R"({"steps": [
        {"at": 0.5, "click": "UI/Panels/Difficulty/btn_Normal"},
        {"at": 1.0, "key": "escape", "down": true},
        {"at": 1.0, "click": "Shell/Pause/Quit"}]})");
    const auto flags = with(kFight, {"--script", quit.string(), "--seconds", "4.5"});
    ASSERT_EQ(windowed(with(flags, {"--trace", path("window.jsonl").string()})), 0)
        << read_file(path("err.txt"));
    ASSERT_EQ(headless(with(flags, {"--trace", path("headless.jsonl").string()})), 0);
    EXPECT_EQ(read_file(path("window.jsonl")), read_file(path("headless.jsonl")));
    bool titled = false;
    for (const Json& e : read_trace(path("headless.jsonl")))
        if (e["ev"] == "scene" && e["index"] == 0) titled = true;
    EXPECT_TRUE(titled) << "the title was loaded";
}

// The title's soundtrack as heard through SDL's disk driver: the root mean square of its last
// second of sound.
double heard_level(const fs::path& raw_file) {
    const std::string raw = read_file(raw_file);
    const std::size_t samples = raw.size() / sizeof(float);
    if (samples < 48000u * 2) return -1.0;
    std::vector<float> pcm(samples);
    std::memcpy(pcm.data(), raw.data(), samples * sizeof(float));
    double energy = 0.0;
    const std::size_t from = samples - 48000 * 2;
    for (std::size_t k = from; k < samples; ++k)
        energy += double(pcm[k]) * pcm[k];
    return std::sqrt(energy / double(samples - from));
}

// The music turned down to 30 % on the options page (from the title's menu) is kept in the
// options file, and the next run plays the soundtrack about that much lower.
TEST_F(WindowRun, AMusicVolumeSetOnTheOptionsPageIsKeptAndHeardLower) {
    const fs::path options = path("config/vezu/options.json");
    const fs::path script = file("script.json", R"({"steps": [
        {"at": 4.0, "click": "UI/Panels/Title/btn_Menu"},
        {"at": 4.5, "click": "Shell/OptionsButton"},
        {"at": 4.5, "click": "Shell/Options/MusicDown", "count": 7},
        {"at": 4.5, "click": "Shell/Options/Back"}]})");
    ASSERT_EQ(windowed({"--store", ":memory:", "--options", options.string(), "--seconds", "5", "--script",
                        script.string()}),
              0)
        << read_file(path("err.txt"));
    const Json kept = Json::parse(read_file(options));
    EXPECT_EQ(kept["version"], 1);
    EXPECT_EQ(kept["music_volume"], 30);
    EXPECT_EQ(kept["effects_volume"], 100);

    struct Run {
        std::string options;
        std::string raw;
    };
    const Run runs[] = {{":memory:", "full.raw"}, {options.string(), "lower.raw"}};
    for (const Run& r : runs) {
        audio_env_ = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + shell_quoted(path(r.raw).string());
        ASSERT_EQ(windowed({"--store", ":memory:", "--options", r.options, "--seconds", "4"}), 0)
            << read_file(path("err.txt"));
    }
    const double full = heard_level(path("full.raw"));
    const double lower = heard_level(path("lower.raw"));
    ASSERT_GT(full, 0.005) << "the soundtrack was not heard";
    EXPECT_NEAR(lower / full, 0.3, 0.1);
}

// A damaged options file: one line naming the file and the field, the defaults, a game that
// plays, and the file left as it was.
TEST_F(WindowRun, ADamagedOptionsFileIsSaidOnceAndLeftAsItWas) {
    const std::string damaged = R"({"version": 1, "music_volume": "loud"})";
    const fs::path options = file("options.json", damaged);
    ASSERT_EQ(windowed({"--store", ":memory:", "--options", options.string(), "--seconds", "1"}), 0)
        << read_file(path("err.txt"));
    expect_window_opened();
    const std::string err = read_file(path("err.txt"));
    const std::string said = "vezu: options: " + options.string() + ": music_volume: expected a whole number";
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said), err.rfind(said)) << "said once";
    EXPECT_EQ(read_file(options), damaged);
}

}  // namespace
}  // namespace vezu
