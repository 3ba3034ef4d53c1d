#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <nlohmann/json.hpp>

#include "platform/tools/PlayerPause.hpp"
#include "platform/tools/SessionRecording.hpp"
#include "support/VezuProcess.hpp"
#include "support/WindowSession.hpp"

// The window's tools end to end under a virtual X server: the pause, F9's saved session, live
// content reload. Keys come from xdotool, as a tester's would.

namespace vezu {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::have;
using test::read_file;
using test::shell_quoted;

// White pixels in the middle fifth of a picture, where the "Paused" banner sits; none when the
// picture cannot be read.
std::optional<int> white_pixels_across_the_middle(const fs::path& png) {
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load(png.c_str(), &w, &h, &channels, 3);
    if (rgb == nullptr) return std::nullopt;
    int bright = 0;
    for (int y = h * 2 / 5; y < h * 3 / 5; ++y)
        for (int x = w / 3; x < w * 2 / 3; ++x) {
            const unsigned char* p = rgb + (static_cast<std::size_t>(y) * w + x) * 3;
            bright += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
        }
    stbi_image_free(rgb);
    return bright;
}

class WindowTools : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have("xvfb-run") || !have("xauth") || !have("xdotool"))
            GTEST_SKIP() << "xvfb-run, xauth or xdotool is not installed: window tool tests skipped";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("vezu_") + std::to_string(getpid()) + "_tools_" + info->name());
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
    std::string err() const { return read_file(path("err.txt")); }

    // As the window tests do: from the test's folder, xdotool commands once the window is up.
    int windowed(const std::vector<std::string>& args, const std::vector<std::string>& xdotool,
                 const std::string& audio_env = "SDL_AUDIODRIVER=dummy") {
        return test::run_windowed(dir_, args, xdotool, audio_env);
    }
    int headless(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--headless"};
        all.insert(all.end(), args.begin(), args.end());
        return test::run_vezu(all, path("hout.txt"), path("herr.txt"));
    }
    void expect_window_opened() {
        EXPECT_NE(err().find("vezu: window: 1280x720 pixels"), std::string::npos) << err();
    }
    static std::vector<std::string> with(std::vector<std::string> flags,
                                         const std::vector<std::string>& more) {
        flags.insert(flags.end(), more.begin(), more.end());
        return flags;
    }

    fs::path dir_;
};

