/*
 * Plays small JSON clips in a real world and checks what they write, when they stop and what they
 * log. Most tests build a ClipWorld, call play() between frames, step a fixed number of frames and
 * compare the component, the lid's transform or the light with values worked out from the keys. A
 * frame lasts 0.05 s unless a test asks for another rate, so frame counts stand for clip times.
 * The library tests then feed it malformed files, checking the exact place named in the error, and
 * run the shipped clips through the same player.
 */
#include "platform/anim/ClipPlayer.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/PlatformComponents.hpp"
#include "platform/anim/ClipLibrary.hpp"
#include "platform/anim/ClipSystem.hpp"
#include "platform/content/Schema.hpp"
#include "platform/look/Light.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// A small animatable component: one number with a designer range, one flag, and two fields a clip
// cannot drive.
class Fader : public Component {
    VEZU_COMPONENT(Fader)
public:
    // Blended in a straight line between keys: ramp goes from 0 at 0 s to 1 at 0.25 s, so at 0.1 s
    // it reads 0.4.
    float level = 0.0f;
    // Holds the last key reached and is never blended: ramp's keys at 0, 0.25 and 0.5 s give
    // false, true, false.
    bool open = false;
    // This integer and the text below exist for the load errors: a track aimed at either is
    // refused with the field's kind in the message.
    int count = 0;
    std::string label;

    // The names registered here are the ones clip files refer to. The range counts at load time
    // too: a key of 1.5 on level is refused as outside 0..1.
    static void describe(Schema<Fader>& s) {
        s.field("level", &Fader::level)
            .range(0, 1)
            .field("open", &Fader::open)
            .field("count", &Fader::count)
            .field("label", &Fader::label);
    }
};

// A track without a path acts on the player's own object; a path is relative to it. The tests lean
// on pulse being a straight fall of 2 per second: after n frames at 20 fps its level is 1 - 0.1 *
// n. Two of ghost's tracks have no target in ClipWorld and one does, and vanish switches off the
// object its own player sits on.
constexpr const char* kClips = R"({"clips": [
    {"name": "ramp", "length": 1.0, "tracks": [
        {"component": "Fader", "field": "level", "keys": [[0, 0], [0.25, 1], [1, 0.5]]},
        {"component": "Fader", "field": "open", "keys": [[0, false], [0.25, true], [0.5, false]]},
        {"path": "Lid", "property": "position", "keys": [[0, [0, 0, 0]], [1, [2, -4, 10]]]},
        {"path": "Lid", "property": "rotation", "keys": [[0.5, [0, 0, 0]], [1, [0, 90, 0]]]},
        {"path": "Lid/Light", "property": "active", "keys": [[0, true], [0.75, false]]}
    ]},
    {"name": "pulse", "length": 0.5, "tracks": [
        {"component": "Fader", "field": "level", "keys": [[0, 1], [0.5, 0]]}
    ]},
    {"name": "ghost", "length": 0.5, "tracks": [
        {"path": "Gone", "component": "Fader", "field": "level", "keys": [[0, 1]]},
        {"path": "Lid", "component": "Fader", "field": "level", "keys": [[0, 1]]},
        {"component": "Fader", "field": "open", "keys": [[0, true]]}
    ]},
    {"name": "vanish", "length": 0.5, "tracks": [
        {"component": "Fader", "field": "level", "keys": [[0, 0], [0.5, 1]]},
        {"property": "active", "keys": [[0, true], [0.5, false]]}
    ]}
]})";

