/*
 * Spawns the enemy templates by name into a full game world and checks how they are built, how
 * they die and how far blows carry between them and the heroine, then feeds small scene texts to
 * the content loader to see which gaps it rejects. The fixture supplies the world and a walkable
 * floor, and its spawn turns a template name into a live object at a given point. Game time moves
 * only when a test steps the world, so each expectation is tied to a chosen moment. Whether she
 * has been sighted is one static flag shared by all enemies, which the fixture clears around each
 * test.
 */
#include <string>

#include <gtest/gtest.h>

#include "enemy/MGR_Enemy.hpp"
#include "platform/nav/NavSurface.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "player/ITM_Melee.hpp"
#include "player/MGR_Character.hpp"
#include "support/GameWorld.hpp"
#include "ui/GUI_HealthBar.hpp"

namespace vezu {
namespace {

using S = MGR_Enemy::state;

struct EnemyTemplates : ::testing::Test {
    test::GameWorld game;
    // Refers into game, so it has to stay declared after it: members are initialised in the order
    // of their declaration.
    World& world = game.world;

    EnemyTemplates() {
        // The flag is static and outlives the world; left set by another test, it would let
        // enemies decide before they had seen anyone.
        MGR_Enemy::bool_targetseen = false;
        auto& floor = world.spawn_object("Floor");
        // The box is 1 m high and centred half a metre down, which puts its walkable top at y = 0,
        // where the tests spawn.
        floor.place().set_position({0, -0.5f, 0});
        floor.add<NavSurface>().size = {60, 1, 60};
    }
    ~EnemyTemplates() override { MGR_Enemy::bool_targetseen = false; }