// Level 1 as after a death: the script closes its pages and walks; P pauses a second in between.
TEST_F(WindowTools, APausedAndResumedRunWritesTheTraceOfAnUnpausedOne) {
    const fs::path script = file("script.json", R"({"steps": [
        {"at": 0.5, "click": "UI/Panels/Difficulty/btn_Normal"},
        {"at": 0.7, "click": "UI/Panels/Controls/Instructions/btn_GotIt"},
        {"at": 1.0, "axis": "Vertical", "value": 1.0},
        {"at": 2.0, "click": "UI/Panels/Controls/btn_AttackLight"},
        {"at": 2.5, "axis": "Vertical", "value": 0.0}]})");
    const std::vector<std::string> flags{"--store", ":memory:", "--scene",   "1",
                                         "--pref",  "rpl=1",    "--seconds", "3",
                                         "--seed",  "5",        "--script",  script.string()};
    const auto started = std::chrono::steady_clock::now();
    // Heard through SDL's disk driver, which takes the mixer's output at the device's pace.
    ASSERT_EQ(windowed(with(flags, {"--trace", path("window.jsonl").string()}),
                       {"mousemove", "--window", "WIN", "640", "100", "sleep", "1.2", "key", "p", "sleep",
                        "0.7", "key", "F12", "sleep", "0.8", "key", "x"},
                       "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + shell_quoted(path("heard.raw").string())),
              0)
        << err();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(headless(with(flags, {"--trace", path("headless.jsonl").string()})), 0)
        << read_file(path("herr.txt"));
    expect_window_opened();
    // No frame stepped while paused: it resumed at the frame it stopped at.
    std::smatch paused, resumed;
    const std::string e = err();
    ASSERT_TRUE(std::regex_search(e, paused, std::regex("paused at frame (\\d+) \\(P\\)"))) << e;
    ASSERT_TRUE(std::regex_search(e, resumed, std::regex("resumed at frame (\\d+)"))) << e;
    EXPECT_EQ(paused[1], resumed[1]);
    EXPECT_GT(std::stoi(paused[1]), 0);
    EXPECT_GT(seconds, 4.0) << "the pause added its second and a half to the run";
    // The picture taken while paused (F12 still works) says so across its middle.
    const std::optional<int> bright = white_pixels_across_the_middle(path("vezu-0001.png"));
    ASSERT_TRUE(bright.has_value()) << e;
    EXPECT_GT(*bright, 200) << "no \"Paused\" across the middle of the picture";
    const std::string window_trace = read_file(path("window.jsonl"));
    EXPECT_GT(window_trace.size(), 1000u);
    EXPECT_EQ(window_trace, read_file(path("headless.jsonl")));
    // Every voice held: the level's sound, then a stretch of silence as long as most of the
    // pause, then its sound again (stereo float frames at 48 kHz).
    const std::string raw = read_file(path("heard.raw"));
    std::vector<float> pcm(raw.size() / sizeof(float));
    std::memcpy(pcm.data(), raw.data(), pcm.size() * sizeof(float));
    const std::size_t frames = pcm.size() / 2;
    auto quiet = [&](std::size_t f) { return pcm[2 * f] == 0.0f && pcm[2 * f + 1] == 0.0f; };
    std::size_t longest = 0, longest_end = 0, run = 0;
    bool sounded = false;
    for (std::size_t f = 0; f < frames; ++f) {
        run = quiet(f) && sounded ? run + 1 : 0;
        if (run > longest) {
            longest = run;
            longest_end = f + 1;
        }
        sounded = sounded || !quiet(f);
    }
    std::size_t sound_after = 0;
    for (std::size_t f = longest_end; f < frames; ++f)
        sound_after += quiet(f) ? 0 : 1;
    EXPECT_GE(longest, 48000u) << "no second of silence while paused";
    EXPECT_LT(longest, 48000u * 3) << "silent for longer than the pause";
    EXPECT_GT(sound_after, 4800u) << "the sound did not come back after the pause";
}

// The focus taken away (to the screen: there is no window manager here) pauses; giving it back
// does not resume, a key does, at the frame it paused at.
TEST_F(WindowTools, LosingTheFocusPausesAndOnlyAKeyResumes) {
    ASSERT_EQ(windowed({"--store", ":memory:", "--scene", "1", "--pref", "rpl=1", "--seconds", "2"},
                       {"windowfocus", "WIN", "sleep", "0.8", "windowfocus", "ROOT", "sleep", "0.8",
                        "windowfocus", "WIN", "sleep", "0.8", "key", "F12", "sleep", "0.5", "key", "x"}),
              0)
        << err();
    expect_window_opened();
    std::smatch paused, resumed;
    const std::string e = err();
    ASSERT_TRUE(
        std::regex_search(e, paused, std::regex("paused at frame (\\d+) \\(the window lost focus\\)")))
        << e;
    ASSERT_TRUE(std::regex_search(e, resumed, std::regex("resumed at frame (\\d+)"))) << e;
    EXPECT_EQ(paused[1], resumed[1]);
    // The picture taken after the focus came back: still paused.
    const std::size_t shot = e.find("window: screenshot ");
    ASSERT_NE(shot, std::string::npos) << e;
    EXPECT_LT(shot, e.find("resumed at frame")) << e;
    const std::optional<int> bright = white_pixels_across_the_middle(path("vezu-0001.png"));
    ASSERT_TRUE(bright.has_value()) << e;
    EXPECT_GT(*bright, 200) << "no \"Paused\" across the middle of the picture";
}

