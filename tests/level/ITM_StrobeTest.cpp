/*
 * Checks which lights play "ani_strobe" and in what order, both when the level director enters
 * SceneEnd and when StrobeOn is called directly. The helper strobe_clips reads the answer from the
 * trace in playing order, so the tests clear the trace just before the action.
 */
#include <gtest/gtest.h>

#include "level/ITM_Strobe.hpp"
#include "level/MGR_Level.hpp"
#include "support/GameWorld.hpp"

namespace vezu {
namespace {

using test::GameWorld;

std::vector<std::string> strobe_clips(const GameWorld& g) {
    std::vector<std::string> out;
    for (const auto& e : g.events("clip"))
        if (e["clip"] == "ani_strobe") out.push_back(e["obj"].get<std::string>());
    return out;
}

TEST(ITM_Strobe, TheTowersOutroFlashesEveryLightInListOrder) {
    GameWorld g;
    g.start(3);
    g.clear_trace();
    MGR_Level::i->RunLevel(DAT_Enums::levelstate::SceneEnd);
    EXPECT_EQ(strobe_clips(g),
              (std::vector<std::string>{"Level/Outro/Lights/Strobe1", "Level/Outro/Lights/Strobe2",
                                        "Level/Outro/Lights/Strobe3"}));
    // The flash goes on and off while the outro plays.
    SceneObject& flash = g.at("Level/Outro/Lights/Strobe1/Flash");
    EXPECT_TRUE(flash.active_self());
    g.world.run_frames(10);
    EXPECT_FALSE(flash.active_self());
    g.world.run_frames(25);
    EXPECT_TRUE(flash.active_self()) << "the strobe loops";
}

TEST(ITM_Strobe, OnlyTheTowerFlashesItsLights) {
    GameWorld g;
    g.world.start_scene(3);
    // The scene still has its outro and lights; only the level number differs, and it is changed
    // before the first step runs start-up.
    MGR_Level::i->level = 2;
    g.world.step();
    g.clear_trace();
    MGR_Level::i->RunLevel(DAT_Enums::levelstate::SceneEnd);
    EXPECT_TRUE(strobe_clips(g).empty());
}

TEST(ITM_Strobe, ALightWithoutAClipPlayerIsSkipped) {
    GameWorld g;
    g.start(3);
    ITM_Strobe& strobe = *g.at("Level").get<ITM_Strobe>();
    // Entry 1 now has no clip player and the added entry 3 is null. Entries 0 and 2 must still
    // play, so a bad entry is logged and passed over without ending the loop.
    strobe.lights[1] = &g.at("Level/Arena");
    strobe.lights.emplace_back(nullptr);
    // No SceneEnd stage runs here to switch the outro group on, so the test does it.
    g.at("Level/Outro").set_active(true);
    g.clear_trace();
    strobe.StrobeOn();
    EXPECT_EQ(strobe_clips(g),
              (std::vector<std::string>{"Level/Outro/Lights/Strobe1", "Level/Outro/Lights/Strobe3"}));
    EXPECT_TRUE(g.world.log().contains("lights entry 1 \"Level/Arena\" has no clip player"));
    EXPECT_TRUE(g.world.log().contains("lights entry 3 is empty or destroyed"));
}

}  // namespace
}  // namespace vezu
