/*
 * Puts the heroine's fighter through attacks, hits, death, healing and sound zones and checks the
 * exact frames on which things happen. Most tests build a Fighter, whose constructor makes the bar
 * and the body from JSON and runs frame 0. They then empty the logs with clear(), act through
 * keys, button methods, blades or shots, run frames and compare the recorded states, triggers,
 * effects and cues. Frame counts are seconds divided by the 0.02 s step, and next() must be read
 * before the frame it names has run. The last test uses the shipped template instead.
 */
#include "player/MGR_Character.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "enemy/ITM_Projectile.hpp"
#include "enemy/MGR_Enemy.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/ui/Slider.hpp"
#include "player/CTL_Controller.hpp"
#include "player/PlayerLab.hpp"
#include "support/GameWorld.hpp"
#include "ui/GUI_HealthBar.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {
namespace {

using test::PlayerLab;
using S = MGR_Character::state;
using Strings = std::vector<std::string>;

// The heroine as a scene writes her, in a lab at 50 frames a second (one fixed step a frame), with
// the user interface's heroine bar. Effects start switched on, so her start must switch them off;
// they have no off-timer, so what she switched on stays visible to the test.
struct Fighter {
    PlayerLab lab;
    MGR_Character* me = nullptr;
    GUI_HealthBar* bar = nullptr;
    // What the bar's final slider was set to, with the heroine's tag at that moment.
    Strings bar_log;