// The inspector open over a fight, its sections opened by the mouse: looking changes nothing.
TEST_F(WindowTools, TheInspectorOpenOverTheGameLeavesTheTraceAsItWas) {
    const std::vector<std::string> flags{"--store", ":memory:",   "--scene",   "1", "--pref",
                                         "rpl=1",   "--autoplay", "--seconds", "4"};
    ASSERT_EQ(windowed(with(flags, {"--trace", path("window.jsonl").string()}),
                       {"mousemove", "--window", "WIN",   "900",       "600",       "sleep",    "1",   "key",
                        "F2",        "sleep",    "0.5",   "mousemove", "--window",  "WIN",      "100", "264",
                        "click",     "1",        "sleep", "0.5",       "mousemove", "--window", "WIN", "100",
                        "410",       "click",    "1",     "sleep",     "0.5",       "key",      "F2"}),
              0)
        << err();
    ASSERT_EQ(headless(with(flags, {"--trace", path("headless.jsonl").string()})), 0)
        << read_file(path("herr.txt"));
    expect_window_opened();
    const std::string window_trace = read_file(path("window.jsonl"));
    EXPECT_NE(window_trace.find(R"("ev":"state")"), std::string::npos);
    EXPECT_EQ(window_trace, read_file(path("headless.jsonl")));
}

// A tester plays, presses F9 and attaches the two files: the recording replays to the trace.
TEST_F(WindowTools, F9SavesTheSessionSoFarAndItsRecordingReplaysHeadlessToTheSameTrace) {
    const std::vector<std::string> flags{"--store", ":memory:", "--scene", "1",         "--pref",
                                         "rpl=1",   "--seed",   "2",       "--seconds", "4.5"};
    // The difficulty button where a 1280x720 window shows it, from a headless dump.
    ASSERT_EQ(headless({"--store", ":memory:", "--scene", "1", "--pref", "rpl=1", "--frames", "60", "--width",
                        "1280", "--height", "720", "--dump", path("layout.json").string()}),
              0);
    std::string x = "0", y = "0";
    const Json layout = Json::parse(read_file(path("layout.json")));
    for (const auto& o : layout["objects"])
        if (o["obj"] == "UI/Panels/Difficulty/btn_Normal" && o.contains("rect")) {
            const Json& r = o["rect"];
            x = std::to_string(static_cast<int>(r[0].get<double>() + r[2].get<double>() / 2));
            y = std::to_string(static_cast<int>(720 - (r[1].get<double>() + r[3].get<double>() / 2)));
        }
    ASSERT_NE(x, "0");
    ASSERT_EQ(
        windowed(with(flags, {"--trace", path("window.jsonl").string()}),
                 {"mousemove", "--window", "WIN",    x,        y,       "sleep",   "1.2",   "click",  "1",
                  "sleep",     "0.4",      "key",    "Escape", "sleep", "0.4",     "key",   "Escape", "sleep",
                  "0.5",       "key",      "Escape", "sleep",  "0.3",   "keydown", "w",     "sleep",  "0.5",
                  "keydown",   "d",        "sleep",  "0.3",    "keyup", "d",       "keyup", "w",      "key",
                  "j",         "sleep",    "0.3",    "key",    "F9"}),
        0)
        << err();
    expect_window_opened();
    std::smatch saved;
    const std::string e = err();
    ASSERT_TRUE(std::regex_search(
        e, saved, std::regex("F9 saved frame (\\d+): the recording in (\\S+) and the dump in (\\S+)")))
        << e;
    const fs::path recording = saved[2].str(), dump = saved[3].str();
    EXPECT_EQ(recording.parent_path(), dir_) << "with --store :memory: beside the game: the current folder";
    EXPECT_NE(recording.filename().string().find("vezu-session-"), std::string::npos);
    ASSERT_TRUE(fs::exists(recording) && fs::exists(dump)) << e;
    EXPECT_EQ(Json::parse(read_file(dump))["f"].get<long long>(), std::stoll(saved[1]));
    const std::string steps = read_file(recording);
    EXPECT_NE(steps.find(R"("key":"w","down":true)"), std::string::npos) << steps;
    // The instructions closed by the first Escape, then the pause page opened and closed by the
    // next two: held outside game time, both at one frame's time.
    EXPECT_NE(steps.find(R"("key":"escape","down":true)"), std::string::npos) << steps;

    ASSERT_EQ(
        headless(with(flags, {"--script", recording.string(), "--trace", path("headless.jsonl").string()})),
        0)
        << read_file(path("herr.txt"));
    EXPECT_EQ(read_file(path("window.jsonl")), read_file(path("headless.jsonl")));
}

