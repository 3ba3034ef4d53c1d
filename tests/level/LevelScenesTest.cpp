/*
 * Loads scenes 1 to 4 and holds their data against the code that uses it: stage flags, timelines
 * and dialogue, camera views and collision layers. Tests of plain data stop after start_scene,
 * before start-up can change anything; tests of play use start() and then advance the clock. In a
 * cutscene the timeline's signals open the dialogue lines, and its last signal tells the director
 * to move on. One test uses small scene texts of its own to check the errors for a missing
 * cutscene.
 */
#include <gtest/gtest.h>

#include "enemy/ITM_Projectile.hpp"
#include "level/MGR_Level.hpp"
#include "level/MGR_UI_Level.hpp"
#include "level/TOL_SpawnSector.hpp"
#include "platform/anim/CutscenePlayer.hpp"
#include "platform/anim/TimelineLibrary.hpp"
#include "platform/camera/CameraView.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "support/GameWorld.hpp"

// The shipped level scenes: their stage flags and how their cutscenes talk to the director.

namespace vezu {
namespace {

using test::GameWorld;

TEST(LevelScenes, StageFlagsPerLevel) {
    struct Case {
        int scene;
        bool intro, outro, boss, endless;
        std::string music;
    };
    const Case cases[] = {{1, true, false, false, false, "aud_mus_yard"},
                          {2, true, false, false, false, "aud_mus_market"},
                          {3, true, true, true, false, "aud_mus_tower"},
                          {4, false, false, false, true, "aud_mus_pit"}};
    for (const Case& c : cases) {
        GameWorld g;
        // No step follows, so these are the flags as loaded; the director's start-up may clear or
        // set some of them depending on the stored restart mode.
        g.world.start_scene(c.scene);
        const MGR_Level& d = *MGR_Level::i;
        EXPECT_EQ(d.level, c.scene);
        EXPECT_EQ(d.bool_scenestart, c.intro) << c.scene;
        EXPECT_TRUE(d.bool_levelgame) << c.scene;
        EXPECT_EQ(d.bool_sceneend, c.outro) << c.scene;
        EXPECT_EQ(d.bool_bossfight, c.boss) << c.scene;
        EXPECT_EQ(d.endless, c.endless) << c.scene;
        // The live group is tied to the boss fight: scene 3 has both, the other scenes have
        // neither.
        EXPECT_EQ(static_cast<bool>(d.set_live), c.boss) << c.scene;
        EXPECT_EQ(d.aud_mus_ambient, c.music);
        EXPECT_FALSE(d.aud_sfx_ambient.empty());
        EXPECT_TRUE(d.set_levelgame && d.tran_vezuSpawn && d.char_Vezu) << c.scene;
        // Set in the three story levels and left empty in the endless one.
        EXPECT_EQ(static_cast<bool>(d.firstcara), !c.endless) << c.scene;
        EXPECT_EQ(d.char_Vezu->name, "vezu");
    }
}

// Every line a timeline asks for exists in its cutscene's dialogue, and the timeline ends with
// the signal that moves the level on.
TEST(LevelScenes, CutsceneSignalsStayWithinTheirDialogueAndEndTheStage) {
    struct Case {
        int scene;
        const char* group;
        const char* end_signal;
    };
    // Scene 3 appears twice because it has both an intro and an outro; scene 4 has neither and is
    // left out.
    for (const Case& c : {Case{1, "Level/Intro", "SceneStart_End"}, Case{2, "Level/Intro", "SceneStart_End"},
                          Case{3, "Level/Intro", "SceneStart_End"}, Case{3, "Level/Outro", "SceneEnd_End"}}) {
        GameWorld g;
        g.world.start_scene(c.scene);
        SceneObject& group = g.at(c.group);
        const std::string label = std::to_string(c.scene) + " " + c.group;
        const CutscenePlayer* player = group.get<CutscenePlayer>();
        ASSERT_NE(player, nullptr) << label;
        // The player holds only the timeline's name; the library turns it into the signals and
        // length checked below.
        auto timeline = g.world.service<TimelineLibrary>()->find(player->timeline);
        ASSERT_TRUE(timeline) << label;
        const auto* talk = g.at(std::string(c.group) + "/Dialogue").get<MGR_UI_Level>();
        ASSERT_NE(talk, nullptr) << label;
        int lines = 0;
        for (const auto& s : timeline->signals)
            if (s.op == "TalkStart") {
                ++lines;
                ASSERT_TRUE(s.arg.is_number_integer()) << label;
                // The argument is an index into the dialogue list, so with three lines the highest
                // allowed is 2. A negative number would become a huge size_t and fail here too.
                EXPECT_LT(s.arg.get<std::size_t>(), talk->obj_dialogues.size()) << label;
            }
        EXPECT_EQ(static_cast<std::size_t>(lines), talk->obj_dialogues.size())
            << label << ": every line is spoken";
        // Calling back() on an empty list is undefined, so the test must stop here if there are no
        // signals.
        ASSERT_FALSE(timeline->signals.empty());
        EXPECT_EQ(timeline->signals.back().op, c.end_signal) << label;
        // The closing signal has to sit exactly at the timeline's end. In the yard's intro that is
        // 12 s, which the next test sees as frame 720.
        EXPECT_DOUBLE_EQ(timeline->signals.back().at, timeline->length) << label;
    }
}

TEST(LevelScenes, TheYardsIntroShowsItsShotsAndLinesThenStartsTheWaveFight) {
    GameWorld g;
    g.start(1);
    // 12.5 s is frame 750, thirty frames after the closing signal, so the change to LevelGame is
    // in the trace.
    g.world.run_until(12.5);
    std::vector<std::string> seen;
    // Signals, stages and shots go into one list in trace order, so the expectation also fixes the
    // order within a frame: at frame 0 the stage comes first, then the group ShotsA, then its
    // Shot1.
    for (const auto& e : g.world.trace().captured()) {
        const std::string ev = e["ev"];
        const std::string at = "@" + std::to_string(e["f"].get<long long>());
        // Of the "active" events only those that switch a shot on are kept. Their paths lose the
        // first 12 characters, the length of "Level/Intro/", so "Level/Intro/ShotsA/Shot1" is
        // listed as "ShotsA/Shot1".
        if (ev == "signal")
            seen.push_back(e["op"].get<std::string>() +
                           (e.contains("arg") ? "(" + e["arg"].dump() + ")" : "") + at);
        else if (ev == "stage")
            seen.push_back("stage " + e["stage"].get<std::string>() + at);
        else if (ev == "active" && e["on"].get<bool>() &&
                 e["obj"].get<std::string>().find("/Shot") != std::string::npos)
            seen.push_back(e["obj"].get<std::string>().substr(12) + at);
    }
    const std::vector<std::string> expected = {"stage SceneStart@0", "ShotsA@0",           "ShotsA/Shot1@0",
                                               "TalkStart(0)@60",    "ShotsA/Shot2@120",   "ShotsA/Shot3@240",
                                               "TalkStart(1)@270",   "ShotsB@360",         "ShotsB/Shot4@360",
                                               "ShotsB/Shot5@480",   "TalkStart(2)@480",   "TalkStop@660",
                                               "SceneStart_End@720", "stage LevelGame@720"};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(g.at("Level/Intro").active_self());
    EXPECT_EQ(g.group("UI/Panels/Difficulty").opacity, 1.0f);
}

// The intro's shots hold the screen until the heroine is there; then every level shows its rig.
TEST(LevelScenes, TheCameraRigTakesOverOnceTheHeroineIsThere) {
    struct Case {
        int scene;
        const char* view;
    };
    for (const Case& c :
         {Case{1, "Level/Arena/CameraRig/Pivot/vcam_north"},
          Case{2, "Level/Arena/CameraRig/Pivot/vcam_north"},
          Case{3, "Level/Arena/CameraRig/Pivot/vcam_north"}, Case{4, "Level/Arena/CameraRig/FollowCamera"}}) {
        GameWorld g;
        g.start(c.scene);
        // Five seconds falls inside the intros. In the yard it is frame 300, between Shot3 at 240
        // and Shot4 at 360.
        g.world.run_until(5.0);
        const CameraView* early = g.world.service<CameraViews>()->current();
        // Scene 4 has no intro, so there is no shot to look for and its early view is left open.
        if (c.scene != 4) {
            ASSERT_NE(early, nullptr) << c.scene;
            EXPECT_NE(early->object().path().find("/Shot"), std::string::npos) << c.scene;
        }
        // Late enough for the intros to be over and the heroine to be there; the yard's intro ends
        // at 12 s.
        g.world.run_until(30.0);
        const CameraView* late = g.world.service<CameraViews>()->current();
        ASSERT_NE(late, nullptr) << c.scene;
        EXPECT_EQ(late->object().path(), c.view) << c.scene;
        // Being the current view is not enough: the main camera must stand at exactly the same
        // position.
        EXPECT_EQ(g.at("MainCamera").place().position(), late->object().place().position()) << c.scene;
    }
}

TEST(LevelScenes, ACutsceneStageWithoutItsCutsceneIsAContentError) {
    GameWorld g;
    struct Case {
        const char* components;
        const char* error;
    };
    // The first case sets the stage flag but names no group. The second names a group that exists
    // but has no CutscenePlayer. Each has its own message, and both point at the field that names
    // the group, not at the flag.
    const Case cases[] = {
        {R"({"type": "MGR_Level", "bool_scenestart": true})",
         "content/scenes/x.json: /objects/0/components/0/set_scenestart: bool_scenestart is set, so "
         "set_scenestart must name the cutscene's group"},
        {R"({"type": "MGR_Level", "bool_sceneend": true, "set_sceneend": "Level/Outro"})",
         "content/scenes/x.json: /objects/0/components/0/set_sceneend: the group \"Level/Outro\" has no "
         "CutscenePlayer on it or below it"},
    };
    for (const Case& c : cases) {
        // Both cases share this scene with its inactive child Outro, so in the second case the
        // path "Level/Outro" resolves and only the player is missing.
        const std::string text =
            std::string(R"({"number": 70, "name": "x", "objects": [{"name": "Level", "components": [)") +
            c.components + R"(], "children": [{"name": "Outro", "active": false}]}]})";
        try {
            g.content.check_scene_text("content/scenes/x.json", text);
            ADD_FAILURE() << "accepted: " << c.components;
        } catch (const ContentError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // With its groups named, the same director loads.
    EXPECT_NO_THROW(g.content.check_scene_text(
        "content/scenes/x.json",
        R"({"number": 70, "name": "x", "objects": [{"name": "Level", "components": [{"type": "MGR_Level",
            "bool_sceneend": true, "set_sceneend": "Level/Outro"}], "children": [{"name": "Outro", "active": false,
            "components": [{"type": "CutscenePlayer", "timeline": "level3_outro"}]}]}]})"));
}

