/*
 * Drives the level director through its stages and checks what each change leaves behind. The
 * stages run from SceneStart through LevelGame, SceneEnd and BossFight to LevelEnd, and the store
 * key "rpl" together with the director's four flags decides where a scene enters that chain. Tests
 * either call RunLevel and the end-of-scene methods directly or let timed sequences play out frame
 * by frame, then read the trace, the log, the store and the scene objects. The trace must be
 * cleared after the set-up wherever exact event lists are compared. Sixty frames make a second.
 */
#include <gtest/gtest.h>

#include "enemy/MGR_Enemy.hpp"
#include "level/MGR_Level.hpp"
#include "player/MGR_Character.hpp"
#include "support/GameWorld.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {
namespace {

using test::GameWorld;
using L = DAT_Enums::levelstate;

// The stages entered so far, by name.
std::vector<std::string> stages(const GameWorld& g) {
    std::vector<std::string> out;
    for (const auto& e : g.events("stage"))
        out.push_back(e["stage"].get<std::string>());
    return out;
}

// "what@frame" for the events of one kind on one object, up to a frame.
std::vector<std::string> on_object(const GameWorld& g, const std::string& ev, const std::string& obj,
                                   const std::string& what_key, long long until = -1) {
    // A negative limit means no limit, and otherwise the limit frame itself still counts. Values
    // that are not strings are written as JSON, so an opacity of zero at frame 300 reads
    // "0.0@300".
    std::vector<std::string> out;
    for (const auto& e : g.events(ev))
        if (e["obj"] == obj && (until < 0 || e["f"].get<long long>() <= until)) {
            const auto& what = e[what_key];
            out.push_back((what.is_string() ? what.get<std::string>() : what.dump()) + "@" +
                          std::to_string(e["f"].get<long long>()));
        }
    return out;
}

long long frame(const GameWorld& g) {
    return g.world.clock().frame();
}

// Builds the scene and lets the test change the director's data before its start-up runs.
template <class F>
void start_with(GameWorld& g, int scene, F&& change) {
    // Building the scene already makes the director reachable, but its start-up waits for the
    // first step. Changing the flags after that step would be too late to influence the first
    // stage.
    g.world.start_scene(scene);
    // A failed ASSERT returns from this helper alone, not from the calling test, and it needs the
    // helper to return void.
    ASSERT_TRUE(MGR_Level::i);
    change(*MGR_Level::i);
    g.world.step();
}

TEST(MGR_Level, StartUpDecidesTheFirstStageFromTheRestartMode) {
    struct Case {
        int rpl;  // -1: no key
        bool intro, levelgame, outro, boss;
        const char* first;
        bool intro_after, levelgame_after;
    };
    // A row gives the restart mode, the four flags before start-up, the first stage, and the intro
    // and wave-fight flags afterwards. Mode 2 jumps ahead only when both the intro and the boss
    // are on: {2, true, true, false, true} has no outro and so lands in BossFight, while the same
    // mode without a boss starts as a fresh game. Mode 0 gives the wave fight back only if the
    // intro is on, as the rows with levelgame false show.
    const Case cases[] = {
        // A fresh start runs everything from the first stage and gives the wave fight back.
        {-1, true, true, true, true, "SceneStart", true, true},
        {0, true, true, true, true, "SceneStart", true, true},
        {0, true, false, true, true, "SceneStart", true, true},
        {0, false, true, true, true, "LevelGame", false, true},
        {0, false, false, true, false, "SceneEnd", false, false},
        // After a death before the boss: the intro is skipped.
        {1, true, true, true, true, "LevelGame", false, true},
        {1, true, false, true, false, "LevelGame", false, true},
        {1, false, true, true, true, "LevelGame", false, true},
        {1, false, false, true, true, "SceneEnd", false, false},
        // After a death once the boss was in play: straight to the outro, or to the boss fight.
        {2, true, true, true, true, "SceneEnd", false, false},
        {2, true, true, false, true, "BossFight", false, false},
        {2, true, true, true, false, "SceneStart", true, true},
        {2, false, true, true, true, "LevelGame", false, true},
        // Any other value changes nothing.
        {7, true, true, true, true, "SceneStart", true, true},
        {7, true, false, true, true, "SceneStart", true, false},
        {-3, false, true, false, false, "LevelGame", false, true},
    };
    for (const Case& c : cases) {
        GameWorld g;
        // With -1 the key stays unwritten, so the first row proves that a missing key acts like
        // mode 0.
        if (c.rpl != -1) g.world.store().set_int("rpl", c.rpl);
        start_with(g, 3, [&](MGR_Level& d) {
            d.bool_scenestart = c.intro;
            d.bool_levelgame = c.levelgame;
            d.bool_sceneend = c.outro;
            d.bool_bossfight = c.boss;
        });
        const std::string label = "rpl " + std::to_string(c.rpl) + " intro " + std::to_string(c.intro) +
                                  " levelgame " + std::to_string(c.levelgame) + " outro " +
                                  std::to_string(c.outro) + " boss " + std::to_string(c.boss);
        // Comparing the whole list shows that start-up enters exactly one stage; stages that are
        // passed over leave no event.
        EXPECT_EQ(stages(g), std::vector<std::string>{c.first}) << label;
        EXPECT_EQ(MGR_Level::i->bool_scenestart, c.intro_after) << label;
        EXPECT_EQ(MGR_Level::i->bool_levelgame, c.levelgame_after) << label;
        EXPECT_EQ(MGR_Level::i->bool_sceneend, c.outro) << label;
        EXPECT_EQ(MGR_Level::i->bool_bossfight, c.boss) << label;
    }
}

TEST(MGR_Level, StoryStagesRunInOrderAndSwitchTheirGroups) {
    GameWorld g;
    g.start(3);
    // One digit for each group, in the order intro, arena, outro, live. "0101" therefore means
    // that the arena stays on beneath the boss fight.
    auto groups = [&] {
        std::string out;
        for (const char* path : {"Level/Intro", "Level/Arena", "Level/Outro", "Level/Live"})
            out += g.at(path).active_self() ? "1" : "0";
        return out;
    };
    EXPECT_EQ(groups(), "1100");
    MGR_Level::i->SceneStart_End();
    EXPECT_EQ(groups(), "0100");
    MGR_Level::i->RunLevel(L::SceneEnd);
    EXPECT_EQ(groups(), "0110");
    MGR_Level::i->SceneEnd_End();
    EXPECT_EQ(groups(), "0101");
    EXPECT_EQ(stages(g), (std::vector<std::string>{"SceneStart", "LevelGame", "SceneEnd", "BossFight"}));
    EXPECT_TRUE(MGR_Level::i->was_scene());
}

TEST(MGR_Level, AbsentStagesArePassedOverUpToLevelEnd) {
    struct Case {
        int scene;
        bool outro, boss;
        L from;
        std::vector<std::string> entered;
    };
    // Passing over can chain: in scene 3 without outro and boss, a request for SceneEnd skips
    // BossFight too and ends in LevelEnd. The last row has both switched on and shows that asking
    // for LevelEnd never turns back to them.
    const Case cases[] = {
        {1, false, false, L::SceneEnd, {"LevelEnd"}}, {3, false, true, L::SceneEnd, {"BossFight"}},
        {3, false, false, L::SceneEnd, {"LevelEnd"}}, {2, false, false, L::BossFight, {"LevelEnd"}},
        {3, true, true, L::LevelEnd, {"LevelEnd"}},
    };
    for (const Case& c : cases) {
        GameWorld g;
        start_with(g, c.scene, [&](MGR_Level& d) {
            d.bool_sceneend = c.outro;
            d.bool_bossfight = c.boss;
        });
        g.clear_trace();
        MGR_Level::i->RunLevel(c.from);
        EXPECT_EQ(stages(g), c.entered) << "scene " << c.scene;
    }
}

TEST(MGR_Level, LevelEndStoresProgressAndLoadsTheNextLevel) {
    GameWorld g;
    // Mode 1 skips the intro, so the wave fight, and with it the heroine, is there right after the
    // start. It also gives the reset to 0 below something to change.
    g.world.store().set_int("rpl", 1);
    g.start(2);
    ASSERT_TRUE(MGR_Character::i) << "created as the wave fight began";
    MGR_Level::i->RunLevel(L::SceneEnd);
    EXPECT_EQ(g.world.store().get_int("rpl", -1), 0);
    EXPECT_EQ(g.world.store().get_int("lvl", -1), 2);
    EXPECT_EQ(g.world.store().get_int("lck", -1), 3);
    // Checked before the step, because the step carries out the load and replaces the scene she
    // belongs to.
    EXPECT_FALSE(MGR_Character::i->canDo);
    g.world.step();
    EXPECT_EQ(g.world.scenes().active_index(), 3);
}

TEST(MGR_Level, EveryStageEndsTheDirectorsRepeatingCallsAndSequences) {
    GameWorld g;
    g.world.store().set_int("rpl", 2);
    g.start(3);
    MGR_Level& d = *MGR_Level::i;
    d.SceneEnd_End();  // the boss fight: the boss starts thinking 1.5 s later
    auto& boss = *g.at("Level/Live/Boss/Body").get<MGR_Enemy>();
    g.world.run_frames(60);
    // No frame runs between this call and the stage change, so the first call, due after 0.1 s,
    // has no chance to happen. The log check further down confirms that it never comes.
    d.repeat(&MGR_Level::StartWaves, 0.1, 0.1);
    d.RunLevel(L::BossFight);  // again, 1 s in: only the new wait counts
    EXPECT_FALSE(d.is_repeating(&MGR_Level::StartWaves));
    g.world.log().clear();
    // Counted from the first boss fight, its wait would end at frame 90 and the new one, begun at
    // 60, ends at 150. This run stops at 120, where a surviving first wait would already have set
    // the boss thinking; 31 more frames reach 151.
    g.world.run_frames(60);
    EXPECT_FALSE(boss.think) << "the first boss fight's wait was stopped";
    EXPECT_FALSE(g.world.log().contains("MGR_Level.StartWaves"));
    g.world.run_frames(31);
    EXPECT_TRUE(boss.think);
}

TEST(MGR_Level, TheWaveFightCreatesOneHeroineAndOpensTheDifficultyChoice) {
    GameWorld g;
    g.start(1);
    MGR_Level::i->SceneStart_End();
    const auto spawns = g.events("spawn");
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0]["template"], "vezu");
    EXPECT_EQ(spawns[0]["pos"], (nlohmann::ordered_json{0.0, 0.0, -4.0}));
    ASSERT_TRUE(MGR_Character::i);
    EXPECT_EQ(g.group("UI/Panels/Difficulty").opacity, 1.0f);
    EXPECT_EQ(g.group("UI/Panels/Game").opacity, 0.0f);
    EXPECT_FALSE(g.world.log().contains("MGR_Level.StartWaves")) << "the waves wait for the choice";
    EXPECT_FALSE(g.at("UI/Panels/Game/Scores").active_self());
    // Entering the same stage a second time must find the existing heroine, so the spawn count
    // stays at one.
    MGR_Level::i->RunLevel(L::LevelGame);
    EXPECT_EQ(g.events("spawn").size(), 1u) << "she is already there";
}