// A scene file broken while the window plays: the error is said, the game plays on with the old
// content, and the fixed file is loaded (the scene restarts with what it now holds).
// The game's working folder is deleted while it plays: F12 and F9 write beside the store, or say
// why they cannot when there is none, and the run plays on to its end.
TEST_F(WindowTools, F12AndF9WithTheWorkingFolderGoneWriteBesideTheStoreOrSayWhy) {
    struct Case {
        bool with_store;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.with_store ? "a store" : "no store");
        const fs::path work = path("work");
        const fs::path saved = path("saved");
        fs::remove_all(work);
        fs::remove_all(saved);
        fs::create_directories(work);
        const std::string store = c.with_store ? (saved / "settings.db").string() : ":memory:";
        const int status = test::run_windowed(
            dir_, {"--store", store, "--seconds", "4"},
            // xdotool's exec takes the rest of its chunk: "waitfile /" ends the chunk at once.
            {"mousemove", "--window", "WIN",   "640", "100", "sleep", "1.2",   "exec", "rmdir", work.string(),
             "waitfile",  "/",        "sleep", "0.3", "key", "F12",   "sleep", "0.3",  "key",   "F9"},
            "SDL_AUDIODRIVER=dummy", "1280x720", work);
        const std::string e = err();
        EXPECT_EQ(status, 0) << e;
        expect_window_opened();
        EXPECT_FALSE(fs::exists(work));
        if (c.with_store) {
            EXPECT_NE(e.find("screenshot " + (saved / "vezu-0001.png").string()), std::string::npos) << e;
            EXPECT_TRUE(fs::exists(saved / "vezu-0001.png"));
            EXPECT_NE(e.find("F9 saved frame"), std::string::npos) << e;
            EXPECT_NE(e.find("the recording in " + saved.string() + "/vezu-session-"), std::string::npos)
                << e;
        } else {
            EXPECT_NE(e.find("F12: no screenshot: the current folder is gone (No such file or directory)"),
                      std::string::npos)
                << e;
            EXPECT_NE(e.find("F9: the session could not be saved: the current folder is gone"),
                      std::string::npos)
                << e;
        }
        // Played on to the end: 4 s at 60 frames a second.
        const std::string out = read_file(path("out.txt"));
        EXPECT_NE(out.find("vezu: ran 241 frames"), std::string::npos) << out;
    }
}