struct ClipWorld {
    // The member initializers below run before this body, so the objects, the fader and the player
    // already exist when the types are registered. The registry serves the clip files, which name
    // components by text.
    explicit ClipWorld(double fps = 20.0) : world(config(fps)) {
        registry.add<Fader>();
        registry.add<PanelGroup>();
        install_platform_services(world);
        library = world.service<ClipLibrary>();
        // Has to come before add_file: tracks are checked against the registered types while the
        // file loads, and an unknown component is an error there.
        library->set_registry(&registry);
        // The name is only a label here, nothing is read from disk. It shows up again in the error
        // for a clip name defined twice.
        library->add_file("content/clips/test.json", Json::parse(kClips));
        // events() reads the captured lines, so capture has to be on before a test plays its first
        // clip.
        world.trace().capture(true);
        // Builds Panel/Lid/Light, which makes "Lid" and "Lid/Light" valid track paths as seen from
        // the player on Panel.
        lid.set_parent(&panel, false);
        light.set_parent(&lid, false);
        // A clip plays only if it is listed here and also found in the library; each check has its
        // own log line. "missing" is listed but never added, to reach the second one. The shipped
        // fades are listed too, and the test that plays them loads their file.
        player.clips = {"ramp",
                        "pulse",
                        "ghost",
                        "vanish",
                        "ani_pnl_fade_on",
                        "ani_pnl_fade_off",
                        "ani_pnl_fade_off_long",
                        "missing"};
        world.step();  // frame 0: the world runs, clips start between frames from here on
    }

    // Static because it runs while world, the first member, is still being constructed.
    static WorldConfig config(double fps) {
        WorldConfig c = test::quiet_config();
        c.fps = fps;
        return c;
    }

    void frames(int n) { world.run_frames(n); }

    // Copies the captured lines of one kind, oldest first. After clear_captured() it sees only
    // what was traced since.
    std::vector<TraceFields> events(const char* ev) {
        std::vector<TraceFields> out;
        for (const auto& line : world.trace().captured())
            if (line["ev"] == ev) out.push_back(line);
        return out;
    }

    // Must stay the first member: the references below are initialized by spawning objects in it,
    // and members are initialized in the order they are declared.
    World world;
    ComponentRegistry registry;
    // Null until the constructor body looks the service up; a plain pointer that this struct does
    // not own.
    ClipLibrary* library = nullptr;
    SceneObject& panel = world.spawn_object("Panel");
    SceneObject& lid = world.spawn_object("Lid");
    SceneObject& light = world.spawn_object("Light");
    Fader& fader = panel.add<Fader>();
    ClipPlayer& player = panel.add<ClipPlayer>();
};

TEST(ClipPlayer, SamplesEveryKindOfTrackOverTime) {
    struct Case {
        int frame;  // at 20 fps, 0.05 s each
        float level;
        bool open;
        glm::vec3 position;
        float yaw;
        bool light;
    };
    // Frames must not decrease, as the loop runs only the difference to the previous case. Worked
    // example for frame 10, 0.5 s: level falls from 1 at 0.25 s to 0.5 at 1 s, so it is 1 - 0.5 *
    // 0.25 / 0.75 = 0.8333. The rotation's first key is at 0.5 s, which puts 0.75 s halfway to 90
    // degrees.
    const Case cases[] = {
        {0, 0.0f, false, {0.0f, 0.0f, 0.0f}, 0.0f, true},            // shown at once by play()
        {2, 0.4f, false, {0.2f, -0.4f, 1.0f}, 0.0f, true},           // 0.1 s: before the rotation's first key
        {5, 1.0f, true, {0.5f, -1.0f, 2.5f}, 0.0f, true},            // 0.25 s: a key reached exactly
        {10, 0.8333333f, false, {1.0f, -2.0f, 5.0f}, 0.0f, true},    // 0.5 s
        {15, 0.6666667f, false, {1.5f, -3.0f, 7.5f}, 45.0f, false},  // 0.75 s: the light goes off
        {20, 0.5f, false, {2.0f, -4.0f, 10.0f}, 90.0f, false},       // the end
        {30, 0.5f, false, {2.0f, -4.0f, 10.0f}, 90.0f, false},       // held after the end
    };
    ClipWorld w;
    w.player.play("ramp");
    int at = 0;
    for (const Case& c : cases) {
        // Zero frames for the first case, so its values can only come from the play() call itself.
        w.frames(c.frame - at);
        at = c.frame;
        SCOPED_TRACE(testing::Message() << "frame " << c.frame);
        EXPECT_NEAR(w.fader.level, c.level, 1e-5f);
        EXPECT_EQ(w.fader.open, c.open);
        const glm::vec3 p = w.lid.place().local_position();
        EXPECT_NEAR(p.x, c.position.x, 1e-5f);
        EXPECT_NEAR(p.y, c.position.y, 1e-5f);
        EXPECT_NEAR(p.z, c.position.z, 1e-5f);
        EXPECT_NEAR(w.lid.place().local_euler_angles().y, c.yaw, 1e-3f);
        EXPECT_EQ(w.light.active_self(), c.light);
    }
}

