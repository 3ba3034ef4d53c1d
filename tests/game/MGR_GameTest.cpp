/*
 * Plays the start, the level loads, the level progression and the ways back to the title in whole
 * scenes built by GameWorld. A test starts a scene by index, calls a manager or clicks a button,
 * runs frames, and reads the outcome from the store, the captured trace and the active scene.
 * Progress passes between scenes through the store keys, and one MGR_Game lives on across the
 * loads. Frame counts take 60 frames to the second.
 */
#include <gtest/gtest.h>

#include <functional>

#include "enemy/MGR_Enemy.hpp"
#include "game/MGR_Game.hpp"
#include "level/MGR_Level.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "player/MGR_Character.hpp"
#include "support/GameWorld.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {
namespace {

using test::GameWorld;

TEST(MGR_Game, FirstStartStoresVersionAndRestartModeAndFadesTheTitleIn) {
    GameWorld g;
    g.start(0);
    // The fallback values here differ from the expected ones, so an absent key fails the check
    // instead of passing by default.
    EXPECT_FLOAT_EQ(g.world.store().get_float("ver", 0.0f), 1.0f);
    EXPECT_EQ(g.world.store().get_int("rpl", -1), 0);
    EXPECT_FLOAT_EQ(MGR_Game::i->version(), 1.0f);
    g.world.run_until(4.0);
    std::vector<std::string> clips;
    for (auto& e : g.events("clip"))
        clips.push_back(e["obj"].get<std::string>() + " " + e["clip"].get<std::string>() + "@" +
                        std::to_string(e["f"].get<long long>()));
    // The title's fade is due at frame 180, three seconds in. The run goes on to four seconds, so
    // comparing the whole list also catches a stray clip in the last second.
    EXPECT_EQ(clips, (std::vector<std::string>{"MainCamera ani_camera_zoom@0",
                                               "UI/Panels/Fade ani_pnl_fade_off_long@0",
                                               "UI/Panels/Title ani_pnl_fade_on@180"}));
    EXPECT_EQ(g.cues(), (std::vector<std::string>{"aud_soundtrack@0"}));
}

TEST(MGR_Game, LevelLoadHidesThePanelFadesAndLoadsThreeSecondsLater) {
    GameWorld g;
    g.world.store().set_int("lck", 4);
    g.start(0);
    g.world.run_until(4.0);
    g.clear_trace();
    const long long f = g.world.clock().frame();
    MGR_Game::i->btn_LevelLoad(2);
    EXPECT_EQ(g.group("UI/Panels/Controls").opacity, 0.0f);
    EXPECT_EQ(g.cues("stop"), (std::vector<std::string>{"aud_soundtrack@" + std::to_string(f)}));
    EXPECT_EQ(g.events("cue")[2]["fade"], 1.0);
    // The load is expected at f + 180, so 180 frames would stop just short of it and the extra one
    // takes it in.
    g.world.run_frames(181);
    auto loads = g.events("load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0]["index"], 2);
    EXPECT_EQ(loads[0]["f"].get<long long>(), f + 180);
    EXPECT_EQ(g.world.scenes().active_index(), 2);
    EXPECT_EQ(MGR_Game::i->sceneIs, 2);
}

TEST(MGR_Game, ComingBackToTheTitleKeepsThePlayingSoundtrack) {
    GameWorld g;
    g.start(0);
    g.world.step();
    g.world.scenes().load(1);
    g.world.step();
    g.clear_trace();
    g.world.scenes().load(0);
    g.world.run_frames(3);
    EXPECT_TRUE(g.cues().empty()) << "still playing from the first visit";
}

TEST(MGR_Game, LevelNextStoresTheFollowingSceneAndWrapsAfterThree) {
    struct Case {
        int from;
        int lck;
        int next;
    };
    // From 3 the two results part ways: 4 is stored as the lock while scene 0, the title, is
    // loaded. From 1 and 2 the stored lock and the loaded scene are the same number.
    for (const Case& c : {Case{1, 2, 2}, Case{2, 3, 3}, Case{3, 4, 0}}) {
        GameWorld g;
        g.start(c.from);
        MGR_Game::i->Level_Next();
        EXPECT_EQ(g.world.store().get_int("lck", 0), c.lck);
        g.world.step();
        EXPECT_EQ(g.world.scenes().active_index(), c.next) << "from " << c.from;
    }
}

TEST(MGR_Game, LevelNextWritesALowerLockBack) {
    GameWorld g;
    g.world.store().set_int("lck", 4);
    g.start(1);
    MGR_Game::i->Level_Next();
    EXPECT_EQ(g.world.store().get_int("lck", 0), 2);
}

TEST(MGR_Game, LaterCopiesAreDestroyedBeforeTheySubscribe) {
    GameWorld g;
    g.start(0);
    MGR_Game* first = MGR_Game::i.get();
    // The start and these three loads make four scene starts, which is where the count of four
    // below comes from. Ending on 0 also covers the return to the scene the first manager came
    // from.
    for (int scene : {1, 2, 0}) {
        g.world.scenes().load(scene);
        g.world.step();
        EXPECT_EQ(MGR_Game::i.get(), first);
        EXPECT_EQ(g.world.find_all_with_tag("GameController").size(), 1u);
    }
    // One scene-loaded handler per load: one time-scale set each.
    EXPECT_EQ(g.events("timescale").size(), 4u);
}

// Every way back to the title must leave its level buttons alive: the title scene's own manager
// copy gives way to the one kept across loads, and the buttons were bound to that copy.
TEST(MGR_Game, EveryWayBackToTheTitleLeavesItsLevelButtonsWorking) {
    struct Case {
        const char* way;
        int level;
        std::function<void(GameWorld&)> leave;
    };
    const auto escape = [](GameWorld&) { MGR_Game::i->btn_LevelLoad(0); };
    const Case cases[] = {
        {"Escape in the wave fight", 1, escape},
        {"the win panel's button", 1, [](GameWorld&) { MGR_UI::i->btn_HellYeah(); }},
        {"a death's reload, then Escape", 1,
         [&](GameWorld& g) {
             MGR_Character::i->object().set_tag("dead");
             MGR_Level::i->VezuDeath();
             // Eight seconds outlast the death sequence, which reloads after 420 frames. The trace
             // still holds the title button's load, so the reload makes it two.
             g.world.run_frames(8 * 60);
             ASSERT_EQ(g.events("load").size(), 2u) << "the level reloaded";
             escape(g);
         }},
        {"the Boss's defeat", 3,
         [](GameWorld& g) {
             MGR_Level::i->RunLevel(DAT_Enums::levelstate::SceneEnd);
             MGR_Level::i->SceneEnd_End();
             g.world.run_frames(100);
             auto& boss = *g.at("Level/Live/Boss/Body").get<MGR_Enemy>();
             boss.checkHealth(boss.stat_health);
             g.world.run_frames(120);
             ASSERT_GT(g.group("UI/Panels/Win").opacity, 0.0f) << "the win panel is up";
             MGR_UI::i->btn_HellYeah();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        GameWorld g;
        g.world.store().set_int("lck", 4);
        g.start(0);
        g.world.run_until(4.0);
        auto& canvas = *g.world.service<CanvasSystem>();
        const std::string button = "UI/Panels/Title/btn_Level" + std::to_string(c.level);
        ASSERT_TRUE(canvas.click(g.at(button), 1));
        g.world.run_frames(181);
        ASSERT_EQ(g.world.scenes().active_index(), c.level);
        // The heroine is created as the wave fight begins, so without her the level is still in
        // its intro and has to be moved on by hand.
        if (!MGR_Character::i) MGR_Level::i->SceneStart_End();  // past the intro
        MGR_UI::i->btn_Difficulty(0);
        g.world.run_frames(30);
        c.leave(g);
        g.world.run_frames(181);
        ASSERT_EQ(g.world.scenes().active_index(), 0);
        g.world.run_frames(4 * 60);
        ASSERT_GT(g.group("UI/Panels/Title").opacity, 0.99f) << "the title shows again";
        // Log and trace are emptied right before the click, so a complaint about a destroyed
        // target can come from this click alone.
        g.world.log().clear();
        g.clear_trace();
        ASSERT_TRUE(canvas.click(g.at("UI/Panels/Title/btn_Level1"), 1));
        EXPECT_FALSE(g.world.log().contains("unset or destroyed"));
        g.world.run_frames(181);
        EXPECT_EQ(g.world.scenes().active_index(), 1) << "the level loads again";
    }
}

}  // namespace
}  // namespace vezu
