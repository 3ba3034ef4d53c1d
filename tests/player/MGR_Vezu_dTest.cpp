/*
 * Drives the heroine through a small world one frame at a time and checks her states, attacks,
 * staggers, death, ambience and speed parameter. Each test builds its own PlayerLab, whose default
 * rate makes a frame 0.02 s, so durations become frame counts. Keys, weapons and positions are
 * changed between steps and show their effect in the next one. Results are read live from her
 * components, mostly through Kit, and as history from the trace and logs, written as
 * "State@frame". The first step is frame 0, and lab.frame() names the step last run, so a coming
 * hit is expected at frame() + 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemy/MGR_Enemy.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/kit/OrbitCamera.hpp"
#include "platform/kit/Turner.hpp"
#include "platform/kit/Walker.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "player/PlayerLab.hpp"

namespace vezu {
namespace {

using test::PlayerLab;
using S = MGR_Vezu_d::state;
using Strings = std::vector<std::string>;

constexpr auto kVezu = MGR_UI::iconcharacter::Vezu;

// Holds references into the lab's world, so it has to be made after the heroine is built and must
// not outlive the lab.
struct Kit {
    SceneObject& body;
    Walker& walker;
    Turner& turner;
    AnimationController& anim;
    ITM_Melee& weapon;
    TriggerVolume& weapon_volume;

    // body is declared first and so is bound first; the other initialisers look their components
    // up through it. The weapon and its volume sit together on the "Weapon" child.
    explicit Kit(MGR_Vezu_d& v)
        : body(v.object()),
          walker(*body.get<Walker>()),
          turner(*body.get<Turner>()),
          anim(*body.get<AnimationController>()),
          weapon(*body.find_child("Weapon")->get<ITM_Melee>()),
          weapon_volume(*body.find_child("Weapon")->get<TriggerVolume>()) {}
    // Not the opposite of walking_free(): with just one of the two speeds at zero, both checks
    // fail.
    bool held_still() const { return walker.speed == 0.0f && turner.speed == 0.0f; }
    // 3 and 180 are the stat_speed and stat_rotation that PlayerLab::vezu_d writes, so a change
    // there has to be repeated here.
    bool walking_free() const { return walker.speed == 3.0f && turner.speed == 180.0f; }
};

TEST(MGR_Vezu_d, StartsIdleWithTheKitAtItsSpeedsTheWeaponDisarmedAndTheBarFull) {
    PlayerLab lab;
    MGR_Vezu_d& v = lab.vezu_d("Vezu");
    Kit kit(v);
    EXPECT_TRUE(kit.walking_free()) << "set when she is created";
    lab.frames();
    EXPECT_EQ(v.stateIs, S::Idle);
    EXPECT_EQ(lab.states(kit.body), Strings{"Idle@0"});
    EXPECT_TRUE(kit.anim.get_bool("Idle"));
    EXPECT_FALSE(kit.weapon_volume.is_enabled());
    EXPECT_EQ(MGR_Enemy::targetStatic.get(), &kit.body) << "the enemies' target";
    // The lab reads one health number from the log line and fills both places of the Bar with it.
    EXPECT_EQ(lab.bars(), (std::vector<PlayerLab::Bar>{{kVezu, 100, 100}}));

    // Init tells the bar again; moveLock only answers.
    v.Init();
    EXPECT_EQ(lab.bars().back(), PlayerLab::Bar(kVezu, 100, 100));
    EXPECT_TRUE(v.moveLock(true));
    EXPECT_FALSE(v.moveLock(false));
}

TEST(MGR_Vezu_d, StartsInTheDesignersInitialState) {
    PlayerLab lab;
    // The extra text is pasted straight after the last field of the heroine's JSON, which is why
    // it opens with a comma.
    MGR_Vezu_d& v = lab.vezu_d("Vezu", 0, R"(, "state_initial": "Move")");
    lab.frames();
    EXPECT_EQ(v.stateIs, S::Move);
    EXPECT_TRUE(v.object().get<AnimationController>()->get_bool("Move"));
    EXPECT_FALSE(v.object().get<AnimationController>()->get_bool("Idle"));
}

TEST(MGR_Vezu_d, AttacksArmTheWeaponCrosswiseAndReturnToIdleASecondLater) {
    struct Case {
        const char* name;
        const char* keys;  // extra fields
        const char* held;
        S state;
        int damg;
        bool kick, slash;
    };
    // The lab gives her a light damage of 10 and a heavy damage of 25. The j key therefore enters
    // Attack_Light with 25 on the weapon, and k enters Attack_Heavy with 10. The last case repeats
    // key fields the lab has already written and relies on the later value winning.
    const Case cases[] = {
        {"the kick carries the heavy damage", "", "j", S::Attack_Light, 25, true, false},
        {"the slash carries the light damage", "", "k", S::Attack_Heavy, 10, false, true},
        // Both on the space bar: the slash starts on the same frame and its reset clears the kick.
        {"both keys on one", R"(, "key_light": "space", "key_heavy": "space")", "space", S::Attack_Heavy, 10,
         false, true},
    };
    for (const Case& c : cases) {
        // A fresh world for each case, since a cooldown of about 100 frames would still be running
        // after the 52 frames a case takes.
        PlayerLab lab;
        MGR_Vezu_d& v = lab.vezu_d("Vezu", 0, c.keys);
        Kit kit(v);
        lab.frames();
        lab.input().set_key(c.held, true);
        lab.frames();
        lab.input().set_key(c.held, false);
        EXPECT_EQ(v.stateIs, c.state) << c.name;
        EXPECT_TRUE(kit.held_still()) << c.name;
        EXPECT_EQ(kit.weapon.damg, c.damg) << c.name;
        EXPECT_TRUE(kit.weapon_volume.is_enabled()) << c.name << ": armed";
        EXPECT_EQ(kit.anim.get_bool("Melee_Kick"), c.kick) << c.name;
        EXPECT_EQ(kit.anim.get_bool("Melee_Slash"), c.slash) << c.name;

        // With the attack begun on frame 1, this reaches frame 50, 0.98 s later; the next step
        // completes the 50 frames of the second.
        lab.frames(49);
        EXPECT_EQ(v.stateIs, c.state) << c.name << ": still attacking just before the second";
        lab.frames();
        EXPECT_EQ(v.stateIs, S::Idle) << c.name;
        EXPECT_TRUE(kit.walking_free()) << c.name;
        EXPECT_TRUE(kit.anim.get_bool("Idle")) << c.name;
        EXPECT_TRUE(kit.weapon_volume.is_enabled()) << c.name << ": the reset does not disarm";
    }
}

TEST(MGR_Vezu_d, CoolDownsCountFramesWhateverTheFrameRate) {
    struct Case {
        double fps;
        const char* key;
        const char* state;
    };
    const Case cases[] = {{30, "j", "Attack_Light"}, {60, "j", "Attack_Light"}, {60, "k", "Attack_Heavy"}};
    std::vector<long long> gaps;
    for (const Case& c : cases) {
        PlayerLab lab(c.fps);
        MGR_Vezu_d& v = lab.vezu_d("Vezu");
        lab.frames();
        lab.input().set_key(c.key, true);
        // The key stays down throughout, so the next attack starts as soon as the cooldown allows.
        // With a first start near frame 1 and a second near 102, 250 frames leave ample room for
        // both.
        lab.frames(250);
        std::vector<long long> starts;
        for (const auto& e : lab.events("state"))
            if (e["id"] == v.object().id() && e["state"] == c.state)
                starts.push_back(e["f"].get<long long>());
        ASSERT_GE(starts.size(), 2u) << c.fps;
        const long long gap = starts[1] - starts[0];
        // 2 in steps of 0.02 a frame: about 100 frames, then the next frame starts the attack.
        EXPECT_GE(gap, 100) << c.fps;
        EXPECT_LE(gap, 102) << c.fps;
        gaps.push_back(gap);
    }
    // A cooldown of 2 measured in seconds would take 60 frames in the first case and 120 in the
    // second, so equal gaps show that frames are counted.
    EXPECT_EQ(gaps[0], gaps[1]) << "the same count at 30 and 60 frames a second";
}

TEST(MGR_Vezu_d, HitsStaggerAndCostHealth) {
    struct Case {
        const char* name;
        bool ranged;
        bool takedamage;
        int health;
    };
    // Health starts at 100: 30 from the blade leaves 70, and 12 from the projectile leaves 88.
    // With damage taking off it stays at 100, yet the bar update, the Damage trigger and the
    // stagger are still expected.
    const Case cases[] = {
        {"an enemy blow", false, true, 70},
        {"an enemy blow without damage taking", false, false, 100},
        {"a projectile", true, true, 88},
    };
    for (const Case& c : cases) {
        PlayerLab lab;
        MGR_Vezu_d& v = lab.vezu_d("Vezu", 0, c.takedamage ? "" : R"(, "bool_takedamage": false)");
        Kit kit(v);
        // The blade overlaps her from the start and strikes once its collider is switched on,
        // while the projectile waits 20 units away and strikes by being moved onto her.
        ITM_Melee& blade = lab.enemy_weapon("Blade", {0, 0, 0}, 30);
        if (c.ranged) lab.projectile("Bullet", {20, 0, 0}, 12);
        lab.frames(3);
        EXPECT_EQ(v.stat_health, 100) << c.name << ": a disarmed blade does nothing";

        if (!c.ranged) blade.Collider(true);
        // Drops the updates told since the start, so that the list below holds the hit's update
        // alone.
        lab.clear_bars();
        if (c.ranged) lab.world.find("Bullet")->place().set_position({0, 0, 0});
        const long long hit = lab.frame() + 1;
        lab.frames();
        EXPECT_EQ(v.stat_health, c.health) << c.name;
        EXPECT_EQ(lab.bars(), (std::vector<PlayerLab::Bar>{{kVezu, c.health, c.health}})) << c.name;
        EXPECT_EQ(lab.triggers(kit.body, "Damage"), Strings{"Damage@" + std::to_string(hit)}) << c.name;
        EXPECT_TRUE(kit.held_still()) << c.name;
        EXPECT_EQ(v.stateIs, S::Idle) << c.name << ": a stagger keeps the state";
        if (c.ranged)
            EXPECT_EQ(lab.world.find("Bullet"), nullptr) << c.name << ": destroyed at the end of the frame";
        else
            EXPECT_FALSE(blade.coll->is_enabled()) << c.name << ": the blow disarms the blade";

        // The stagger lasts 0.15 s, or 7.5 frames, so its reset falls on the eighth frame after
        // the hit.
        lab.frames(8);  // 0.16 s
        EXPECT_TRUE(kit.walking_free()) << c.name;
        EXPECT_EQ(lab.states(kit.body).back(), "Idle@" + std::to_string(hit + 8)) << c.name;
    }
}

TEST(MGR_Vezu_d, AStaggerDuringAnAttackFreesHerBeforeTheAttacksOwnReset) {
    PlayerLab lab;
    MGR_Vezu_d& v = lab.vezu_d("Vezu");
    Kit kit(v);
    ITM_Melee& blade = lab.enemy_weapon("Blade", {0, 0, 0}, 5);
    lab.frames();
    lab.input().set_key("j", true);
    lab.frames();
    lab.input().set_key("j", false);
    const long long kick = lab.frame();
    lab.frames(9);
    blade.Collider(true);
    lab.frames();  // hit at kick + 10
    EXPECT_TRUE(kit.held_still());
    EXPECT_EQ(v.stateIs, S::Attack_Light);
    EXPECT_FALSE(kit.anim.get_bool("Melee_Kick")) << "the stagger resets the parameters";

    // A second hit while staggered costs health and staggers again.
    lab.frames(2);
    // The first blow switched the blade's collider off, so it has to be armed again to strike
    // twice.
    blade.Collider(true);
    lab.frames();  // kick + 13
    EXPECT_EQ(v.stat_health, 90);
    EXPECT_EQ(lab.triggers(kit.body, "Damage").size(), 2u);

    // Runs on to kick + 63, past the attack's own reset at kick + 50. The second hit does not
    // cancel the first stagger's reset: hits at 10 and 13 give returns to Idle at 18 and 21.
    lab.frames(50);
    const auto f = [&](long long d) { return std::to_string(kick + d); };
    // Each reset returns to Idle: the stagger's 0.15 s after each hit, the attack's 1 s after it began.
    EXPECT_EQ(lab.states(kit.body),
              (Strings{"Idle@0", "Attack_Light@" + f(0), "Idle@" + f(18), "Idle@" + f(21), "Idle@" + f(50)}));
    EXPECT_TRUE(kit.walking_free());
}

TEST(MGR_Vezu_d, DeathUntagsSwitchesTheKitOffAndEndsHerResets) {
    PlayerLab lab;
    // Health equal to the blade's 30 damage tests the exact boundary: reaching 0 is already death.
    MGR_Vezu_d& v = lab.vezu_d("Vezu", 0, R"(, "stat_health": 30)");
    Kit kit(v);
    SceneObject& core = *kit.body.find_child("HealthCore");
    ITM_Melee& blade = lab.enemy_weapon("Blade", {0, 0, 0}, 30);
    lab.frames();
    lab.clear_bars();
    blade.Collider(true);
    const long long hit = lab.frame() + 1;
    lab.frames();

    EXPECT_EQ(v.stateIs, S::Die);
    EXPECT_EQ(v.stat_health, 0);
    EXPECT_EQ(lab.bars(), (std::vector<PlayerLab::Bar>{{kVezu, 0, 0}})) << "told after the death";
    EXPECT_EQ(lab.triggers(kit.body, "Die"), Strings{"Die@" + std::to_string(hit)});
    EXPECT_EQ(kit.body.tag(), "Untagged") << "not \"dead\": the level is not told";
    EXPECT_EQ(core.tag(), "Untagged");
    EXPECT_FALSE(core.active_self());
    EXPECT_FALSE(kit.walker.is_enabled());
    EXPECT_FALSE(kit.turner.is_enabled());
    EXPECT_FALSE(kit.body.find_child("Cam")->get<OrbitCamera>()->is_enabled());
    EXPECT_TRUE(kit.held_still());
    EXPECT_FALSE(v.is_enabled());

    // The stagger's reset of the fatal hit never runs, and later blows reach no one.
    lab.frames(60);
    blade.Collider(true);
    lab.frames(5);
    EXPECT_EQ(v.stateIs, S::Die);
    EXPECT_TRUE(kit.held_still());
    EXPECT_EQ(lab.states(kit.body), (Strings{"Idle@0", "Die@" + std::to_string(hit)}));
    // Counted since clear_bars(), so the one entry is the fatal hit's and the later blow has added
    // none.
    EXPECT_EQ(lab.bars().size(), 1u);
}

TEST(MGR_Vezu_d, TheIndoorZoneSwitchesTheAmbience) {
    PlayerLab lab;
    lab.vezu_d("Vezu");
    SceneObject& zone = lab.marker("Warehouse", "aud_inside", {20, 0, 0});
    lab.frames();
    zone.place().set_position({0, 0, 0});
    lab.frames();
    // The number after a stop is its fade setting cast to int; play entries carry none.
    EXPECT_EQ(lab.cue_calls(), (Strings{"stop aud_amb_rain 1", "play aud_amb_warehouse"}));
    EXPECT_TRUE(lab.world.log().contains("aud_inside"));
    zone.place().set_position({20, 0, 0});
    lab.frames();
    // The call list is never emptied, so the two calls made on entering come first. On leaving,
    // the rain starts before the warehouse sound stops, and the comparison fixes that order too.
    EXPECT_EQ(lab.cue_calls(), (Strings{"stop aud_amb_rain 1", "play aud_amb_warehouse", "play aud_amb_rain",
                                        "stop aud_amb_warehouse 1"}));
    EXPECT_TRUE(lab.world.log().contains("aud_outside"));
}

TEST(MGR_Vezu_d, SpeedIsTheSquaredLengthOfTheBodysVelocityEveryFrame) {
    PlayerLab lab;
    // The component text ends in a comma because the lab inserts it ahead of the Walker entry.
    // Without gravity the velocity stays at (3, 0, 4), giving 9 + 16 = 25, where a plain length
    // would be 5.
    MGR_Vezu_d& v =
        lab.vezu_d("Vezu", 0, "", R"({"type": "PhysicsBody", "use_gravity": false, "velocity": [3, 0, 4]},)");
    lab.frames(3);
    EXPECT_FLOAT_EQ(v.object().get<AnimationController>()->get_float("Speed"), 25.0f);
    // 1 + 4 + 4 = 9, with a part on each axis, so the vertical one is shown to count as well.
    v.object().get<PhysicsBody>()->velocity = {1, 2, 2};
    lab.frames();
    EXPECT_FLOAT_EQ(v.object().get<AnimationController>()->get_float("Speed"), 9.0f);
    // Written every frame, traced when it changes: 25 once, then 9.
    std::vector<double> traced;
    for (const auto& e : lab.events("anim"))
        if (e["param"] == "Speed") traced.push_back(e["value"].get<double>());
    EXPECT_EQ(traced, (std::vector<double>{25.0, 9.0}));
}

}  // namespace
}  // namespace vezu