TEST(MGR_Level, AfterTheIntroTheFadeIsHiddenAtOnceWithoutOneItFadesOut) {
    for (bool intro : {true, false}) {
        GameWorld g;
        start_with(g, 1, [&](MGR_Level& d) { d.bool_scenestart = intro; });
        if (intro) {
            g.world.run_frames(5);
            MGR_Level::i->SceneStart_End();
        }
        // The director's first touch of the fade panel as the wave fight begins; opening the
        // difficulty choice hides it at once afterwards either way.
        const auto& trace = g.world.trace().captured();
        // The search goes on from where it stopped: first to the LevelGame event, then from there
        // to the next event on the fade panel. Touches of the panel during the intro are passed by
        // in this way.
        std::size_t k = 0;
        while (k < trace.size() && !(trace[k]["ev"] == "stage" && trace[k]["stage"] == "LevelGame"))
            ++k;
        ASSERT_LT(k, trace.size());
        // Not every event names an object, and reading an absent key from constant JSON is not
        // allowed, so contains has to come first.
        while (k < trace.size() && !(trace[k].contains("obj") && trace[k]["obj"] == "UI/Panels/Fade"))
            ++k;
        ASSERT_LT(k, trace.size());
        // A "group" event sets the opacity directly, while a "clip" event starts a fade animation;
        // the kind of event tells the two behaviours apart.
        EXPECT_EQ(trace[k]["ev"], intro ? "group" : "clip") << "intro " << intro;
        if (!intro) {
            EXPECT_EQ(trace[k]["clip"], "ani_pnl_fade_off");
        }
    }
}