TEST_F(WindowTools, ABrokenSceneFileIsShownAndTheGamePlaysOnUntilItIsFixed) {
    fs::copy(VEZU_SOURCE_DIR "/tests/content", path("content"), fs::copy_options::recursive);
    const fs::path scene = path("content") / "scenes" / "other.json";
    const fs::path shown = path("broken-shown");
    std::atomic<bool> ended{false};
    // Each edit waits for what the window says, never for a time: a loaded machine or the
    // sanitizer build may take many seconds to start the X server and the game.
    auto said = [&](const std::string& line) {
        for (int k = 0; k < 2400 && !ended; ++k) {
            if (err().find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    std::thread editor([&] {
        // The last line of the window's start: the content is watched from here on.
        if (!said("pixels, OpenGL on")) return;
        std::ofstream(scene)
            << R"({"number": 2, "name": "other", "objects": [{"name": "Floor", "components": [
            {"type": "PanelGroup", "opacity": 7}]}]})";
        if (!said("content error (a file changed)")) return;
        // F12 now, while the error shows (window-session.sh waits for this file).
        std::ofstream(shown) << "shown\n";
        if (!said("window: screenshot ")) return;
        std::ofstream(scene)
            << R"({"number": 2, "name": "other", "objects": [{"name": "Floor"}, {"name": "Wall"}]})";
    });
    const int status = windowed({"--store", ":memory:", "--content", path("content").string(), "--scene",
                                 "other", "--watch", "--seconds", "12", "--dump", path("dump.json").string()},
                                {"waitfile", shown.string(), "key", "F12"});
    ended = true;
    editor.join();
    ASSERT_EQ(status, 0) << err();
    expect_window_opened();
    const std::string e = err();
    const std::size_t error_at = e.find("content error (a file changed): ");
    ASSERT_NE(error_at, std::string::npos) << e;
    EXPECT_NE(e.find("other.json: /objects/0/components/0/opacity: 7 is outside 0..1", error_at),
              std::string::npos)
        << e;
    EXPECT_NE(e.find("content reloaded from", error_at), std::string::npos) << e;
    // It played to its end, and the scene now holds the fixed file's objects.
    const Json dump = Json::parse(read_file(path("dump.json")));
    EXPECT_EQ(dump["f"], 720);
    // F12 while the file was broken: the error's red box lies across the lower part of the picture.
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load(path("vezu-0001.png").c_str(), &w, &h, &channels, 3);
    ASSERT_NE(rgb, nullptr) << e;
    int red = 0;
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = rgb + (static_cast<std::size_t>(y) * w + x) * 3;
            red += p[0] > 60 && p[0] > 3 * p[1] && p[0] > 3 * p[2] ? 1 : 0;
        }
    stbi_image_free(rgb);
    EXPECT_GT(red, 5000) << "no error box on the screen";
    bool wall = false;
    for (const auto& o : dump["objects"])
        wall = wall || o["obj"] == "Wall";
    EXPECT_TRUE(wall) << dump.dump();
}

// F5 on a level of the shipped content: everything reads again (clips, controllers, timelines
// too) and the level restarts in place of the old one.
TEST_F(WindowTools, F5ReloadsTheShippedContentAndRestartsTheLevel) {
    ASSERT_EQ(windowed({"--store", ":memory:", "--scene", "1", "--pref", "rpl=1", "--seconds", "3", "--dump",
                        path("dump.json").string(), "--trace", path("trace.jsonl").string()},
                       {"mousemove", "--window", "WIN", "900", "600", "sleep", "1", "key", "F5"}),
              0)
        << err();
    expect_window_opened();
    EXPECT_EQ(err().find("content error"), std::string::npos) << err();
    EXPECT_NE(err().find("content reloaded from"), std::string::npos) << err();
    int scenes = 0;
    for (const Json& e : test::read_trace(path("trace.jsonl")))
        scenes += e["ev"] == "scene" && e["index"] == 1 ? 1 : 0;
    EXPECT_EQ(scenes, 2);
    int heroines = 0;
    const Json dump = Json::parse(read_file(path("dump.json")));
    for (const auto& o : dump["objects"])
        heroines += o["obj"] == "Vezu" ? 1 : 0;
    EXPECT_EQ(heroines, 1) << "the old level was unloaded";
}