    // The extra text is JSON put in after the last field of MGR_Character, so it must be empty or
    // begin with a comma. It may repeat a field given below, such as bool_takedamage; the tests
    // that do so count on the later value winning.
    explicit Fighter(const std::string& extra = "") {
        // The bar is built before the heroine, because her start gives it her health. Its slider
        // runs from -1000 to 1000 so that a value below zero, such as -20 after a lethal hit, can
        // reach the log.
        SceneObject& ui =
            lab.build(R"({"name": "UI", "components": [{"type": "MGR_UI", "hea_groups": ["Bar"]}],
          "children": [{"name": "Bar", "components": [
            {"type": "GUI_HealthBar", "bool_nofade": true, "sld_final": "Bar/Final"}],
            "children": [{"name": "Final", "components": [{"type": "Slider", "min_value": -1000,
                          "max_value": 1000}]}]}]})");
        bar = ui.find_child("Bar")->get<GUI_HealthBar>();
        // The callback reads me, which is null until the heroine is built, so the slider must not
        // change before then. It also holds this, so a Fighter has to stay where it was made.
        ui.find_child("Bar/Final")->get<Slider>()->set_on_change([this](float v) {
            bar_log.push_back(std::to_string(static_cast<int>(v)) + " " + me->object().tag());
        });
        // Joins the eight effect objects with commas and puts none before the first, as JSON
        // requires.
        std::string fx;
        for (const char* name :
             {"Light_A", "Light_B", "Light_C", "Heavy_A", "Heavy_B", "Heavy_C", "Impact", "Special"})
            fx += std::string(fx.empty() ? "" : ", ") + R"({"name": ")" + name + R"("})";
        // The weapon stands 3 units ahead of her, clear of the blades and shots that the tests
        // place at her body. Paths in the fields, such as FX/Light_A, must match the children
        // listed under her.
        SceneObject& o = lab.build(
            R"({"name": "Vezu", "tag": "Player", "components": [
              {"type": "TriggerVolume", "shape": "capsule", "radius": 0.45, "height": 1.9, "center": [0, 0.95, 0],
               "is_trigger": true},
              {"type": "CharacterMover", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
              {"type": "CTL_Controller"},
              {"type": "MGR_Character", "bool_takedamage": true, "stat_speed": 5, "stat_dmg_light": 10,
               "stat_dmg_heavy": 30, "key_light": "j", "key_heavy": "k",
               "tran_fx_light_a": "FX/Light_A", "tran_fx_light_b": "FX/Light_B", "tran_fx_light_c": "FX/Light_C",
               "tran_fx_heavy_a": "FX/Heavy_A", "tran_fx_heavy_b": "FX/Heavy_B", "tran_fx_heavy_c": "FX/Heavy_C",
               "fx_impact": "FX/Impact", "fx_impact_special": "FX/Special", "healthcore": "HealthCore",
               "tran_sightCast": "SightCast")" +
                extra + R"(}],
              "children": [
                {"name": "Weapon", "position": [0, 1, 3], "components": [
                  {"type": "TriggerVolume", "size": [0.5, 0.5, 0.5], "is_trigger": true},
                  {"type": "ITM_Melee", "coll": "Weapon"}]},
                {"name": "HealthCore", "tag": "Core"},
                {"name": "SightCast", "position": [0, 1.2, 0]},
                {"name": "FX", "children": [)" +
                fx + R"(]}]})",
            // A controller without a graph keeps every parameter it is given.
            [](SceneObject& body) { body.add<AnimationController>(); });
        // Must come before the first frame: her start prepares the bar, and the bar's callback
        // reads me.
        me = o.get<MGR_Character>();
        lab.frames();  // her start
    }

    SceneObject& body() { return me->object(); }
    // The frame that the next step runs.
    long long next() const { return lab.frame() + 1; }
    // The result of find_child is used unchecked, so the name must be one of the eight effects
    // built above.
    SceneObject& fx(const std::string& name) { return *body().find_child("FX/" + name); }
    ITM_Melee& weapon() { return *body().find_child("Weapon")->get<ITM_Melee>(); }
    std::vector<std::string> states() const { return lab.states(me->object()); }
    // Triggers fired on her controller, in order, "Name@frame".
    Strings fired() const {
        // Keeps triggers only; flag and number writes on the same controller are left out.
        Strings out;
        for (const auto& e : lab.events("anim"))
            if (e["obj"] == "Vezu" && e["op"] == "trigger")
                out.push_back(e["param"].get<std::string>() + "@" + std::to_string(e["f"].get<long long>()));
        return out;
    }
    // For tests that care about the order of the triggers but not about their frames.
    Strings fired_names() const {
        Strings out;
        for (const std::string& f : fired())
            out.push_back(f.substr(0, f.find('@')));
        return out;
    }
    // Objects below her switched on by code, "Name@frame".
    Strings shown() const {
        // Cuts the leading Vezu/FX/ from each path by its length, so it suits only objects under
        // FX. Switching off is not listed.
        Strings out;
        for (const auto& e : lab.events("active"))
            if (e["on"] == true)
                out.push_back(e["obj"].get<std::string>().substr(std::string("Vezu/FX/").size()) + "@" +
                              std::to_string(e["f"].get<long long>()));
        return out;
    }
    // Cues played or stopped since the last clear.
    Strings cues() const { return lab.cue_calls(); }
    // Empties the trace, the audio calls and the bar log. The world's text log, her health and the
    // name counter stay as they are.
    void clear() {
        lab.world.trace().clear_captured();
        lab.world.audio().clear_calls();
        bar_log.clear();
    }

    // An armed enemy blade that touches her in the next fixed step.
    ITM_Melee& blade(int damg) {
        // Height 1 lies inside her capsule, which spans 0 to 1.9. One arming hits once, so tests
        // call this again for each further hit.
        ITM_Melee& b = lab.enemy_weapon("Blade" + std::to_string(blades++), {0, 1, 0}, damg);
        b.Collider(true);
        return b;
    }
    SceneObject& shot(int damg, bool special = false) {
        SceneObject& s = lab.projectile("Shot" + std::to_string(blades++), {0, 1, 0}, damg);
        s.get<ITM_Projectile>()->special = special;
        return s;
    }
    // Shared by blades and shots, so no name comes twice in one Fighter: a blade and then a shot
    // are Blade0 and Shot1.
    int blades = 0;
};

TEST(MGR_Character, StartsIdleWithFullHealthItsEffectsOffAndTheControllerAtHerSpeed) {
    Fighter f;
    MGR_Character& v = *f.me;
    EXPECT_EQ(MGR_Character::i.get(), &v);
    // No clear() comes first, so this is her whole history: one state, recorded by her start in
    // frame 0.
    EXPECT_EQ(f.states(), Strings{"Idle@0"});
    EXPECT_EQ(v.health(), 100);
    EXPECT_TRUE(v.canDo);
    EXPECT_EQ(f.bar->value(), 100) << "her bar is prepared with her health";
    for (const char* name :
         {"Light_A", "Light_B", "Light_C", "Heavy_A", "Heavy_B", "Heavy_C", "Impact", "Special"})
        EXPECT_FALSE(f.fx(name).active_self()) << name;
    // The scene gives stat_speed to the fighter; her start must hand it on to the movement
    // controller.
    EXPECT_EQ(f.body().get<CTL_Controller>()->speed, 5.0f);
    EXPECT_EQ(MGR_Enemy::targetStatic.get(), &f.body()) << "the enemies' shared target";
    EXPECT_TRUE(f.fired().empty());
}

TEST(MGR_Character, ChainsCycleWhateverHappenedBetweenTheBlows) {
    struct Case {
        const char* key;
        int damg;
        Strings triggers;
        Strings effects;
        Strings swings;
    };
    const Case cases[] = {
        {"j",
         10,
         {"Attack_Light_A", "Attack_Light_B", "Attack_Light_C", "Attack_Light_A"},
         {"Light_A", "Light_B", "Light_C", "Light_A"},
         {"play sfx_swing_light", "play sfx_swing_light", "play sfx_swing_light", "play sfx_swing_light"}},
        // Blow B swings without a cue.
        {"k",
         30,
         {"Attack_Heavy_A", "Attack_Heavy_B", "Attack_Heavy_A", "Attack_Heavy_B"},
         {"Heavy_A", "Heavy_B", "Heavy_A", "Heavy_B"},
         {"play sfx_swing_heavy", "play sfx_swing_heavy"}},
    };
    for (const Case& c : cases) {
        // A new Fighter for each key, so both chains begin at blow A.
        Fighter f;
        f.clear();
        for (int blow = 0; blow < 4; ++blow) {
            f.lab.input().set_key(c.key, true);
            f.lab.frames();
            // Released after one frame, so each pass of the loop asks for one blow.
            f.lab.input().set_key(c.key, false);
            EXPECT_FALSE(f.me->canDo) << c.key << " blow " << blow << ": a chain holds her";
            EXPECT_EQ(f.weapon().damg, c.damg) << c.key;
            // Long past the cool-down and the reset, and a stagger in between for good measure.
            f.lab.frames(160);
            EXPECT_TRUE(f.me->canDo) << c.key << " blow " << blow;
            // As their off-timers would.
            for (SceneObject* e : f.body().find_child("FX")->children())
                e->set_active(false);
            // A hit of 0 between the second and third blow staggers her without costing health.
            // The light chain must still go on to C and the heavy one back to A; 40 frames outlast
            // the stagger.
            if (blow == 1) {
                f.blade(0);
                f.lab.frames(40);
            }
        }
        Strings triggers;
        // The hit's Damage trigger, and below its Impact effect, are no part of the chain and are
        // filtered out.
        for (const std::string& t : f.fired_names())
            if (t != "Damage") triggers.push_back(t);
        EXPECT_EQ(triggers, c.triggers) << c.key;
        Strings effects;
        for (const std::string& e : f.shown())
            if (e.rfind("Impact", 0) != 0) effects.push_back(e.substr(0, e.find('@')));
        EXPECT_EQ(effects, c.effects) << c.key;
        Strings swings;
        for (const std::string& q : f.cues())
            if (q.find("swing") != std::string::npos) swings.push_back(q);
        EXPECT_EQ(swings, c.swings) << c.key;
        EXPECT_FALSE(f.fx("Heavy_C").active_self()) << "no blow shows it";
    }
}

TEST(MGR_Character, ABlowShowsItsEffectAfterItsDelayAndReturnsToIdleWhenTheCoolDownIsSpent) {
    Fighter f;
    f.clear();
    // Read before the step, because the request acts in the frame that runs next. That frame is
    // the zero of the counts below.
    const long long start = f.next();
    f.me->btn_AttackLight();
    f.lab.frames();
    EXPECT_EQ(f.states(), Strings{"Attack_Light@" + std::to_string(start)});
    EXPECT_EQ(f.fired(), Strings{"Attack_Light_A@" + std::to_string(start)}) << "fired inside State";
    // Runs up to frame start + 125, the last on which she is still held. Idle at start + 101 and
    // 25 frames more make start + 126.
    f.lab.frames(125);
    // 0.6 s is 30 frames; the reset's pause is what is left of the cool-down then: 1.4 in 32-bit
    // steps of 0.02, a hair over, so 71 frames.
    EXPECT_EQ(f.shown(), Strings{"Light_A@" + std::to_string(start + 30)});
    EXPECT_EQ(f.states(),
              (Strings{"Attack_Light@" + std::to_string(start), "Idle@" + std::to_string(start + 101)}));
    EXPECT_FALSE(f.me->canDo);
    f.lab.frames();
    EXPECT_TRUE(f.me->canDo) << "0.5 s (25 frames) after her return to Idle";
}

TEST(MGR_Character, ARequestWaitsForTheCoolDownAndForTheStateToEnd) {
    struct Case {
        const char* name;
        const char* fields;
        long long second;  // frames after the first blow
    };
    const Case cases[] = {
        // 2 in steps of 0.02 runs out on the 101st frame after the blow; the request acts on the next.
        {"during the cool-down", "", 102},
        // The cool-down (25 frames) is long over when the effect shows at 50 frames: the reset
        // waits the full reloaded 0.5 s, so Idle comes at 75 and the request acts on the next frame.
        {"while the attack still holds", R"(, "time_coolattack_light": 0.5, "time_fx_light_a": 1.0)", 76},
    };
    // The second case has a short cool-down and a late effect, so there the running state, and not
    // the cool-down, holds the request back.
    for (const Case& c : cases) {
        Fighter f(c.fields);
        f.clear();
        const long long first = f.next();
        f.me->btn_AttackLight();
        f.lab.frames(10);
        // Asked for 10 frames into the first blow. The request is kept rather than dropped, and it
        // gives exactly one more blow.
        f.me->btn_AttackLight();
        f.lab.frames(200);
        // Frames are counted from the first blow, which therefore reads 0 itself.
        std::vector<long long> starts;
        for (const auto& e : f.lab.events("state"))
            if (e["state"] == "Attack_Light") starts.push_back(e["f"].get<long long>() - first);
        EXPECT_EQ(starts, (std::vector<long long>{0, c.second})) << c.name;
    }
}

TEST(MGR_Character, BothKeysOnTheSpaceBarStartBothChainsOnOneFrame) {
    Fighter f(R"(, "key_light": "space", "key_heavy": "space")");
    f.clear();
    const std::string now = std::to_string(f.next());
    f.lab.input().set_key("space", true);
    f.lab.frames();
    f.lab.input().set_key("space", false);
    // Light starts first and heavy second. Both triggers fire, but the state and the weapon's
    // damage are those of the heavy blow.
    EXPECT_EQ(f.fired(), (Strings{"Attack_Light_A@" + now, "Attack_Heavy_A@" + now}));
    EXPECT_EQ(f.me->stateIs, S::Attack_Heavy);
    EXPECT_EQ(f.weapon().damg, 30) << "the heavy blow set its damage last";
}

// With the hit on frame h, the stagger begins at h, Idle comes at h + 1 because no cool-down is
// left to wait for, and she may act again at h + 26.
TEST(MGR_Character, AStaggerHoldsHerHalfASecondAndASecondHitDoesNotStaggerAgain) {
    Fighter f;
    f.clear();
    const long long hit = f.next();
    f.blade(10);
    f.lab.frames();
    EXPECT_FALSE(f.me->canDo);
    EXPECT_EQ(f.fired(), Strings{"Damage@" + std::to_string(hit)});
    EXPECT_EQ(f.me->health(), 90);
    EXPECT_EQ(f.cues(), (Strings{"play sfx_impact_light", "play sfx_impact_vezu"}));
    EXPECT_EQ(f.states(), Strings{}) << "a stagger leaves the state alone";
    f.lab.frames();
    EXPECT_EQ(f.states(), Strings{"Idle@" + std::to_string(hit + 1)})
        << "the reset returns her on the next frame";

    f.clear();
    // This blade lands on h + 2, while the first stagger still holds her.
    f.blade(30);
    f.lab.frames();
    EXPECT_EQ(f.me->health(), 60) << "the second hit costs health";
    EXPECT_EQ(f.cues(), (Strings{"play sfx_impact_heavy", "play sfx_impact_vezu"}));
    EXPECT_TRUE(f.fired().empty()) << "but does not stagger again";

    // These 23 frames end at h + 25, one short of her release; the next single frame frees her.
    f.lab.frames(23);
    EXPECT_FALSE(f.me->canDo) << "25 frames after the reset's pause";
    f.lab.frames();
    EXPECT_TRUE(f.me->canDo);
}

TEST(MGR_Character, AHitDuringAnAttackCostsHealthButDoesNotInterruptIt) {
    Fighter f;
    const long long begun = f.next();
    f.me->btn_AttackHeavy();
    // Runs frames begun to begun + 4, so the blade below touches her on begun + 5.
    f.lab.frames(5);
    // Drops the blow's own trigger, so the empty list at the end means that the hit fired no
    // Damage trigger.
    f.clear();
    ITM_Melee& b = f.blade(20);
    f.lab.frames();
    EXPECT_EQ(f.me->health(), 80);
    EXPECT_FALSE(b.coll->is_enabled()) << "one arming hits once";
    EXPECT_TRUE(f.fx("Impact").active_self());
    // Runs to begun + 45, past the effect due on begun + 38.
    f.lab.frames(40);
    // 0.75 s is 37.5 frames: the wait ends on the 38th.
    EXPECT_EQ(f.shown(),
              (Strings{"Impact@" + std::to_string(begun + 5), "Heavy_A@" + std::to_string(begun + 38)}))
        << "the blow's effect still comes, 0.75 s after it began";
    EXPECT_TRUE(f.fired().empty());
}

TEST(MGR_Character, ImpactCuesGoByTheDamage) {
    struct Case {
        int damage;
        Strings cues;
    };
    // The light impact cue covers 1 to 24 and the heavy one starts at 25. At 0 and below only her
    // own cue plays.
    const Case cases[] = {
        {0, {"play sfx_impact_vezu"}},
        {-5, {"play sfx_impact_vezu"}},
        {1, {"play sfx_impact_light", "play sfx_impact_vezu"}},
        {24, {"play sfx_impact_light", "play sfx_impact_vezu"}},
        {25, {"play sfx_impact_heavy", "play sfx_impact_vezu"}},
    };
    for (const Case& c : cases) {
        Fighter f;
        f.clear();
        f.blade(c.damage);
        f.lab.frames();
        EXPECT_EQ(f.cues(), c.cues) << c.damage;
        // A damage of -5 adds health: 100 - (-5) = 105, and neither her health nor the bar is held
        // at 100.
        EXPECT_EQ(f.me->health(), 100 - c.damage) << c.damage;
        EXPECT_EQ(f.bar->value(), 100 - c.damage) << c.damage;
    }
}

TEST(MGR_Character, ALethalHitRunsDeathBeforeTheBarHearsAndKeepsHerLastHealth) {
    // Regeneration is off, so the 40 frames that let the first stagger pass leave her at 70.
    Fighter f(R"(, "stat_regen": 0)");
    f.blade(30);
    f.lab.frames(40);
    f.clear();
    // 70 - 90 = -20, a lethal hit. Its damage is over 25 too, so the heavy impact cue comes before
    // the death cues.
    f.shot(90);
    f.lab.frames();
    MGR_Character& v = *f.me;
    EXPECT_EQ(v.stateIs, S::Die);
    EXPECT_EQ(v.health(), 70) << "her last positive health";
    EXPECT_EQ(f.bar->value(), -20) << "the bar gets what the hit left";
    // The callback notes her tag at the moment the slider changes, so the tag in this entry proves
    // the order.
    EXPECT_EQ(f.bar_log, Strings{"-20 dead"}) << "told after her death";
    EXPECT_EQ(f.cues(), (Strings{"play sfx_impact_heavy", "play sfx_death_vezu", "play mus_death_Vezu",
                                 "play sfx_impact_vezu"}));
    EXPECT_EQ(f.body().tag(), "dead");
    SceneObject& core = *f.body().find_child("HealthCore");
    EXPECT_EQ(core.tag(), "Untagged");
    EXPECT_FALSE(core.active_self());
    EXPECT_FALSE(v.canDo);
    EXPECT_EQ(f.fired_names(), (Strings{"Damage", "Die"}))
        << "she could act, so the shot staggered her first";
    EXPECT_EQ(f.lab.world.find("Shot1"), nullptr) << "the shot is removed";
}

TEST(MGR_Character, DamageAtThe32BitLimitsIsHeldThereRatherThanWrappingRound) {
    struct Case {
        int damage;
        int left;
        bool dies;
    };
    // 100 - INT_MIN is 2147483748, more than INT_MAX, so the result is held at INT_MAX. 100 -
    // INT_MAX is -2147483547, which still fits.
    const Case cases[] = {
        {INT_MIN, INT_MAX, false},  // 100 + 2^31 would wrap to a lethal health
        {INT_MAX, 100 - INT_MAX, true},
    };
    for (const Case& c : cases) {
        Fighter f;
        // Called directly, without a blade or a frame. It returns what the hit left, even below
        // zero, while health() keeps the last positive value.
        EXPECT_EQ(f.me->checkHealth(c.damage), c.left) << c.damage;
        EXPECT_EQ(f.me->stateIs == S::Die, c.dies) << c.damage;
    }
}

TEST(MGR_Character, WithoutDamageTakingAHitRestoresHerFullHealth) {
    struct Case {
        const char* name;
        int damage;
    };
    // The three damages must all end the same way, since the amount is not taken from her health;
    // not even 500 kills her.
    const Case cases[] = {{"a light hit", 10}, {"a hit far past her health", 500}, {"a hit of nothing", 0}};
    for (const Case& c : cases) {
        Fighter f(R"(, "bool_takedamage": false, "stat_health": 150)");
        // Health above the maximum makes the restoring visible: the hit must bring 150 down to
        // 100. From a start at 100 it would look as if nothing had happened.
        f.me->SetStats(DAT_Enums::difficulty::normal);  // the maximum now 100, her health still 150
        f.clear();
        f.blade(c.damage);
        f.lab.frames();
        EXPECT_EQ(f.me->health(), 100) << c.name;
        // Her bar's maximum followed SetStats down to 100, which already held its value there.
        EXPECT_EQ(f.bar->value(), 100) << c.name;
        EXPECT_EQ(f.lab.world.find("UI/Bar/Final")->get<Slider>()->value, 100.0f) << c.name;
        EXPECT_EQ(f.cues(), Strings{"play sfx_impact_vezu"}) << c.name << ": no impact cue of its own";
        EXPECT_TRUE(f.fx("Impact").active_self()) << c.name << ": the contact still shows the impact";
        EXPECT_EQ(f.me->stateIs, S::Idle) << c.name;
    }
}

TEST(MGR_Character, HitsAfterDeathShowTheImpactAndEndTheWeaponButHurtNothing) {
    Fighter f;
    // A hit that leaves exactly 0 is lethal. Her health stays at 100, its last positive value,
    // which is why the checks below expect 100 from a dead heroine.
    f.me->checkHealth(100);
    ASSERT_EQ(f.me->stateIs, S::Die);
    f.lab.frames();
    // Switched off first, so that finding it on below can only come from the new hits.
    f.fx("Impact").set_active(false);
    f.clear();

    ITM_Melee& b = f.blade(40);
    SceneObject& s = f.shot(40, true);
    const std::string shot_name = s.name();  // the shot is freed once it is removed
    f.lab.frames();
    EXPECT_EQ(f.me->health(), 100);
    EXPECT_TRUE(f.cues().empty());
    EXPECT_TRUE(f.fired().empty()) << "no stagger";
    EXPECT_TRUE(f.bar_log.empty());
    EXPECT_TRUE(f.fx("Impact").active_self());
    EXPECT_TRUE(f.fx("Special").active_self()) << "a special shot";
    EXPECT_FALSE(b.coll->is_enabled()) << "the blade is disarmed";
    EXPECT_EQ(f.lab.world.find(shot_name), nullptr) << "the shot is removed";

    // Her frame work is over: no attack from the key, no healing, even once a state is recorded.
    f.me->State(S::Win);
    f.lab.input().set_key("j", true);
    f.lab.frames(60);
    EXPECT_TRUE(f.fired().empty());
    EXPECT_EQ(f.me->health(), 100);
    EXPECT_TRUE(f.bar_log.empty());
}

TEST(MGR_Character, RegenerationAddsAPointEachTimeTheAccumulatorPassesTwo) {
    struct Case {
        DAT_Enums::difficulty difficulty;
        int every;  // frames
    };
    // Both run at 100 of 200 health. One point in 20 frames is 2.5 a second, one in 10 frames is
    // 5.
    const Case cases[] = {{DAT_Enums::difficulty::easier, 20}, {DAT_Enums::difficulty::casual, 10}};
    for (const Case& c : cases) {
        Fighter f;
        f.me->SetStats(c.difficulty);  // 100 of 200
        f.clear();
        const long long from = f.lab.frame();
        std::vector<long long> gains;
        int last = f.me->health();
        for (int k = 0; k < 3 * c.every; ++k) {
            f.lab.frames();
            // frame() is the last frame run, so the value stored equals the loop index k. A first
            // gain at 19 therefore means the 20th frame.
            if (f.me->health() != last) gains.push_back(f.lab.frame() - 1 - from);
            last = f.me->health();
        }
        EXPECT_EQ(gains, (std::vector<long long>{c.every - 1, 2 * c.every - 1, 3 * c.every - 1}))
            << static_cast<int>(c.difficulty);
        EXPECT_EQ(f.me->health(), 103);
        EXPECT_EQ(f.bar->value(), 103) << "every point is reported";
    }
}

TEST(MGR_Character, AtFullHealthOrAboveNothingHeals) {
    Fighter f(R"(, "stat_health": 150)");
    f.me->SetStats(DAT_Enums::difficulty::normal);
    f.clear();
    f.lab.frames(50);
    EXPECT_EQ(f.me->health(), 150) << "a lowered maximum leaves her health above it";
    // An empty log after a full second shows that the bar was not even told the same value again.
    EXPECT_TRUE(f.bar_log.empty());
}

TEST(MGR_Character, WhileSheMayNotActHitsDoNotStaggerButTheKeysStillAttack) {
    Fighter f;
    f.me->canDo = false;  // as the level's end leaves her
    f.clear();
    f.blade(10);
    f.lab.frames();
    EXPECT_EQ(f.me->health(), 90);
    EXPECT_TRUE(f.fired().empty()) << "no stagger";

    f.lab.input().set_key("j", true);
    f.lab.frames();
    f.lab.input().set_key("j", false);
    EXPECT_EQ(f.fired_names(), Strings{"Attack_Light_A"});
    // A light blow needs 126 frames from its start until it sets canDo again, so 130 are enough.
    // The reset does so even though the flag was cleared from outside and not by the blow.
    f.lab.frames(130);
    EXPECT_TRUE(f.me->canDo) << "the blow's reset lets her act again";
}

// The lab has no cue table, so the cue player also logs the cues as unknown.
Strings ambience_lines(const Fighter& f) {
    // The prefix must stand at the very start of a line, so lines that name a cue further in are
    // left out.
    Strings out;
    for (const std::string& l : f.lab.world.log().lines())
        if (l.rfind("aud_", 0) == 0) out.push_back(l);
    return out;
}

TEST(MGR_Character, TheIndoorZoneSwitchesTheAmbienceBothWays) {
    Fighter f;
    SceneObject& zone = f.lab.marker("Warehouse", "aud_inside", {20, 0, 0});
    // One frame with the zone 20 units away, so that the move below is an entry and not a start
    // inside the zone.
    f.lab.frames();
    f.clear();
    // clear() does not touch the world's text log, so it is emptied here. After the way out it is
    // not, which is why both lines are expected there.
    f.lab.world.log().clear();
    zone.place().set_position({0, 1, 0});
    f.lab.frames();
    EXPECT_EQ(f.cues(), (Strings{"stop aud_amb_rain 1", "play aud_amb_warehouse"}));
    EXPECT_EQ(ambience_lines(f), Strings{"aud_inside"});
    f.clear();
    zone.place().set_position({20, 0, 0});
    f.lab.frames();
    EXPECT_EQ(f.cues(), (Strings{"play aud_amb_rain", "stop aud_amb_warehouse 1"}));
    EXPECT_EQ(ambience_lines(f), (Strings{"aud_inside", "aud_outside"}));
    EXPECT_EQ(f.me->health(), 100) << "a zone is no hit";
}

TEST(MGR_Character, AnAttackKeyThatIsNoKeyIsAContentErrorNamingTheField) {
    // Uses a bare PlayerLab, since the error comes while the body is being built and a Fighter
    // would not be finished.
    for (const char* field : {"key_light", "key_heavy"}) {
        PlayerLab lab;
        try {
            lab.build(std::string(R"({"name": "Vezu", "components": [{"type": "MGR_Character", ")") + field +
                      R"(": "spacebar"}]})");
            // Reached only if the build accepts the name. The key that the lab knows is space, as
            // the test with both keys shows.
            ADD_FAILURE() << field << ": loaded";
        } catch (const ContentError& e) {
            // The message must lead an author to the mistake: the source file, the path of the
            // field and the bad value.
            const std::string what = e.what();
            EXPECT_NE(what.find("tests/player/lab.json"), std::string::npos) << what;
            EXPECT_NE(what.find(std::string("/") + field), std::string::npos) << what;
            EXPECT_NE(what.find("spacebar"), std::string::npos) << what;
        }
    }
}