TEST(MGR_Level, EndlessLevelShowsTheScoresAndStartsTheWavesAtOnce) {
    GameWorld g;
    g.start(4);
    // This scene enters the wave fight without an intro, and no difficulty choice holds the waves
    // back.
    EXPECT_EQ(stages(g), std::vector<std::string>{"LevelGame"});
    EXPECT_TRUE(g.at("UI/Panels/Game/Scores").active_self());
    EXPECT_TRUE(g.world.log().contains("MGR_Level.StartWaves"));
    EXPECT_EQ(g.group("UI/Panels/Game").opacity, 1.0f);
    EXPECT_EQ(g.group("UI/Panels/Difficulty").opacity, 0.0f);
    EXPECT_EQ(g.cues(), (std::vector<std::string>{"aud_amb_warehouse@0", "aud_mus_pit@0", "sys_button_a@0"}));
}

TEST(MGR_Level, DeathShowsTheDiedPanelFadesAndReloadsTheSceneWithoutTheIntro) {
    GameWorld g;
    g.start(1);
    MGR_Level::i->SceneStart_End();
    g.world.run_frames(30);
    g.clear_trace();
    const long long f = frame(g);
    // Called without tagging the heroine "dead" first, and before any waves were started, so the
    // clean-up finds neither of the tags it looks for.
    MGR_Level::i->VezuDeath();
    // The sequence counted from f: died panel at once, sound and picture fading at 120, died panel
    // hidden at 300, reload at 420. The 421st frame takes in the reload.
    g.world.run_frames(421);
    // Up to the reload: the new scene has panels of the same names.
    const long long reload = f + 420;
    EXPECT_EQ(on_object(g, "clip", "UI/Panels/Died", "clip", reload),
              std::vector<std::string>{"ani_pnl_fade_on@" + std::to_string(f)});
    // The limit is one frame earlier here, because the reloaded wave fight plays its own clip on a
    // fade panel of the same path.
    EXPECT_EQ(on_object(g, "clip", "UI/Panels/Fade", "clip", reload - 1),
              std::vector<std::string>{"ani_pnl_fade_on@" + std::to_string(f + 120)});
    EXPECT_EQ(on_object(g, "group", "UI/Panels/Died", "opacity", reload),
              std::vector<std::string>{"0.0@" + std::to_string(f + 300)});
    const auto stops = g.events("cue");
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.front()["op"], "stop_all");
    EXPECT_EQ(stops.front()["fade"], 2.0);
    EXPECT_EQ(stops.front()["f"], f + 120);
    // Buttons may be switched again later, so just the events of the death's own frame are held to
    // "off".
    for (const auto& b : g.events("button")) {
        if (b["f"] == f) {
            EXPECT_FALSE(b["on"].get<bool>()) << b["obj"];
        }
    }
    const auto loads = g.events("load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0]["name"], "level1");
    EXPECT_EQ(loads[0]["f"], f + 420);
    EXPECT_EQ(g.world.store().get_int("rpl", -1), 1);
    // Nothing to clean in this scene: said in the log, no crash.
    EXPECT_TRUE(g.world.log().contains("no object tagged \"dead\""));
    EXPECT_TRUE(g.world.log().contains("no object tagged \"Enemy\""));
    // The reloaded level starts at its wave fight.
    EXPECT_EQ(stages(g), std::vector<std::string>{"LevelGame"});
}