TEST(ClipPlayer, EndsAtItsLengthAndLeavesTheLastValuesAlone) {
    ClipWorld w;
    w.player.play("pulse");
    // 0.45 s, one frame short of the clip's length of 0.5 s.
    w.frames(9);
    EXPECT_TRUE(w.player.is_playing("pulse"));
    w.frames(1);  // 0.5 s
    EXPECT_FALSE(w.player.is_playing());
    // The name outlasts the playing: it tells which clip was started last, so use is_playing() to
    // ask whether one runs.
    EXPECT_EQ(w.player.clip_name(), "pulse");
    EXPECT_FLOAT_EQ(w.fader.level, 0.0f);
    // Once over, the clip writes nothing: code owns the value again.
    w.fader.level = 0.7f;
    w.frames(5);
    EXPECT_FLOAT_EQ(w.fader.level, 0.7f);
    // The system lets go of a player whose clip has ended; it does not keep visiting it.
    EXPECT_EQ(w.world.service<ClipSystem>()->playing_count(), 0u);
}

TEST(ClipPlayer, PlayRestartsFromTheBeginningAndReplacesTheClipThatPlays) {
    ClipWorld w;
    w.player.play("pulse");
    // 0.3 s into a fall of 2 per second: 1 - 0.6 = 0.4.
    w.frames(6);
    EXPECT_NEAR(w.fader.level, 0.4f, 1e-5f);
    w.player.play("pulse");
    EXPECT_DOUBLE_EQ(w.player.clip_time(), 0.0);
    EXPECT_FLOAT_EQ(w.fader.level, 1.0f);  // its first key, inside the call
    // 0.45 s since the restart but 0.75 s since the first play, which would be past the end if the
    // restart had kept the old time.
    w.frames(9);
    EXPECT_TRUE(w.player.is_playing("pulse"));  // the restart set the end back
    w.frames(1);
    EXPECT_FALSE(w.player.is_playing());

    w.player.play("ramp");
    w.frames(2);
    // Ramp has moved the lid for two frames by now. Replacing it neither puts the lid back nor
    // carries it on, which the position taken below verifies.
    w.player.play("pulse");
    EXPECT_FALSE(w.player.is_playing("ramp"));
    EXPECT_TRUE(w.player.is_playing("pulse"));
    const glm::vec3 lid_at = w.lid.place().local_position();
    w.frames(4);
    EXPECT_EQ(w.lid.place().local_position(), lid_at);  // the replaced clip's tracks rest
    EXPECT_NEAR(w.fader.level, 0.6f, 1e-5f);
}

TEST(ClipPlayer, EveryPlayIsTraced) {
    ClipWorld w;
    w.player.play("pulse");
    w.frames(3);
    w.player.play("pulse");
    w.player.play("ramp");
    auto clips = w.events("clip");
    // A restart of the clip that already plays counts as a play of its own.
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0]["obj"], "Panel");
    EXPECT_EQ(clips[0]["id"], w.panel.id());
    EXPECT_EQ(clips[0]["clip"], "pulse");
    // Frame 0 was stepped by ClipWorld's constructor, and a play between frames carries the number
    // of the last frame run.
    EXPECT_EQ(clips[0]["f"], 0);
    EXPECT_EQ(clips[1]["f"], 3);
    EXPECT_EQ(clips[2]["clip"], "ramp");
    // An active track goes through the object and is traced like any switch.
    w.frames(20);
    auto actives = w.events("active");
    // One event, not two: the light is already on when the track's first key says true, so only
    // the change at 0.75 s is traced.
    ASSERT_EQ(actives.size(), 1u);
    EXPECT_EQ(actives[0]["obj"], "Panel/Lid/Light");
    EXPECT_EQ(actives[0]["on"], false);
}

