/*
 * Checks how a timeline of activations, clips and signals is parsed, validated and played by a
 * CutscenePlayer. The first fixture builds a small world by hand, feeds it JSON text, runs whole
 * frames and compares the captured trace, the calls noted by two recording components and the log
 * with exact expectations. The second writes a content folder to a temporary directory and loads
 * it through the ContentLibrary before a scene starts. Expected frame numbers rest on 60 frames
 * per second: an event at 2.5 s in a cutscene played at frame 0 lands on frame 150.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/PlatformComponents.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/anim/ClipLibrary.hpp"
#include "platform/anim/ClipPlayer.hpp"
#include "platform/anim/CutscenePlayer.hpp"
#include "platform/anim/TimelineLibrary.hpp"
#include "platform/content/Content.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// The operations the level's cutscenes call, noting the frame of each call.
class Director : public Behaviour {
    VEZU_COMPONENT(Director)
public:
    std::vector<std::string> calls;
    void SceneStart_End() { calls.push_back("SceneStart_End@" + std::to_string(clock().frame())); }
    // The text given here is the name a timeline's "op" is matched against, so it must stay equal
    // to the name used in the JSON.
    static void describe(Schema<Director>& s) { s.op("SceneStart_End", &Director::SceneStart_End); }
};

// Stands apart from the cutscene's own branch of the tree and offers one operation with an integer
// argument and one without, so both signal shapes and the argument checks can be tested. Each call
// is stored as text with its frame, for example "TalkStart(1)@150".
class Talker : public Behaviour {
    VEZU_COMPONENT(Talker)
public:
    std::vector<std::string> calls;
    void TalkStart(int index) {
        calls.push_back("TalkStart(" + std::to_string(index) + ")@" + std::to_string(clock().frame()));
    }
    void TalkStop() { calls.push_back("TalkStop@" + std::to_string(clock().frame())); }
    static void describe(Schema<Talker>& s) {
        s.op("TalkStart", &Talker::TalkStart).op("TalkStop", &Talker::TalkStop);
    }
};

// The three signals cover three ways to find a receiver: an object plus a component type, an
// object alone, and neither, where the search starts at the player's object and goes up through
// its parents. A leading slash makes a path start at the top of the world; "Shot1" and "Camera"
// are relative to the player's object. Shot1 ends at the same instant Shot2 starts, which pins the
// order of events that share a time.
constexpr const char* kIntro = R"({"name": "intro", "length": 5,
    "activations": [{"path": "Shot1", "start": 0, "end": 2}, {"path": "Shot2", "start": 2, "end": 4}],
    "clips": [{"path": "Camera", "clip": "pan", "at": 1}],
    "signals": [{"at": 2.5, "op": "TalkStart", "arg": 1, "target": "/UI/Dialogue", "component": "Talker"},
                {"at": 4, "op": "TalkStop", "target": "/UI/Dialogue"},
                {"at": 5, "op": "SceneStart_End"}]})";

// Level (Director) / Intro (CutscenePlayer) / Shot1, Shot2 (off), Camera (ClipPlayer); UI/Dialogue (Talker).
class CutscenePlayerTest : public ::testing::Test {
protected:
    CutscenePlayerTest() : world(test::quiet_config()) {
        register_platform_components(registry);
        registry.add<Director>();
        registry.add<Talker>();
        install_platform_services(world);
        // Timeline parsing checks clip names against the clip library and operation names against
        // the registry, so "pan" and the component types are in place before the intro timeline is
        // added.
        world.service<ClipLibrary>()->add(Clip{"pan", 2.0, false, {}, "content/clips/camera.json"});
        timelines().set_registry(&registry);
        timelines().add_file("content/timelines/intro.json", Json::parse(kIntro));

        level = &world.spawn_object("Level");
        director = &level->add<Director>();
        intro = &world.spawn_object("Intro", level);
        player = &intro->add<CutscenePlayer>();
        player->timeline = "intro";
        // Both shots begin switched off, so a later start is a real change and shows up as an
        // "active" event.
        world.spawn_object("Shot1", intro).set_active(false);
        world.spawn_object("Shot2", intro).set_active(false);
        world.spawn_object("Camera", intro).add<ClipPlayer>().clips = {"pan"};
        // Dialogue hangs under UI, not above Intro, so the upward search from the player cannot
        // reach the Talker; a signal needs an explicit target to get there.
        talker = &world.spawn_object("Dialogue", &world.spawn_object("UI")).add<Talker>();
        // Capturing begins once the tree is built, which keeps the switching off of the shots
        // above out of the trace.
        world.trace().capture(true);
    }

    TimelineLibrary& timelines() { return *world.service<TimelineLibrary>(); }

    // "frame ev what" for the cutscene's visible effects.
    std::vector<std::string> effects() const {
        // Turns trace entries into short lines that can be compared as a list, in the order they
        // were captured. Other kinds of event are dropped, so unrelated trace output does not
        // disturb the expectations. A signal's argument appears in brackets when it has one: "150
        // signal Level/Intro TalkStart(1) -> UI/Dialogue".
        std::vector<std::string> out;
        for (const auto& e : world.trace().captured()) {
            const std::string ev = e["ev"];
            std::string what;
            if (ev == "active")
                what = e["obj"].get<std::string>() + (e["on"].get<bool>() ? " on" : " off");
            else if (ev == "clip")
                what = e["obj"].get<std::string>() + " " + e["clip"].get<std::string>();
            else if (ev == "signal")
                what = e["obj"].get<std::string>() + " " + e["op"].get<std::string>() +
                       (e.contains("arg") ? "(" + e["arg"].dump() + ")" : "") + " -> " +
                       e["target"].get<std::string>();
            else
                continue;
            out.push_back(std::to_string(e["f"].get<long long>()) + " " + ev + " " + what);
        }
        return out;
    }

    // Declared before the world so that it is built first and destroyed last: the timeline service
    // inside the world is given a pointer to it.
    ComponentRegistry registry;
    World world;
    // These raw pointers refer to objects and components that belong to the world; the fixture
    // does not free them.
    SceneObject* level = nullptr;
    SceneObject* intro = nullptr;
    Director* director = nullptr;
    CutscenePlayer* player = nullptr;
    Talker* talker = nullptr;
};

TEST_F(CutscenePlayerTest, ActivationsClipsAndSignalsHappenInTheFrameThatReachesThem) {
    world.trace().clear_captured();
    player->play();
    // Events at time 0 are applied inside play() itself, before any frame has run.
    EXPECT_TRUE(world.find("Level/Intro/Shot1")->active()) << "the first shot is on when play() returns";
    // Covers frames 0 to 309, enough for the last signal at 5 s, which is frame 300.
    world.run_frames(310);
    // Within one frame the order matters too: at 120 the old shot goes off before the new one
    // comes on, and at 240 the shot's end comes before the signal.
    const std::vector<std::string> expected = {
        "0 active Level/Intro/Shot1 on",
        "60 clip Level/Intro/Camera pan",
        "120 active Level/Intro/Shot1 off",
        "120 active Level/Intro/Shot2 on",
        "150 signal Level/Intro TalkStart(1) -> UI/Dialogue",
        "240 active Level/Intro/Shot2 off",
        "240 signal Level/Intro TalkStop -> UI/Dialogue",
        "300 signal Level/Intro SceneStart_End -> Level",
    };
    EXPECT_EQ(effects(), expected);
    EXPECT_EQ(talker->calls, (std::vector<std::string>{"TalkStart(1)@150", "TalkStop@240"}));
    EXPECT_EQ(director->calls, (std::vector<std::string>{"SceneStart_End@300"}));
    EXPECT_FALSE(player->is_playing());
}

TEST_F(CutscenePlayerTest, PlayAgainRestartsFromTheBeginning) {
    player->play();
    world.run_frames(151);  // frames 0..150: Shot2 on, TalkStart done
    world.trace().clear_captured();
    // The clock stands at frame 150, so the timeline's zero moves there: the clip at 1 s now falls
    // on 150 + 60 = 210 and the final signal on 150 + 300 = 450.
    player->play();  // at 2.5 s
    world.run_frames(310);
    // Shot2 is still on from the first play, so its start switches nothing and is no event.
    const std::vector<std::string> expected = {
        "150 active Level/Intro/Shot1 on",
        "210 clip Level/Intro/Camera pan",
        "270 active Level/Intro/Shot1 off",
        "300 signal Level/Intro TalkStart(1) -> UI/Dialogue",
        "390 active Level/Intro/Shot2 off",
        "390 signal Level/Intro TalkStop -> UI/Dialogue",
        "450 signal Level/Intro SceneStart_End -> Level",
    };
    EXPECT_EQ(effects(), expected);
    // The list still holds the call from the first play. There is no TalkStop@240, which shows
    // that the restart dropped what was left of the first run.
    EXPECT_EQ(talker->calls,
              (std::vector<std::string>{"TalkStart(1)@150", "TalkStart(1)@300", "TalkStop@390"}));
    EXPECT_EQ(director->calls, (std::vector<std::string>{"SceneStart_End@450"}));
}

TEST_F(CutscenePlayerTest, SwitchingThePlayerOffStopsItForGood) {
    player->play();
    world.run_frames(101);  // frames 0..100
    // Frame 100 lies between the clip at 60 and the shot change at 120, so shot changes and all
    // three signals are still pending when the player goes off.
    intro->set_active(false);
    world.run_frames(10);
    intro->set_active(true);
    // Cleared after switching back on, so the player object's own off and on events are not
    // counted as cutscene effects.
    world.trace().clear_captured();
    // 400 frames run well past the 300 the whole timeline takes; a player that resumed or started
    // over would leave events here.
    world.run_frames(400);
    EXPECT_TRUE(effects().empty()) << testing::PrintToString(effects());
    EXPECT_FALSE(player->is_playing());
    EXPECT_TRUE(talker->calls.empty());
    EXPECT_TRUE(director->calls.empty());
}

TEST_F(CutscenePlayerTest, MissingTargetsAreLoggedAndSkippedWhileTheRestPlays) {
    // Each entry but the last fails in its own way: no such object, an object without a clip
    // player, no such target, and no receiver on the upward path. The last one is valid and comes
    // latest, so it proves that the failures before it did not end the cutscene. These are
    // problems found during play, since the file itself is accepted.
    timelines().add_file("content/timelines/broken.json", Json::parse(R"({"length": 1,
        "activations": [{"path": "Nope", "start": 0, "end": 0.5}],
        "clips": [{"path": "Shot1", "clip": "pan", "at": 0.1}],
        "signals": [{"at": 0.2, "op": "TalkStart", "arg": 0, "target": "/Nowhere"},
                    {"at": 0.3, "op": "TalkStop"},
                    {"at": 0.4, "op": "SceneStart_End"}]})"));
    player->timeline = "broken";
    world.trace().clear_captured();
    player->play();
    world.run_frames(70);
    // 0.4 s at 60 frames per second is frame 24.
    EXPECT_EQ(effects(), (std::vector<std::string>{"24 signal Level/Intro SceneStart_End -> Level"}));
    const DevLog& log = world.log();
    EXPECT_TRUE(log.contains(
        "cutscene player \"Level/Intro\": \"broken\" at 0.000 s: no object at \"Nope\" to switch on"));
    EXPECT_TRUE(
        log.contains("\"broken\" at 0.100 s: no clip player on \"Level/Intro/Shot1\" to play \"pan\""));
    EXPECT_TRUE(log.contains("\"broken\" at 0.200 s: signal TalkStart skipped: no object at \"/Nowhere\""));
    // The Talker does have TalkStop, but it sits under UI, outside the path from Intro up to
    // Level.
    EXPECT_TRUE(
        log.contains("\"broken\" at 0.300 s: signal TalkStop skipped: no component on \"Level/Intro\" or "
                     "above it has that operation"));
    EXPECT_EQ(director->calls, (std::vector<std::string>{"SceneStart_End@24"}));
}

TEST_F(CutscenePlayerTest, PlayWhileSwitchedOffOrWithAnUnknownTimelineIsLogged) {
    intro->set_active(false);
    // A refused play() is not kept for later: switching the object on again does not start
    // "intro", as the empty call list after 400 frames shows.
    player->play();
    intro->set_active(true);
    player->timeline = "outro";
    player->play();
    world.run_frames(400);
    EXPECT_FALSE(player->is_playing());
    EXPECT_TRUE(director->calls.empty());
    EXPECT_TRUE(
        world.log().contains("cutscene player \"Level/Intro\": cannot play \"intro\" while switched off"));
    EXPECT_TRUE(world.log().contains("cutscene player \"Level/Intro\": no timeline named \"outro\""));
}

TEST_F(CutscenePlayerTest, ATimelineBuiltByCodePlaysInTimeOrder) {
    Timeline t;
    t.name = "code";
    t.length = 0.5;
    // The signal is added before the activation although it comes later in time, and the null
    // argument stands for a signal without one.
    t.signals.push_back({0.5, "SceneStart_End", nullptr, "", ""});
    t.activations.push_back({"Shot2", 0.25, 0.5});
    // The given timeline is used in place of the one named by the player's timeline field, which
    // is still "intro" here. Frames follow from 0.25 s (15) and 0.5 s (30).
    player->use_timeline(std::make_shared<const Timeline>(t));  // its events are not indexed yet
    world.trace().clear_captured();
    player->play();
    world.run_frames(40);
    EXPECT_EQ(effects(),
              (std::vector<std::string>{"15 active Level/Intro/Shot2 on", "30 active Level/Intro/Shot2 off",
                                        "30 signal Level/Intro SceneStart_End -> Level"}));
}

TEST_F(CutscenePlayerTest, TimelineErrorsNameTheFileAndThePointer) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Each case pairs a document that must be rejected with part of the expected message. The
    // leading JSON pointer counts from zero, so "/clips/1/at" is the second clip's time.
    const Case cases[] = {
        {R"({"activations": []})", ": /: missing \"length\""},
        {R"({"name": "outro", "length": 1})", "/name: \"outro\" does not match the file's name \"bad\""},
        {R"({"length": 2, "activations": [{"path": "Shot1", "start": 1, "end": 3}]})",
         "/activations/0/end: 3 s is outside the timeline (0 to 2 s)"},
        {R"({"length": 2, "activations": [{"path": "Shot1", "start": 1, "end": 1}]})",
         "/activations/0/end: 1 s must come after the start (1 s)"},
        {R"({"length": 2, "clips": [{"path": "Camera", "clip": "pan", "at": 1}, {"clip": "pan", "at": 0.5}]})",
         "/clips/1/at: must be in time order: 0.5 s comes after 1 s"},
        {R"({"length": 2, "clips": [{"path": "Camera", "clip": "zoom", "at": 1}]})",
         "/clips/0/clip: no clip named \"zoom\" in the clip files"},
        {R"({"length": 2, "signals": [{"at": -1, "op": "TalkStop"}]})", "/signals/0/at: -1 s is outside"},
        {R"({"length": 2, "signals": [{"at": 1, "op": "TalkStrat"}]})",
         "/signals/0/op: no component type has an operation \"TalkStrat\" (did you mean"},
        {R"({"length": 2, "signals": [{"at": 1, "op": "TalkStart", "component": "Director"}]})",
         "/signals/0/op: Director has no operation \"TalkStart\""},
        {R"({"length": 2, "signals": [{"at": 1, "op": "TalkStart", "component": "MGR_UI_Level"}]})",
         "/signals/0/component: no component type \"MGR_UI_Level\""},
        {R"({"length": 2, "signals": [{"at": 1, "op": "TalkStart", "component": "Talker"}]})",
         "/signals/0/op: Talker.TalkStart takes one argument (integer)"},
        {R"({"length": 2, "signals": [{"at": 1, "op": "TalkStart", "arg": "one", "component": "Talker"}]})",
         "/signals/0/op: Talker.TalkStart expects integer, got the text \"one\""},
        {R"({"length": 2, "signals": [{"at": 1, "op": "TalkStop", "when": 2}]})", "/signals/0/when: "},
    };
    for (const Case& c : cases) {
        try {
            parse_timeline("content/timelines/bad.json", "bad", Json::parse(c.json), &registry,
                           world.service<ClipLibrary>());
            // Reached when parsing did not throw, so a bad document that gets accepted fails the
            // test by itself.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const ContentError& e) {
            const std::string what = e.what();
            // A result of 0 from rfind with start position 0 means the message begins with the
            // file path; the rest is matched as a substring.
            EXPECT_EQ(what.rfind("content/timelines/bad.json: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

// Through the content folder, as the runner loads it.
class CutsceneContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vezu-cutscene-XXXXXX").string();
        // mkdtemp replaces the X characters inside the buffer, so pattern holds the real directory
        // name afterwards. The assertion stops the setup if the directory cannot be made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        root_ = base_ / "content";
        write("controllers/hero.json", R"({"parameters": [{"name": "Die", "kind": "trigger"}],
            "states": [{"name": "Idle", "length": 1, "loop": true}, {"name": "Dead", "length": 1}],
            "transitions": [{"from": "any", "to": "Dead", "conditions": [{"param": "Die"}]}]})");
        write("timelines/intro.json",
              R"({"length": 1, "activations": [{"path": "Shot", "start": 0, "end": 0.5}],
            "signals": [{"at": 1, "op": "SceneStart_End"}]})");
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports failures without throwing, so a cleanup problem does not
        // fail the test.
        std::filesystem::remove_all(base_, ec);
    }
    // Creates the folders it needs and replaces an existing file, which lets a test rewrite a
    // timeline between loads.
    void write(const std::string& rel, const std::string& text) {
        std::filesystem::path p = root_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Both names are pasted into the JSON unescaped, so pass plain names without quotes or
    // backslashes. Hero is child 0 and Intro child 1 of Level; the error pointers expected below
    // depend on that order.
    void scene(const std::string& controller, const std::string& timeline) {
        write("scenes/level.json", R"({"number": 1, "name": "level", "objects": [
            {"name": "Level", "components": [{"type": "Director"}], "children": [
                {"name": "Hero", "components": [{"type": "AnimationController", "controller": ")" +
                                       controller +
                                       R"("}]},
                {"name": "Intro", "components": [{"type": "CutscenePlayer", "timeline": ")" +
                                       timeline + R"("}],
                 "children": [{"name": "Shot", "active": false}]}]}]})");
    }
    // The content library as the runner sets it up: a world service, then the facilities.
    ContentLibrary& install(World& world) {
        // The library lives in the world, so the returned reference is good only as long as the
        // world is. Talker is not registered here, so timelines written by this fixture cannot use
        // its operations.
        auto& lib = world.emplace_service<ContentLibrary>(world, root_.string());
        register_platform_components(lib.registry());
        lib.registry().add<Director>();
        install_platform_services(world);
        return lib;
    }
    // Builds a new world on every call, so each load reads the files as they are now. Returns the
    // message of a ContentError, or an empty string when loading succeeds.
    std::string load_error() {
        World world(test::quiet_config());
        ContentLibrary& lib = install(world);
        try {
            lib.load();
        } catch (const ContentError& e) {
            return e.what();
        }
        return {};
    }

    std::filesystem::path base_;
    std::filesystem::path root_;
};

TEST_F(CutsceneContentTest, ControllersAndTimelinesLoadAndPlay) {
    scene("hero", "intro");
    World world(test::quiet_config());
    install(world).load();
    ASSERT_TRUE(world.start_scene(1));
    auto* anim = world.find("Level/Hero")->get<AnimationController>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->state(), "Idle");
    // The trigger takes effect while frames run. Dead has no transition leading out of it, so the
    // state still holds at the end.
    anim->set_trigger("Die");
    world.find("Level/Intro")->get<CutscenePlayer>()->play();
    EXPECT_TRUE(world.find("Level/Intro/Shot")->active());
    // Frames 0 to 60: the signal at 1 s falls on frame 60, the last one run, and the shot has gone
    // off at frame 30.
    world.run_frames(61);
    EXPECT_EQ(anim->state(), "Dead");
    EXPECT_FALSE(world.find("Level/Intro/Shot")->active());
    EXPECT_EQ(world.find("Level")->get<Director>()->calls, (std::vector<std::string>{"SceneStart_End@60"}));
}

TEST_F(CutsceneContentTest, UnknownNamesAreContentErrors) {
    // Each step repairs the fault of the step before and brings in a new one, so the reported
    // error belongs to that step. The load_error() call streamed after a check runs only if the
    // check fails.
    scene("villain", "intro");
    EXPECT_NE(
        load_error().find("content/scenes/level.json: /objects/0/children/0/components/0/controller: no "
                          "controller named \"villain\""),
        std::string::npos)
        << load_error();
    scene("hero", "outro");
    EXPECT_NE(load_error().find("/objects/0/children/1/components/0/timeline: no timeline named \"outro\""),
              std::string::npos)
        << load_error();
    scene("hero", "intro");
    write("timelines/intro.json", R"({"length": 1, "signals": [{"at": 1, "op": "SceneEnd_End"}]})");
    EXPECT_NE(
        load_error().find("content/timelines/intro.json: /signals/0/op: no component type has an operation "
                          "\"SceneEnd_End\""),
        std::string::npos)
        << load_error();
    // A timeline needs nothing but its length; its name comes from the file, and the event lists
    // may be absent.
    write("timelines/intro.json", R"({"length": 1})");
    EXPECT_EQ(load_error(), "");
}

}  // namespace
}  // namespace vezu