TEST(MGR_Level, DeathInTheBossFightHaltsTheBossCleansUpAndRestartsAtTheOutro) {
    GameWorld g;
    g.start(3);
    MGR_Level::i->SceneStart_End();
    MGR_Level::i->RunLevel(L::SceneEnd);
    MGR_Level::i->SceneEnd_End();
    // Longer than the 90 frames the boss waits before he starts thinking, so the death meets him
    // in action.
    g.world.run_frames(100);
    EXPECT_EQ(g.world.store().get_int("rpl", -1), 2) << "the boss came in";
    auto& boss = *g.at("Level/Live/Boss/Body").get<MGR_Enemy>();
    ASSERT_TRUE(boss.think);
    // The heroine's death marks her body "dead".
    SceneObject& heroine = MGR_Character::i->object();
    // The path is copied now because she is destroyed during the run, before the comparison needs
    // it.
    const std::string heroine_path = heroine.path();
    heroine.set_tag("dead");
    g.clear_trace();
    const long long f = frame(g);
    MGR_Level::i->VezuDeath();
    EXPECT_EQ(boss.stateIs, MGR_Enemy::state::Stop);
    EXPECT_FALSE(boss.is_enabled());
    // Far enough for the clean-up at f + 300 but short of the reload at f + 420, so objects lost
    // with the old scene do not mix into the list.
    g.world.run_frames(301);
    std::vector<std::string> destroyed;
    for (const auto& e : g.events("destroy"))
        // The helper's shots end by themselves.
        if (e["obj"].get<std::string>().rfind("Projectile", 0) != 0)
            destroyed.push_back(e["obj"].get<std::string>() + "@" + std::to_string(e["f"].get<long long>()));
    // The Boss and the shooter that fights beside him are cleaned up with her.
    EXPECT_EQ(destroyed, (std::vector<std::string>{heroine_path + "@" + std::to_string(f + 300),
                                                   "Level/Live/Boss@" + std::to_string(f + 300),
                                                   "Level/Live/Shooter_Help1@" + std::to_string(f + 300)}));
    // Together with the 301 frames before, this makes 421 and takes in the reload.
    g.world.run_frames(120);
    EXPECT_EQ(g.world.store().get_int("rpl", -1), 2);
    for (const auto& e : g.events("store")) {
        if (e["key"] == "rpl") {
            EXPECT_EQ(e["value"], 2) << "the restart leaves the boss's mode alone";
        }
    }
    EXPECT_EQ(stages(g), std::vector<std::string>{"SceneEnd"});
}