// Every trigger and solid volume at or below `o`, with the layer of its object; the fighters a
// scene holds (a heroine, a boss) are left out with everything below them.
void volumes_below(SceneObject& o, std::vector<std::pair<const TriggerVolume*, SceneObject*>>& out,
                   bool fighters = false) {
    // Returning before the children are visited drops the fighter's whole subtree. Passing true
    // for fighters turns this off, which is needed when the walk starts at the heroine herself.
    if (!fighters && (o.compare_tag("Player") || o.compare_tag("Enemy"))) return;
    // The cast gives null for other kinds of component, which are skipped, and also finds classes
    // derived from TriggerVolume.
    for (const auto& c : o.components())
        if (const auto* v = dynamic_cast<const TriggerVolume*>(c.get())) out.emplace_back(v, &o);
    for (SceneObject* child : o.children())
        volumes_below(*child, out, fighters);
}

// Shots are stopped by the heroine and solid ground, never by the level's machinery: every
// trigger of a level scene (its spawn sectors and any zone) is on a layer shots pass through.
TEST(LevelScenes, ShotsPassTheLevelsTriggersAndMeetTheHeroineAndTheGround) {
    for (int scene : {1, 2, 3, 4}) {
        SCOPED_TRACE(scene);
        GameWorld g;
        g.world.start_scene(scene);
        std::vector<std::pair<const TriggerVolume*, SceneObject*>> level;
        for (SceneObject* root : std::vector<SceneObject*>(g.world.roots()))
            volumes_below(*root, level);
        const glm::quat none{1.0f, 0.0f, 0.0f, 0.0f};
        // The projectile is created only to read its layer. This comes after the level's volumes
        // were collected, so the shot is not among them.
        const int shots =
            g.world.instantiate(*g.content.find_template("projectile"), {0, 5, 0}, none)->layer();
        int triggers = 0;
        for (const auto& [volume, o] : level) {
            // The two kinds need opposite answers: a trigger's layer must not touch the shot's
            // layer, while a solid volume's layer must.
            if (volume->is_trigger) {
                ++triggers;
                EXPECT_FALSE(g.content.layers_touch(shots, o->layer())) << o->path() << " stops shots";
            } else {
                EXPECT_TRUE(g.content.layers_touch(shots, o->layer())) << o->path() << " lets shots through";
            }
        }
        // Without this a scene with no triggers at all would pass, since the loop would have
        // nothing to check.
        EXPECT_GE(triggers, 2) << "both spawn sectors";
        std::vector<std::pair<const TriggerVolume*, SceneObject*>> heroine;
        // The heroine is built from her template because the walk above leaves out any fighter the
        // scene holds.
        volumes_below(*g.world.instantiate(*g.content.find_template("vezu"), {0, 0, 30}, none), heroine,
                      true);
        // One trigger on a layer that meets shots is enough; her other volumes may sit on other
        // layers.
        bool met = false;
        for (const auto& [volume, o] : heroine)
            met = met || (volume->is_trigger && g.content.layers_touch(shots, o->layer()));
        EXPECT_TRUE(met) << "shots meet the heroine's hit volume";
    }
}

