#include <gtest/gtest.h>

#include "platform/anim/AnimationController.hpp"
#include "player/ITM_Melee.hpp"
#include "player/MGR_Character.hpp"
#include "support/GameWorld.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {
namespace {

using test::GameWorld;

// An armed enemy blade on her body, as an enemy's fist arrives.
void strike(GameWorld& g, const std::string& name, int damg) {
    const glm::vec3 at = MGR_Character::i->object().place().position() + glm::vec3(0.0f, 1.0f, 0.0f);
    SceneObject& o = g.content.build_tree(
        g.world,
        Json{{"name", name},
             {"tag", "Damage_Vezu_Melee"},
             {"position", {at.x, at.y, at.z}},
             {"components",
              {{{"type", "TriggerVolume"}, {"size", {0.6, 0.6, 0.6}}, {"is_trigger", true}},
               {{"type", "ITM_Melee"}, {"damg", damg}, {"coll", ""}}}}},
        "tests/player/death-pose.json");
    g.world.awaken(o);
    o.get<ITM_Melee>()->Collider(true);
}

// The killing blow staggers her as every blow does; the fall it ends in must hold until the level
// takes her body away, and a blow on the body changes nothing.
TEST(DeathPose, SheLiesDownAtHerDeathAndStaysDownUntilTheReload) {
    GameWorld g;
    g.world.store().set_int("rpl", 1);  // straight to the wave fight
    g.start(1);
    g.world.run_frames(2);
    MGR_UI::i->btn_Difficulty(0);
    g.world.run_frames(2);
    MGR_Character& vezu = *MGR_Character::i;
    Ref<AnimationController> animator(vezu.object().get_in_children<AnimationController>());
    ASSERT_TRUE(animator);
    strike(g, "Killer", 1000);
    for (int k = 0; k < 10 && vezu.stateIs != MGR_Character::state::Die; ++k)
        g.world.step();
    ASSERT_EQ(vezu.stateIs, MGR_Character::state::Die);
    int frames = 0;
    for (; animator && frames < 8 * 60; ++frames) {
        if (frames == 30) strike(g, "OnTheBody", 10);
        g.world.step();
        if (!animator) break;
        ASSERT_EQ(animator->state(), "Dead") << frames << " frames after her death";
    }
    EXPECT_GT(frames, 4 * 60) << "the level took her body away at the reload";
    EXPECT_FALSE(animator) << "her body is gone before the level loads again";
}

}  // namespace
}  // namespace vezu