TEST(ClipPlayer, AClipItCannotPlayChangesNothing) {
    struct Case {
        const char* name;
        const char* clip;
        // Disables the player after pulse has begun, so the refusal comes from its state and not
        // from the clip's name.
        bool switch_off;
        const char* log;
    };
    const Case cases[] = {
        {"not in the library", "missing", false, "clip player \"Panel\": no clip named \"missing\""},
        {"not one of its clips", "sparkle", false,
         "clip player \"Panel\": \"sparkle\" is not one of its clips"},
        {"switched off", "ramp", true, "clip player \"Panel\": cannot play \"ramp\" while switched off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipWorld w;
        w.player.play("pulse");
        w.frames(2);
        if (c.switch_off) w.player.set_enabled(false);
        // Taken after the switch-off and before the refused play, so a first key written by that
        // play would show as a difference.
        const float level = w.fader.level;
        // Drops the event of pulse's own start; otherwise the check for no clip events would fail
        // on it.
        w.world.trace().clear_captured();
        w.player.play(c.clip);
        EXPECT_TRUE(w.world.log().contains(c.log))
            << (w.world.log().lines().empty() ? "" : w.world.log().lines().back());
        EXPECT_TRUE(w.events("clip").empty());
        EXPECT_FLOAT_EQ(w.fader.level, level);
        EXPECT_EQ(w.player.clip_name(), "pulse");
        // The switched-off case ends here: for it, only the name and the level are asserted to be
        // unchanged.
        if (!c.switch_off) {
            EXPECT_TRUE(w.player.is_playing("pulse"));  // the clip that played goes on
            w.frames(1);
            // Third frame of pulse, 0.15 s: 1 - 0.3. A refused play has neither restarted it nor
            // cost it a frame.
            EXPECT_NEAR(w.fader.level, 0.7f, 1e-5f);
        }
    }
}

TEST(ClipPlayer, MissingTargetsAreLoggedAndSkipped) {
    ClipWorld w;
    w.player.play("ghost");
    EXPECT_TRUE(w.world.log().contains("\"ghost\": no object at \"Gone\""));
    EXPECT_TRUE(w.world.log().contains("\"ghost\": no Fader on \"Panel/Lid\""));
    EXPECT_TRUE(w.fader.open);  // the track that has its target still plays
    // Both of ghost's level tracks lack a target, and neither falls back to the fader on Panel.
    EXPECT_FLOAT_EQ(w.fader.level, 0.0f);

    // A target destroyed while the clip plays: logged once, the rest plays on.
    w.player.play("ramp");
    w.frames(2);
    // The light is a child of the lid and goes with it, so three of ramp's five tracks lose their
    // target at once.
    w.world.destroy_now(w.lid);
    w.world.log().clear();
    // Six frames give a message repeated per frame the chance to show: three tracks would then log
    // 18 lines and not 3.
    w.frames(6);
    int gone = 0;
    for (const auto& line : w.world.log().lines())
        if (line.find("is gone") != std::string::npos) ++gone;
    EXPECT_EQ(gone, 3);                       // position, rotation and the light below the lid: once each
    // Eight frames in all. 0.4 s is 0.15 s into the 0.75 s fall from 1 to 0.5: 1 - 0.5 * 0.2 =
    // 0.9.
    EXPECT_NEAR(w.fader.level, 0.9f, 1e-5f);  // 0.4 s
}

TEST(ClipPlayer, SwitchingTheObjectOffStopsTheClipForGood) {
    ClipWorld w;
    w.player.play("pulse");
    w.frames(4);
    // Stops the clip at 0.2 s, with the level at 0.6. Had it resumed on reactivation, the three
    // frames after that would have brought it to 0.3.
    w.panel.set_active(false);
    EXPECT_FALSE(w.player.is_playing());
    w.frames(3);
    w.panel.set_active(true);
    w.frames(3);
    EXPECT_NEAR(w.fader.level, 0.6f, 1e-5f);  // where it stopped
    EXPECT_FALSE(w.player.is_playing());

    // A clip that switches its own object off finishes that frame's values, then stops.
    w.player.play("vanish");
    // At 0.5 s the level's last key, the switch-off and the clip's end fall on the same frame; the
    // level must still arrive at 1.
    w.frames(10);
    EXPECT_FALSE(w.panel.active_self());
    EXPECT_FLOAT_EQ(w.fader.level, 1.0f);
    EXPECT_FALSE(w.player.is_playing());
}

TEST(ClipPlayer, RunsOnGameTime) {
    ClipWorld w;
    // Each frame of 0.05 s now advances the clip by 0.025 s, so four frames make 0.1 s and a level
    // of 0.8.
    w.world.clock().set_time_scale(0.5);
    w.player.play("pulse");
    w.frames(4);  // 0.1 s of game time
    EXPECT_NEAR(w.fader.level, 0.8f, 1e-5f);
    // With time standing still, frames go by without moving the clip or ending it.
    w.world.clock().set_time_scale(0.0);
    w.frames(10);
    EXPECT_NEAR(w.fader.level, 0.8f, 1e-5f);
    EXPECT_TRUE(w.player.is_playing());
}

TEST(ClipPlayer, AClipStartedInAFrameMovesFromTheNext) {
    std::vector<std::string> journal;  // outlives the world, whose end the recorder notes
    // At 60 fps the clip's 0.5 s take exactly 30 frames.
    ClipWorld w(60.0);
    auto& starter = w.panel.add<test::Recorder>(journal, "starter");
    starter.record_frames = false;
    int frame_calls = 0;
    starter.on_frame_do = [&] {
        // Plays on the first call only. A play on each frame would restart the clip over and over,
        // and it would never leave its first key.
        if (frame_calls++ == 0) w.player.play("pulse");
    };
    w.frames(1);  // the start call, then the first frame call plays; the animation stage leaves it at 0
    EXPECT_DOUBLE_EQ(w.player.clip_time(), 0.0);
    EXPECT_FLOAT_EQ(w.fader.level, 1.0f);
    // 29/60 s, just short of the end. If the starting frame had counted as well, the clip would be
    // over here.
    w.frames(29);
    EXPECT_TRUE(w.player.is_playing());
    w.frames(1);  // 30 frames after the one it started in: 0.5 s
    EXPECT_FALSE(w.player.is_playing());
    EXPECT_FLOAT_EQ(w.fader.level, 0.0f);
}

TEST(ClipPlayer, ADestroyedPlayerIsDroppedQuietly) {
    ClipWorld w;
    w.player.play("ramp");
    w.frames(2);
    // Five frames add up to 0.25 s of a 1 s clip, so the count below drops to zero because the
    // player is gone, not because ramp ran out.
    w.world.destroy_now(w.panel);
    w.frames(3);
    EXPECT_EQ(w.world.service<ClipSystem>()->playing_count(), 0u);
}

TEST(ClipPlayer, LoopingClipsStartOver) {
    ClipWorld w;
    // Built in code, without the file parser, so the track's property kind and its slot have to be
    // filled in by hand.
    Clip strobe;
    strobe.name = "strobe";
    strobe.length = 0.2;
    strobe.loop = true;
    ClipTrack t;
    t.component = "Fader";
    t.field = "open";
    t.property = ClipProperty::flag_field;
    // Taken from the registered field, so the track writes the same member that describe() bound
    // to "open".
    t.flag_slot = w.registry.find("Fader")->field("open")->flag_slot;
    // Key values are vectors for each kind of track; here 1 stands for true and 0 for false.
    t.keys = {{0.0, glm::vec3(1.0f)}, {0.1, glm::vec3(0.0f)}};
    strobe.tracks.push_back(t);
    w.library->add(std::move(strobe));
    // Being in the library is not enough: play() refuses a name the player does not list.
    w.player.clips.push_back("strobe");
    w.player.play("strobe");
    std::string seen;
    for (int i = 0; i < 8; ++i) {
        // Read before the frame runs, so sample i shows time i * 0.05 s. On for 0 and 0.05, off
        // for 0.1 and 0.15, then 0.2 s wraps to the start and the pattern repeats.
        seen += w.fader.open ? '1' : '0';
        w.frames(1);
    }
    EXPECT_EQ(seen, "11001100");
    EXPECT_TRUE(w.player.is_playing("strobe"));
}

TEST(ClipPlayer, ThePlayOperationTakesTheClipsName) {
    ClipWorld w;
    // A separate registry holding the platform's own types, needed because ClipWorld's has no
    // ClipPlayer in it.
    ComponentRegistry registry;
    register_platform_components(registry);
    const ComponentType* type = registry.find("ClipPlayer");
    ASSERT_NE(type, nullptr);
    // Operations take their arguments as a JSON list, checked by type on the call: text starts the
    // clip, the number 3 further down throws.
    type->op("play")->invoke(w.player, Json::array({"pulse"}));
    EXPECT_TRUE(w.player.is_playing("pulse"));
    EXPECT_THROW(type->op("play")->invoke(w.player, Json::array({3})), std::invalid_argument);
    EXPECT_EQ(type->field("clips")->kind_name(), "list of text");
}

// The least a component needs to run after_load by itself: a file name for error messages.
// References resolve to null, and deferred work is dropped without being run.
class FileContext : public LoadContext {
public:
    const std::string& file() const override { return file_; }
    SceneObject* resolve_object(const std::string&) const override { return nullptr; }
    TemplateRef resolve_template(const std::string&) const override { return nullptr; }
    void defer(std::function<void()>) override {}

private:
    std::string file_ = "content/scenes/title.json";
};

TEST(ClipPlayer, ContentNamesOnlyClipsThatExist) {
    ClipWorld w;
    FileContext ctx;
    w.player.clips = {"pulse", "ramp"};
    // The second argument is the component's place in its file. Errors append the field and index
    // to it, so a bad second clip is reported at .../clips/1.
    EXPECT_NO_THROW(w.player.after_load(ctx, "/objects/4/components/1"));
    w.player.clips = {"pulse", "puls"};
    try {
        w.player.after_load(ctx, "/objects/4/components/1");
        ADD_FAILURE() << "an unknown clip name was accepted";
    } catch (const ContentError& e) {
        EXPECT_STREQ(e.what(),
                     "content/scenes/title.json: /objects/4/components/1/clips/1: no clip named "
                     "\"puls\" in the clip files (did you mean pulse?)");
    }
    // The names are checked against what the library holds at that moment, so even "pulse" is
    // refused once it is empty.
    w.library->clear();
    w.player.clips = {"pulse"};
    EXPECT_THROW(w.player.after_load(ctx, "/objects/4/components/1"), ContentError);
}

TEST(ClipLibrary, BadClipFilesNameTheFileAndThePlace) {
    // The tested track comes second, after a good one, so the expected places read tracks/1 and a
    // wrongly counted index would be caught.
    const char* track =
        R"({"clips": [{"name": "a", "length": 1, "tracks": [{"component": "Fader", "field": "level", "keys": [[0, 0]]}, %s]}]})";
    auto with_track = [&](const std::string& t) {
        std::string s = track;
        // Replaces the two characters of the placeholder by the track's JSON text.
        return s.replace(s.find("%s"), 2, t);
    };
    struct Case {
        std::string json;
        const char* message;
    };
    const std::vector<Case> cases = {
        {with_track(R"({"component": "Fadr", "field": "level", "keys": [[0, 1]]})"),
         "/clips/0/tracks/1/component: unknown component \"Fadr\" (did you mean Fader?)"},
        {with_track(R"({"component": "Fader", "field": "levl", "keys": [[0, 1]]})"),
         "/clips/0/tracks/1/field: Fader has no field \"levl\" (did you mean level?)"},
        {with_track(R"({"component": "Fader", "field": "count", "keys": [[0, 1]]})"),
         "/clips/0/tracks/1/field: Fader.count is of kind integer; a clip drives single number and flag "
         "fields"},
        {with_track(R"({"component": "Fader", "field": "label", "keys": [[0, "x"]]})"),
         "/clips/0/tracks/1/field: Fader.label is of kind text; a clip drives single number and flag fields"},
        {with_track(R"({"component": "Fader", "field": "open", "keys": [[0, 1]]})"),
         "/clips/0/tracks/1/keys/0/1: expected true or false, got 1"},
        {with_track(R"({"property": "position", "keys": [[0, [0, 0, 0]], [0.2, 5]]})"),
         "/clips/0/tracks/1/keys/1/1: expected a vector [x, y, z], got 5"},
        {with_track(R"({"property": "rotation", "keys": [[0, [0, 0]]]})"),
         "/clips/0/tracks/1/keys/0/1: expected a vector [x, y, z], got a list"},
        {with_track(R"({"property": "active", "keys": [[0.5, true], [0.25, false]]})"),
         "/clips/0/tracks/1/keys/1/0: key time 0.25 is before the previous key's 0.5"},
        {with_track(R"({"property": "active", "keys": [[0, true], [1.5, false]]})"),
         "/clips/0/tracks/1/keys/1/0: key time 1.5 is beyond the clip's length 1"},
        {with_track(R"({"property": "scale", "keys": [[0, [1, 1, 1]]]})"),
         "/clips/0/tracks/1/property: expected one of position, rotation, active, got the text \"scale\""},
        {with_track(R"({"property": "active", "component": "Fader", "keys": [[0, true]]})"),
         "/clips/0/tracks/1/property: a track drives either a property or a component's field, not both"},
        {with_track(R"({"component": "Fader", "field": "level", "keys": [[0, 1.5]]})"),
         "/clips/0/tracks/1/keys/0/1: 1.5 is outside 0..1"},
        {with_track(R"({"component": "Fader", "field": "level", "keys": []})"),
         "/clips/0/tracks/1/keys: expected a non-empty list of keys [time, value], got a list"},
        {with_track(R"({"component": "Fader", "field": "level", "keys": [[0]]})"),
         "/clips/0/tracks/1/keys/0: expected a key [time, value], got a list"},
        {with_track(R"({"component": "Fader", "field": "level", "keys": [[-1, 0]]})"),
         "/clips/0/tracks/1/keys/0/0: a key time cannot be negative, got -1"},
        {with_track(R"({"component": "Fader", "field": "level"})"),
         "/clips/0/tracks/1: missing \"keys\", a list of [time, value]"},
        {with_track(R"({"component": "Fader", "field": "level", "keys": [[0, 1]], "ease": "in"})"),
         "/clips/0/tracks/1/ease: unknown key of a track"},
        {with_track(R"({"path": "/Lid", "property": "active", "keys": [[0, true]]})"),
         "/clips/0/tracks/1/path: \"/Lid\" is not a relative path"},
        {R"({"clips": [{"name": "a", "length": -1, "tracks": []}]})",
         "/clips/0/length: a length cannot be negative, got -1"},
        {R"({"clips": [{"name": "a", "lenght": 1, "tracks": []}]})",
         "/clips/0/lenght: unknown key of a clip (did you mean length?)"},
        {R"({"clips": [{"name": "a", "length": 0, "loop": true, "tracks": []}]})",
         "/clips/0/length: a looping clip needs a length above 0"},
        {R"({"clips": [{"name": "a", "length": 1, "tracks": []}, {"name": "a", "length": 1, "tracks": []}]})",
         "/clips/1/name: clip \"a\" is already defined at /clips/0"},
        {R"({"clips": [{"name": "", "length": 1, "tracks": []}]})",
         "/clips/0/name: expected the clip's name, got the text \"\""},
        {R"({"clip": []})", "/clip: unknown key of a clip file (did you mean clips?)"},
        {R"([1, 2])", "/: expected an object {\"clips\": [...]}, got a list"},
    };
    // One world serves all the cases, which works because a refused file leaves the library as it
    // was.
    ClipWorld w;
    for (const Case& c : cases) {
        const std::size_t before = w.library->size();
        try {
            w.library->add_file("content/clips/bad.json", Json::parse(c.json));
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const ContentError& e) {
            const std::string text = e.what();
            // rfind with position 0 looks only at the start of the text: the message has to open
            // with the file's name.
            EXPECT_EQ(text.rfind("content/clips/bad.json: ", 0), 0u) << text;
            // Searched as a part of the text, since the file's name comes before it.
            EXPECT_NE(text.find(c.message), std::string::npos)
                << "wanted: " << c.message << "\n got: " << text;
        }
        EXPECT_EQ(w.library->size(), before);  // a bad file adds nothing
    }
}

TEST(ClipLibrary, ANameDefinedByAnotherFileIsAnErrorAndAddsNothing) {
    ClipWorld w;
    const std::size_t before = w.library->size();
    try {
        w.library->add_file("content/clips/more.json", Json::parse(R"({"clips": [
            {"name": "fresh", "length": 1, "tracks": []},
            {"name": "pulse", "length": 1, "tracks": []}]})"));
        ADD_FAILURE() << "a second \"pulse\" was accepted";
    } catch (const ContentError& e) {
        EXPECT_STREQ(e.what(),
                     "content/clips/more.json: /clips/1/name: clip \"pulse\" is already defined in "
                     "content/clips/test.json");
    }
    // "fresh" is valid and comes before the duplicate, yet it must not stay behind: a file is
    // added whole or not at all.
    EXPECT_EQ(w.library->size(), before);
    EXPECT_FALSE(w.library->contains("fresh"));
}

