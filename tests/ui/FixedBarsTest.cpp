#include <gtest/gtest.h>

#include "enemy/MGR_Enemy.hpp"
#include "level/MGR_Level.hpp"
#include "player/MGR_Character.hpp"
#include "support/GameWorld.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {
namespace {

using test::GameWorld;

// What the bar shows: its final slider's share of its maximum.
float shown(GameWorld& g, const std::string& bar) {
    const Slider& s = *g.at(bar + "/Final").get<Slider>();
    return s.value / s.max_value;
}

// On every difficulty a hit leaves her bar at her health over her maximum, also where the
// difficulty raised the maximum after the bar was prepared.
TEST(FixedBars, TheHeroinesBarShowsHerShareOfHerMaximumOnEveryDifficulty) {
    for (int difficulty : {0, 1, 2}) {
        SCOPED_TRACE("difficulty " + std::to_string(difficulty));
        GameWorld g;
        g.world.store().set_int("rpl", 1);  // straight to the wave fight
        g.start(1);
        g.world.run_frames(2);
        ASSERT_TRUE(MGR_Character::i);
        MGR_UI::i->btn_Difficulty(difficulty);
        g.world.run_frames(2);
        MGR_Character& vezu = *MGR_Character::i;
        vezu.bool_takedamage = true;
        vezu.checkHealth(30);
        g.world.step();
        ASSERT_LT(vezu.health(), vezu.stat_health);
        EXPECT_FLOAT_EQ(shown(g, "UI/Bars/Vezu"),
                        static_cast<float>(vezu.health()) / static_cast<float>(vezu.stat_health));
    }
}

// The Boss's bar is prepared by no one: its maximum is the scene's, which must be his start health.
TEST(FixedBars, TheBosssBarShowsHisShareOfHisStartHealth) {
    GameWorld g;
    g.world.store().set_int("rpl", 2);
    g.start(3);
    MGR_Level::i->SceneEnd_End();
    g.world.run_frames(100);
    auto& boss = *g.at("Level/Live/Boss/Body").get<MGR_Enemy>();
    const int start = boss.stat_health;
    boss.checkHealth(105);
    g.world.step();
    EXPECT_FLOAT_EQ(shown(g, "UI/Bars/Boss"),
                    static_cast<float>(boss.stat_health) / static_cast<float>(start));
}

}  // namespace
}  // namespace vezu