    SceneObject& spawn(const std::string& name, glm::vec3 at) {
        TemplateRef t = game.content.find_template(name);
        // Both failures throw instead of returning null, so callers can use the reference
        // unchecked; the exception ends the test with the template's name in its message.
        if (!t) throw std::runtime_error("no template " + name);
        SceneObject* o = world.instantiate(*t, at, glm::quat{1.0f, 0.0f, 0.0f, 0.0f});
        if (o == nullptr) throw std::runtime_error("template " + name + " did not build");
        return *o;
    }
};

TEST_F(EnemyTemplates, EveryEnemyTemplateHasABodyTaggedEnemyBelowItsRoot) {
    // The enemy component and the tag "Enemy" sit on the child "Body", while the root carries a
    // tag of its own, so a search for "Enemy" yields the body and not the root.
    const std::pair<const char*, const char*> shipped[] = {{"enemy_brawler", "Untagged"},
                                                           {"enemy_shooter", "Untagged"},
                                                           {"boss_judy", "Boss_Judy"},
                                                           {"boss_lenny", "Boss_Lenny"},
                                                           {"boss_boss", "Boss_Boss"}};
    for (const auto& [name, root_tag] : shipped) {
        SCOPED_TRACE(name);
        SceneObject& root = spawn(name, {0, 0, 0});
        EXPECT_EQ(root.tag(), root_tag);
        SceneObject* body = root.find_child("Body");
        // A fatal check, since the body is dereferenced next; it leaves the whole test, so later
        // templates in the list are then not tried.
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->tag(), "Enemy");
        EXPECT_NE(body->get<MGR_Enemy>(), nullptr);
        world.destroy_now(root);
    }
}

TEST_F(EnemyTemplates, AnOrdinaryDeathRemovesTheBodyOnItsTimeline) {
    // She is placed far enough off that the brawler is still Idle after its first step, which is
    // asserted below before the death is triggered.
    spawn("vezu", {0, 0, 40});
    SceneObject& root = spawn("enemy_brawler", {0, 0, 0});
    SceneObject& body = *root.find_child("Body");
    auto& enemy = *body.get<MGR_Enemy>();
    world.trace().capture(true);
    world.step();
    ASSERT_EQ(enemy.stateIs, S::Idle);
    SceneObject* bar = body.get_in_children<GUI_HealthBar>(true)
                           ? &body.get_in_children<GUI_HealthBar>(true)->object()
                           : nullptr;
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(enemy.healthCore);
    TriggerVolume* own = body.get<TriggerVolume>();
    auto* physics = body.get<PhysicsBody>();

    // A blow worth the whole health returns the 0 that is left, and 0 already counts as dead.
    EXPECT_EQ(enemy.checkHealth(enemy.stat_health), 0);
    // All later moments count from here. Each change is bracketed by 0.05 s on both sides: the
    // health bar and core are still there at 0.95 s and gone at 1.05 s, so they go at about 1 s.
    const double death = world.clock().time();
    EXPECT_EQ(enemy.stateIs, S::Die);
    EXPECT_FALSE(own->is_enabled()) << "its own contact volume goes at once";
    EXPECT_TRUE(physics->is_kinematic);
    EXPECT_FALSE(body.find_child("Fist")->get<TriggerVolume>()->is_enabled());

    world.run_until(death + 0.95);
    EXPECT_TRUE(bar->active_self());
    EXPECT_TRUE(enemy.healthCore->is_enabled());
    world.run_until(death + 1.05);
    EXPECT_FALSE(bar->active_self());
    EXPECT_FALSE(enemy.healthCore->is_enabled());

    // The second stage falls at about 2.5 s: the body stops being kinematic and falls under
    // gravity, and the extra item appears in the same stage.
    world.run_until(death + 2.45);
    EXPECT_TRUE(physics->is_kinematic);
    EXPECT_EQ(world.find("ExtraHealth"), nullptr);
    world.run_until(death + 2.55);
    EXPECT_FALSE(physics->is_kinematic);
    EXPECT_TRUE(physics->use_gravity);
    ASSERT_NE(world.find("ExtraHealth"), nullptr) << "the extra item is dropped";
    // The prefix compared is exactly the 13 characters of the cue's name, so whatever the record
    // holds after it does not matter.
    EXPECT_EQ(game.cues().back().substr(0, 13), "sfx_item_drop");

    world.run_until(death + 4.45);
    EXPECT_EQ(world.find_with_tag("Enemy"), &body) << "a dead enemy counts as present until removed";
    world.run_until(death + 4.55);
    EXPECT_EQ(world.find_with_tag("Enemy"), nullptr);
    EXPECT_EQ(world.find("Brawler"), nullptr);
    // Capture began after both spawns, so this counts removals since then: the enemy has to go as
    // one removal of its root.
    EXPECT_EQ(game.events("destroy").size(), 1u);
}

// ---- reach ------------------------------------------------------------------------------------

// A melee attacker stops at dist_melee and strikes from there: its armed fist must reach a
// heroine standing that far in front of it, or she is never hurt by standing still.
TEST_F(EnemyTemplates, EveryMeleeAttackerReachesTheHeroineAtItsMeleeDistance) {
    // The physics takes the layer table with the first scene: the quiet title.
    game.start(0);
    // She stands on solid ground, so that she stays where she is put.
    world.find("Floor")->add<TriggerVolume>().size = {60, 1, 60};
    const char* melee[] = {"enemy_brawler", "boss_judy", "boss_lenny", "boss_boss"};
    for (const char* name : melee) {
        SCOPED_TRACE(name);
        SceneObject& root = spawn(name, {0, 0, 0});
        auto& enemy = *root.find_child("Body")->get<MGR_Enemy>();
        ASSERT_EQ(enemy.attack_initial, MGR_Enemy::attack::Melee);
        // The distance is read from the template just spawned, so the test follows dist_melee when
        // it is retuned. The enemy keeps its unrotated pose and she stands on its +z side.
        SceneObject& heroine = spawn("vezu", {0, 0, enemy.dist_melee});
        auto& fighter = *heroine.get<MGR_Character>();
        const int full = fighter.health();
        // Set by hand so that no step is spent on the sighting and the enemy may decide at once.
        MGR_Enemy::bool_targetseen = true;
        world.step();
        enemy.think = true;  // a boss thinks once its fight begins
        bool struck = false;
        // Ends at the first loss of health; thirty frames without one count as a fist that falls
        // short.
        for (int frame = 0; frame < 30 && !struck; ++frame) {
            world.step();
            struck = fighter.health() < full;
        }
        // An enemy that found her out of reach would be pursuing instead, and a hit landed after
        // walking closer would prove nothing about the reach.
        EXPECT_EQ(enemy.stateIs, S::Melee) << "it strikes from where it stands";
        EXPECT_TRUE(struck) << "the fist falls short of a heroine " << enemy.dist_melee << " m away";
        world.destroy_now(root);
        world.destroy_now(heroine);
        world.step();
    }
}

// Her blows are measured as the fists are: a brawler stands still at a distance in front of her
// and a blow lands or not. A brawler's fist reaches her from just under 2 m (its dist_melee), so
// her blade must land from beyond that, where its fist cannot answer, for a well-timed blow to
// come first; and not from across the yard.
TEST_F(EnemyTemplates, EveryBlowOfHersLandsFromBeyondABrawlersFist) {
    game.start(0);
    world.find("Floor")->add<TriggerVolume>().size = {60, 1, 60};
    struct Case {
        const char* blow;
        bool heavy;
        int earlier;  // blows of the same chain before it, swung at the air
        float distance;
        bool lands;
    };
    // The distances bracket her reach: 2.2 m must land for each blow, while 3.2 m must miss for
    // the first light and the first heavy one.
    const Case cases[] = {
        {"light A", false, 0, 2.2f, true}, {"light B", false, 1, 2.2f, true},
        {"light C", false, 2, 2.2f, true}, {"heavy A", true, 0, 2.2f, true},
        {"heavy B", true, 1, 2.2f, true},  {"light A", false, 0, 3.2f, false},
        {"heavy A", true, 0, 3.2f, false}, {"light A", false, 0, 1.0f, true},  // close in as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.blow) + " at " + std::to_string(c.distance) + " m");
        SceneObject& heroine = spawn("vezu", {0, 0, 0});
        auto& fighter = *heroine.get<MGR_Character>();
        // Null while the earlier blows of a chain are swung at the air. The lambda below captures
        // it by reference, so the same swing holds the brawler still once it has been spawned.
        MGR_Enemy* enemy = nullptr;
        const auto swing = [&] {
            if (c.heavy)
                fighter.btn_AttackHeavy();
            else
                fighter.btn_AttackLight();
            // The blow, its cool-down and her guard coming back.
            for (int frame = 0; frame < 180; ++frame) {
                if (enemy != nullptr) enemy->think = false;  // it stands where it was put
                world.step();
            }
        };
        world.step();
        // For "light C" two light blows go first and the third is the one measured; the brawler is
        // spawned only afterwards, so the earlier ones cannot cost it health.
        for (int k = 0; k < c.earlier; ++k)
            swing();
        // Facing her, as it would stand to strike.
        SceneObject& root = spawn("enemy_brawler", {0, 0, c.distance});
        root.place().look_at({0, 0, 0});
        enemy = root.find_child("Body")->get<MGR_Enemy>();
        enemy->think = false;
        world.step();
        enemy->State(S::Idle);  // whatever its first look at her decided
        const int full = enemy->stat_health;
        swing();
        EXPECT_EQ(enemy->stat_health < full, c.lands);
        world.destroy_now(root);
        world.destroy_now(heroine);
        world.step();
    }
}

// ---- content errors -------------------------------------------------------------------------

struct MissingCase {
    const char* name;
    // Pasted as it stands behind the component's type and a comma, so it has to be valid JSON
    // members without a comma at the end.
    const char* enemy_fields;
    bool eye;
    bool gun;
    const char* pointer;  // "" when the scene loads
};

TEST_F(EnemyTemplates, AnEnemyLackingWhatItsStatesNeedIsAContentError) {
    // Each failing row leaves out one thing and names the field that must be blamed. A missing
    // weapon is a missing child, not a field, so the error points to attack_initial, the setting
    // that calls for it.
    const MissingCase cases[] = {
        {"complete ranged patroller", R"("attack_initial": "Ranged", "fleeTarget": "Root/Flee",
            "state_initial": "Patrol", "points": ["Root/Flee"])",
         true, true, ""},
        {"no eye point", R"("attack_initial": "Melee")", false, false, "tran_sightcast"},
        {"wander without a centre", R"("state_initial": "Wander")", true, false, "tran_wanderroot"},
        {"patrol without waypoints", R"("state_initial": "Patrol")", true, false, "points"},
        {"ranged without a flee marker", R"("attack_initial": "Ranged")", true, true, "fleeTarget"},
        {"ranged without a weapon", R"("attack_initial": "Ranged", "fleeTarget": "Root/Flee")", true, false,
         "attack_initial"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string children;
        if (c.eye) children += R"({"name": "Eye", "components": [{"type": "TOL_SightCast"}]})";
        // The separating comma is needed only when an eye already stands before the gun in the
        // list.
        if (c.gun)
            children +=
                std::string(c.eye ? ", " : "") +
                R"({"name": "Gun", "components": [{"type": "ITM_Ranged", "obj_projectile": "projectile"}]})";
        // Body has to remain the first child of the first object and MGR_Enemy its first
        // component, because the expected error path below spells out those indices.
        const std::string text = std::string(R"({"number": 97, "name": "enemy_check", "objects": [
            {"name": "Root", "children": [
              {"name": "Body", "tag": "Enemy",
               "components": [{"type": "MGR_Enemy", )") +
                                 c.enemy_fields + R"(}], "children": [)" + children + R"(]},
              {"name": "Flee"}]}]})";
        // For the patrol without waypoints this gives "/objects/0/children/0/components/0/points".
        const std::string where = "/objects/0/children/0/components/0/" + std::string(c.pointer);
        if (std::string(c.pointer).empty()) {
            EXPECT_NO_THROW(game.content.check_scene_text("enemy_check.json", text));
            continue;
        }
        // Caught by hand so that the message can be examined; an exception of another type is not
        // caught here and fails the test.
        try {
            game.content.check_scene_text("enemy_check.json", text);
            ADD_FAILURE() << "loaded";
        } catch (const ContentError& e) {
            // The closing ": " makes the path match to its end, so an error about something deeper
            // inside the field would not pass for one about the field itself.
            EXPECT_NE(std::string(e.what()).find("enemy_check.json: " + where + ": "), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace vezu