TEST(ClipLibrary, ShippedPanelFadesEndVisibleOrHidden) {
    const std::string path = std::string(VEZU_SOURCE_DIR) + "/content/clips/panel_fades.json";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    struct Case {
        const char* clip;
        float opacity;
        bool on;  // interactable and blocking input
    };
    const Case cases[] = {
        {"ani_pnl_fade_on", 1.0f, true},
        {"ani_pnl_fade_off", 0.0f, false},
        {"ani_pnl_fade_off_long", 0.0f, false},
    };
    // Parsed once, outside the loop, because the stream is used up after one read.
    const Json json = Json::parse(in);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        ClipWorld w;
        w.library->add_file("content/clips/panel_fades.json", json);
        auto& group = w.panel.add<PanelGroup>();
        // Starts from the opposite of the expected end, so the final values must have been written
        // by the clip.
        group.opacity = c.on ? 0.0f : 1.0f;
        group.interactable = group.blocks_input = !c.on;
        w.player.play(c.clip);
        const double length = w.library->find(c.clip)->length;
        EXPECT_GT(length, 0.1);
        EXPECT_LE(length, 3.0);
        // Halfway, the opacity must be clearly between the ends, which rules out a clip that
        // jumps. The loose bounds leave the curve and the length open to change.
        w.world.run_until(w.world.clock().time() + length / 2);
        EXPECT_GT(group.opacity, 0.05f);
        EXPECT_LT(group.opacity, 0.95f);
        // One full length on from the middle, so 1.5 lengths in all and well past the end.
        w.world.run_until(w.world.clock().time() + length);
        EXPECT_FALSE(w.player.is_playing());
        EXPECT_FLOAT_EQ(group.opacity, c.opacity);
        EXPECT_EQ(group.interactable, c.on);
        EXPECT_EQ(group.blocks_input, c.on);
        EXPECT_TRUE(w.events("group").empty());  // a clip's writes are not code setting the group
    }
}