// The Boss's fall ends the fight for whoever came with him: a helper still standing stops, the
// fallen Boss keeps his death.
TEST(MGR_Level, WinStopsTheEnemiesStillStandingAndLeavesTheFallen) {
    GameWorld g;
    g.world.store().set_int("rpl", 2);
    g.start(3);
    MGR_Level::i->SceneEnd_End();
    g.world.run_frames(10);
    auto& boss = *g.at("Level/Live/Boss/Body").get<MGR_Enemy>();
    auto& helper = *g.at("Level/Live/Shooter_Help1/Body").get<MGR_Enemy>();
    // Without this precondition, a helper that had been stopped all along would pass the check
    // below.
    ASSERT_NE(helper.stateIs, MGR_Enemy::state::Stop);
    // The state change itself leads to Win, which stops the other enemies but must not overwrite
    // the state that called it.
    boss.State(MGR_Enemy::state::DieBoss);
    EXPECT_EQ(boss.stateIs, MGR_Enemy::state::DieBoss);
    EXPECT_EQ(helper.stateIs, MGR_Enemy::state::Stop) << "the Boss's death called Win";
    EXPECT_FALSE(helper.is_enabled());
    g.clear_trace();
    g.world.run_frames(300);
    for (const auto& e : g.events("spawn"))
        EXPECT_NE(e["template"], "projectile") << "the helper fires no more";
}

TEST(MGR_Level, IdleEnemiesEndsTheWaveCheck) {
    GameWorld g;
    g.start(4);
    MGR_Level& d = *MGR_Level::i;
    // Registered by the test itself, so the check does not depend on what the level's own start
    // has left repeating.
    d.repeat(&MGR_Level::StartWaves, 0.0, 1.5);
    d.IdleEnemies();
    EXPECT_FALSE(d.is_repeating(&MGR_Level::StartWaves));
}