// In play: a shot fired from inside a spawn sector flies on through it.
TEST(LevelScenes, AShotFiredBesideASpawnSectorFliesOn) {
    GameWorld g;
    g.start(1);
    SceneObject& sector = g.at("Level/Arena/SectorA");
    // Starts at the sector's own position, raised by 1.5, so the shot is inside the trigger from
    // its first frame.
    const glm::vec3 from = sector.place().position() + glm::vec3(0, 1.5f, 0);
    TemplateRef shot = g.content.find_template("projectile");
    SceneObject* o = g.world.instantiate(*shot, from, glm::quat{1.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_NE(o, nullptr);
    auto& p = *o->get<ITM_Projectile>();
    // The target is level with the start and 20 units along x, so the distance flown can be read
    // from x alone.
    p.target = from + glm::vec3(20, 0, 0);
    g.world.run_frames(20);
    // Ends the test if the shot is already gone, before its state and position are read.
    ASSERT_TRUE(p.alive());
    EXPECT_TRUE(p.is_fired()) << "stopped by the sector's trigger";
    // The flag alone could stay set on a shot that hangs still, so the test also asks for more
    // than one unit of travel.
    EXPECT_GT(o->place().position().x, from.x + 1.0f);
}

}  // namespace
}  // namespace vezu