TEST(ClipLibrary, ShippedStrobeFlashesItsLightOverAndOver) {
    const std::string path = std::string(VEZU_SOURCE_DIR) + "/content/clips/strobe.json";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    ClipWorld w;
    // ClipWorld does not register Light, and the shipped file has to find its type when it is
    // added on the next line.
    w.registry.add<Light>();
    w.library->add_file("content/clips/strobe.json", Json::parse(in));
    auto& light = w.panel.add<Light>();
    // Dark beforehand, so the lit first sample shows that play() wrote the first key at once.
    light.intensity = 0.0f;
    SceneObject& flash = w.world.spawn_object("Flash");
    flash.set_parent(&w.panel, false);
    w.player.clips.push_back("ani_strobe");
    w.player.play("ani_strobe");
    // At 20 frames a second: lit for the first 0.1 s of every half second, dark for the rest.
    std::string seen;
    // 20 samples, each read before its frame, cover 1 s or two rounds: two lit and eight dark in
    // each.
    for (int k = 0; k < 20; ++k) {
        seen += light.intensity > 1.0f ? '1' : '0';
        w.frames(1);
    }
    EXPECT_EQ(seen, "11000000001100000000");
    EXPECT_TRUE(w.player.is_playing("ani_strobe"));
}

}  // namespace
}  // namespace vezu