TEST(MGR_Level, WinPlaysTheMusicThenFadesTheGamePanelsThenShowsTheWinPanel) {
    GameWorld g;
    g.world.store().set_int("rpl", 2);
    g.start(3);
    MGR_Level::i->SceneEnd_End();
    g.world.run_frames(10);  // the boss is not thinking yet
    ASSERT_TRUE(MGR_Character::i);
    g.clear_trace();
    const long long f = frame(g);
    MGR_Level::i->Win();
    // Win comes 10 frames into the boss's wait of 90, so the wait would run out 80 frames later.
    // Two hundred frames cover that as well as the last step of the win sequence at 90, which
    // makes the check on think meaningful.
    g.world.run_frames(200);
    const auto cues = g.events("cue");
    ASSERT_GE(cues.size(), 2u);
    EXPECT_EQ(cues[0]["op"], "stop_all");
    EXPECT_EQ(cues[0]["fade"], 1.0);
    EXPECT_EQ(g.cues(), std::vector<std::string>{"aud_mus_win@" + std::to_string(f)});
    const std::string s = std::to_string(f + 60);
    EXPECT_EQ(on_object(g, "clip", "UI/Panels/Controls", "clip"),
              std::vector<std::string>{"ani_pnl_fade_off@" + s});
    EXPECT_EQ(on_object(g, "clip", "UI/Panels/Game", "clip"),
              std::vector<std::string>{"ani_pnl_fade_off@" + s});
    EXPECT_EQ(on_object(g, "clip", "UI/Panels/Win", "clip"),
              std::vector<std::string>{"ani_pnl_fade_on@" + std::to_string(f + 90)});
    EXPECT_EQ(on_object(g, "state", MGR_Character::i->object().path(), "state"),
              std::vector<std::string>{"Win@" + std::to_string(f + 90)});
    EXPECT_EQ(MGR_Character::i->stateIs, MGR_Character::state::Win);
    EXPECT_FALSE(g.at("Level/Live/Boss/Body").get<MGR_Enemy>()->think) << "Win ended the boss fight's wait";
    EXPECT_TRUE(g.events("load").empty()) << "the win panel's button leads on, not the director";
}

TEST(MGR_Level, BeatingTheFinalBossUnlocksEveryLevel) {
    struct Case {
        int lck;  // -1: no key
        int after;
        bool written;
    };
    // Values below 4 are raised to 4, and higher ones are kept: 9 stays 9 instead of being
    // lowered.
    for (const Case& c :
         {Case{-1, 4, true}, Case{0, 4, true}, Case{2, 4, true}, Case{4, 4, false}, Case{9, 9, false}}) {
        GameWorld g;
        g.world.store().set_int("rpl", 2);
        if (c.lck != -1) g.world.store().set_int("lck", c.lck);
        g.start(3);
        g.clear_trace();
        MGR_Level::i->Win();
        EXPECT_EQ(g.world.store().get_int("lck", -1), c.after) << c.lck;
        // The value alone cannot show whether 4 was written over 4, so the trace is searched for a
        // write to the key.
        bool wrote = false;
        for (const auto& e : g.events("store"))
            wrote = wrote || e["key"] == "lck";
        EXPECT_EQ(wrote, c.written) << c.lck;
    }
}

TEST(MGR_Level, ABossFightWithNoEnemyLogsInsteadOfSettingABossThinking) {
    GameWorld g;
    // Scene 1 holds no enemy at this point, so switching the flag on gives a boss fight without a
    // boss.
    start_with(g, 1, [](MGR_Level& d) { d.bool_bossfight = true; });
    MGR_Level::i->RunLevel(L::BossFight);
    // The search for the boss comes after the 90-frame wait, so the message cannot be expected any
    // sooner.
    g.world.run_frames(91);
    EXPECT_TRUE(g.world.log().contains("MGR_Level.ThinkLikeABoss: no object tagged \"Enemy\""));
}

TEST(MGR_Level, AnUnknownStageChangesNothing) {
    GameWorld g;
    g.start(1);
    g.clear_trace();
    // The cast yields a value outside the named stages. It must be turned away before any group is
    // switched, which is why the intro is checked to be still on.
    MGR_Level::i->RunLevel(static_cast<L>(9));
    EXPECT_TRUE(stages(g).empty());
    EXPECT_TRUE(g.world.log().contains("MGR_Level.RunLevel: 9 is no stage"));
    EXPECT_TRUE(g.at("Level/Intro").active_self());
}

}  // namespace
}  // namespace vezu
