/*
 * Checks when a melee weapon's trigger volume is on, whom an armed weapon hits, and how a marked
 * volume near the hand switches a weapon off and on. Tests place objects in a PlayerLab, arm or
 * move them, run frames so that contacts are delivered, then read health, volume state or log.
 * Arming belongs to the weapon, while disarming after a hit comes from the side that was hit, so a
 * weapon that touches no target stays armed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/ITM_FootStrike.hpp"
#include "player/PlayerLab.hpp"
#include "player/TOL_ActiveCheck.hpp"
#include "player/TOL_FaceLock.hpp"
#include "player/TOL_HealthStrike.hpp"

namespace vezu {
namespace {

using test::PlayerLab;

TEST(ITM_Melee, ColliderSwitchesItsVolumeAndWithoutOneChangesNothing) {
    struct Case {
        bool has_volume;
        bool on;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        PlayerLab lab;
        ITM_Melee& w = lab.enemy_weapon("Blade", {0, 0, 0}, 5);
        // Taken before coll is cleared, so the volume can still be watched when the weapon no
        // longer refers to it.
        TriggerVolume& volume = *w.object().get<TriggerVolume>();
        if (!c.has_volume) w.coll.reset();
        // Starts opposite to what will be asked. With coll set the call has to flip it; without
        // coll it has to stay at this value.
        volume.set_enabled(!c.on);
        const std::size_t lines = lab.world.log().lines().size();
        w.Collider(c.on);
        EXPECT_EQ(volume.is_enabled(), c.has_volume ? c.on : !c.on) << c.has_volume << c.on;
        EXPECT_EQ(lab.world.log().lines().size(), lines) << "reports nothing";
    }
}

TEST(ITM_Melee, AWeaponThatNothingArmsNeverHits) {
    PlayerLab lab;
    MGR_Vezu_d& v = lab.vezu_d("Vezu");
    // Its volume is on as the scene wrote it; the weapon switches it off as it is made.
    ITM_Melee& blade = lab.enemy_weapon("Blade", {0, 0, 0}, 30);
    // Read before a frame has run, so it is the making of the weapon that switched the volume off,
    // not an update.
    EXPECT_FALSE(blade.coll->is_enabled());
    lab.frames(30);
    EXPECT_EQ(v.stat_health, 100);
}

TEST(ITM_Melee, OneArmingHitsTheFirstTargetItTouchesAndNoOther) {
    PlayerLab lab;
    // The bodies stand at 0 and 1.5 and the blade is centred between them at 0.75, so it overlaps
    // both on the frame it is armed.
    MGR_Vezu_d& a = lab.vezu_d("A", 0.0f);
    MGR_Vezu_d& b = lab.vezu_d("B", 1.5f);
    // A long blade through both bodies.
    ITM_Melee& blade = lab.enemy_weapon("Blade", {0.75f, 0, 0}, 10, {3, 0.5f, 0.5f});
    lab.frames();

    blade.Collider(true);
    lab.frames();
    // The sum is compared because the order of the two contacts is left open: 200 - 10 = 190
    // whichever is hit, while 180 would mean both were.
    EXPECT_EQ(a.stat_health + b.stat_health, 190) << "one hit between them";
    EXPECT_FALSE(blade.coll->is_enabled()) << "the side that was hit disarmed it";
    lab.frames(20);
    EXPECT_EQ(a.stat_health + b.stat_health, 190) << "nothing more until it is armed again";

    // The blade has not moved out of the bodies. Switching its volume on again is enough for a new
    // contact, so it need not leave first.
    blade.Collider(true);
    lab.frames();
    EXPECT_EQ(a.stat_health + b.stat_health, 180);
    EXPECT_FALSE(blade.coll->is_enabled());
}

TEST(ITM_Melee, TheHeroinesKickDisarmsOnlyOnATarget) {
    PlayerLab lab;
    MGR_Vezu_d& v = lab.vezu_d("Vezu");
    TriggerVolume& own = *v.object().find_child("Weapon")->get<TriggerVolume>();
    lab.frames();
    // Held for one frame and released, so one blow is begun; the frames after it leave time for
    // the swing to arm the weapon.
    lab.input().set_key("j", true);
    lab.frames();
    lab.input().set_key("j", false);
    lab.frames(120);
    EXPECT_TRUE(own.is_enabled()) << "armed until it touches a target";
}

// ---- TOL_ActiveCheck -----------------------------------------------------------------------

TEST(TOL_ActiveCheck, TheLatestActiveCheckEventDecides) {
    // One step of a scenario: which marker moves, whether it goes to the hand or away, and the
    // weapon's volume after it.
    struct Move {
        const char* marker;  // "A" or "B" (tagged "ActiveCheck"), "X" (another tag)
        bool inside;
        bool weapon_on;
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
    };
    // A marked volume entering switches the weapon off, and one leaving switches it on. Nothing
    // counts how many are inside: after A and B enter, A leaving gives true at once, and B leaving
    // gives true again.
    const Case cases[] = {
        {"in and out", {{"A", true, false}, {"A", false, true}}},
        {"another tag changes nothing", {{"X", true, true}, {"A", true, false}, {"X", false, false}}},
        // With two marked volumes the latest event wins, though B is still inside.
        {"two marked volumes",
         {{"A", true, false}, {"B", true, false}, {"A", false, true}, {"B", false, true}}},
    };
    for (const Case& c : cases) {
        PlayerLab lab;
        // Kept far from the hand, so the weapon's own volume takes no part in the contacts.
        SceneObject& weapon = lab.marker("Weapon", "Damage_Enemy", {50, 0, 0});
        TriggerVolume& volume = *weapon.get<TriggerVolume>();
        lab.build(R"({"name": "Hand", "components": [
            {"type": "TriggerVolume", "size": [1, 1, 1], "is_trigger": true},
            {"type": "TOL_ActiveCheck", "weapon": ""}]})");
        // The content reference names an object of the same file; point it at the weapon here.
        lab.world.find("Hand")->get<TOL_ActiveCheck>()->weapon.reset(&volume);
        // Parked apart from one another and away from the hand, so no event comes before the first
        // listed move.
        SceneObject* markers[] = {&lab.marker("A", "ActiveCheck", {20, 0, 0}),
                                  &lab.marker("B", "ActiveCheck", {-20, 0, 0}),
                                  &lab.marker("X", "Untagged", {0, 20, 0})};
        lab.frames();
        for (const Move& m : c.moves) {
            SceneObject& o = *markers[m.marker[0] == 'A' ? 0 : m.marker[0] == 'B' ? 1 : 2];
            o.place().set_position(m.inside ? glm::vec3(0.0f) : glm::vec3(0, 0, 30));
            // The enter or leave event arrives while a frame runs, not when the position is set.
            lab.frames();
            EXPECT_EQ(volume.is_enabled(), m.weapon_on)
                << c.name << ": " << m.marker << (m.inside ? " in" : " out");
        }
    }
}

TEST(TOL_ActiveCheck, WithoutAWeaponItLogsAndSkips) {
    PlayerLab lab;
    lab.build(R"({"name": "Hand", "components": [
        {"type": "TriggerVolume", "size": [1, 1, 1], "is_trigger": true}, {"type": "TOL_ActiveCheck"}]})");
    // It already overlaps the hand, so the enter event comes without a move and reaches the
    // component while its weapon is unset.
    lab.marker("A", "ActiveCheck", {0, 0, 0});
    lab.frames(2);
    EXPECT_TRUE(lab.world.log().contains("TOL_ActiveCheck: \"Hand\" has no weapon volume"));
}

// ---- the markers ---------------------------------------------------------------------------

TEST(PlayerMarkers, LoadByNameAndDoNothingWithWhatEnters) {
    PlayerLab lab;
    SceneObject& o = lab.build(R"({"name": "Foot", "components": [
        {"type": "TriggerVolume", "size": [1, 1, 1], "is_trigger": true},
        {"type": "TOL_FaceLock"}, {"type": "ITM_FootStrike"}, {"type": "TOL_HealthStrike"}]})");
    EXPECT_NE(o.get<TOL_FaceLock>(), nullptr);
    EXPECT_NE(o.get<ITM_FootStrike>(), nullptr);
    EXPECT_NE(o.get<TOL_HealthStrike>(), nullptr);
    lab.marker("Brawler", "Enemy", {0, 0, 0});
    // Counted after loading, so lines logged while the objects were built do not matter.
    const std::size_t lines = lab.world.log().lines().size();
    lab.frames(5);
    EXPECT_EQ(lab.world.log().lines().size(), lines);
    // The enemy that entered has been neither removed nor switched off.
    EXPECT_TRUE(lab.world.find("Brawler")->active());
}

}  // namespace
}  // namespace vezu