// The pause's decisions, fed the events SDL would send: a virtual X server has no window manager
// to move the focus away, so the focus loss is tested here, on the decision the window acts on.
TEST(WindowPause, FocusLossPausesAndWhilePausedAPressOnlyResumesAndNoInputReachesTheGame) {
    auto window = [](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    };
    auto of_type = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        return e;
    };
    SDL_Event repeat = of_type(SDL_KEYDOWN);
    repeat.key.repeat = 1;

    const struct {
        const char* name;
        SDL_Event event;
        bool paused, pause_on_focus_loss;
        PauseEffect effect;
    } cases[] = {
        {"focus lost while playing", window(SDL_WINDOWEVENT_FOCUS_LOST), false, true, PauseEffect::pause},
        {"focus lost while paused", window(SDL_WINDOWEVENT_FOCUS_LOST), true, true, PauseEffect::none},
        {"focus lost with the bot playing", window(SDL_WINDOWEVENT_FOCUS_LOST), false, false,
         PauseEffect::none},
        {"focus regained waits for a press", window(SDL_WINDOWEVENT_FOCUS_GAINED), true, true,
         PauseEffect::none},
        {"a resize while paused", window(SDL_WINDOWEVENT_SIZE_CHANGED), true, true, PauseEffect::none},
        {"a key pressed while paused", of_type(SDL_KEYDOWN), true, true, PauseEffect::resume},
        {"a finger down while paused", of_type(SDL_FINGERDOWN), true, true, PauseEffect::resume},
        {"a mouse button while paused", of_type(SDL_MOUSEBUTTONDOWN), true, true, PauseEffect::resume},
        {"a pad button while paused", of_type(SDL_CONTROLLERBUTTONDOWN), true, true, PauseEffect::resume},
        {"a key let go while paused", of_type(SDL_KEYUP), true, true, PauseEffect::swallow},
        {"a key's repeat while paused", repeat, true, true, PauseEffect::swallow},
        {"a finger moving while paused", of_type(SDL_FINGERMOTION), true, true, PauseEffect::swallow},
        {"the mouse moving while paused", of_type(SDL_MOUSEMOTION), true, true, PauseEffect::swallow},
        {"a stick moving while paused", of_type(SDL_CONTROLLERAXISMOTION), true, true, PauseEffect::swallow},
        {"a key pressed while playing", of_type(SDL_KEYDOWN), false, true, PauseEffect::none},
        {"a finger down while playing", of_type(SDL_FINGERDOWN), false, true, PauseEffect::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pause_effect(c.event, c.paused, c.pause_on_focus_loss), c.effect) << c.name;
}

// The inspector's edits join the window's input in the recording: by time, an edit before the
// input of its frame, since it was made before that frame ran.
TEST(WindowRecording, EditsMergeWithTheInputByTimeAheadOfTheirFramesInput) {
    using Ordered = nlohmann::ordered_json;
    const Ordered input = Ordered::parse(R"([{"at": 0.5, "key": "w", "down": true},
        {"at": 1.0, "click": "UI/b"}, {"at": 2.0, "key": "w", "down": false}])");
    const Ordered edits = Ordered::parse(R"([{"at": 0.25, "set": "A:Probe.speed", "value": 2},
        {"at": 1.0, "set": "A:Probe.label", "value": "x"}, {"at": 3.0, "set": "A:Probe.bool_guard", "value": true}])");
    const Json script = Json::parse(recording_text(input, edits));
    std::vector<std::string> order;
    for (const Json& step : script["steps"])
        order.push_back(std::to_string(step["at"].get<double>()).substr(0, 4) +
                        (step.contains("set") ? " set " + step["set"].get<std::string>() : " input"));
    EXPECT_EQ(order,
              (std::vector<std::string>{"0.25 set A:Probe.speed", "0.50 input", "1.00 set A:Probe.label",
                                        "1.00 input", "2.00 input", "3.00 set A:Probe.bool_guard"}));
    EXPECT_EQ(Json::parse(recording_text(Ordered::array(), Ordered::array())),
              Json::parse(R"({"steps": []})"));
}

}  // namespace
}  // namespace vezu