TEST(MGR_Character, TheShippedHeroineArmsHerWeaponDuringTheSwingAndTakesHits) {
    test::GameWorld g;
    // Built from the shipped content and not from the lab's JSON, so a change to that content can
    // break this test.
    SceneObject& v = g.content.build_template("vezu", g.world, nullptr);
    g.world.awaken(v);
    g.world.step();
    MGR_Character& fighter = *v.get<MGR_Character>();
    ASSERT_EQ(MGR_Character::i.get(), &fighter);
    TriggerVolume& weapon = *v.find_child("Weapon")->get<TriggerVolume>();
    EXPECT_FALSE(weapon.is_enabled());

    fighter.btn_AttackLight();
    std::vector<int> armed;
    // The first frame that shows the effect, or -1 if none does. If it stays -1, the check that
    // the arming came before the effect fails, so a missing effect cannot pass.
    int effect = -1;
    for (int k = 0; k < 90; ++k) {
        g.world.step();
        if (weapon.is_enabled()) armed.push_back(k);
        if (effect < 0 && v.find_child("FX/Light_A")->active_self()) effect = k;
    }
    // Has to end the test here, because front() and back() of an empty vector are undefined.
    ASSERT_FALSE(armed.empty()) << "the swing arms the weapon";
    // Last minus first plus one equals the count only if no frame between them is left out: frames
    // 10 to 14 give 5.
    EXPECT_EQ(armed.back() - armed.front() + 1, static_cast<int>(armed.size())) << "once, without a gap";
    EXPECT_LT(armed.front(), effect) << "armed before the swing's effect shows";
    EXPECT_GT(armed.back(), effect);
    EXPECT_FALSE(weapon.is_enabled()) << "and disarmed after it";

    auto& blade = g.world.create_object("Blade");
    blade.set_tag("Damage_Vezu_Melee");
    blade.place().set_position(v.place().position() + glm::vec3(0, 1, 0));
    blade.add<TriggerVolume>().is_trigger = true;
    blade.add<ITM_Melee>().damg = 15;
    // The link to the blade's own volume is made before awaken() and before Collider(true) arms
    // it.
    blade.get<ITM_Melee>()->coll = blade.get<TriggerVolume>();
    g.world.awaken(blade);
    blade.get<ITM_Melee>()->Collider(true);
    g.world.run_frames(2);
    // Fits either setting in the content. If she takes damage, 100 - 15 = 85; if not, the hit
    // restores her to stat_health. The 85 holds for a heroine who starts at 100.
    EXPECT_EQ(fighter.health(), fighter.bool_takedamage ? 85 : fighter.stat_health);
    EXPECT_TRUE(v.find_child("FX/Impact")->active_self());
}

}  // namespace
}  // namespace vezu
