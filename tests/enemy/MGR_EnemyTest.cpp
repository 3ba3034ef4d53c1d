/*
 * Drives the enemy's state machine through decisions, sightings, cooldown, strikes, death and
 * halting, on enemies assembled in code instead of from templates. A test places the heroine,
 * builds an enemy that is still asleep, adjusts its fields, awakens it and then steps the world.
 * Outcomes are read from the enemy's own fields, from the captured trace and from the list of
 * audio calls. The sighting flag is static and shared by all enemies, so the fixture clears it
 * around each test, and tests that want a decision in the first step set it themselves.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "enemy/ITM_Ranged.hpp"
#include "enemy/MGR_Enemy.hpp"
#include "enemy/TOL_SightCast.hpp"
#include "level/MGR_Level.hpp"
#include "platform/PlatformComponents.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/content/Schema.hpp"
#include "platform/nav/NavAgent.hpp"
#include "platform/nav/NavSurface.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "player/ITM_Melee.hpp"
#include "player/MGR_Character.hpp"
#include "support/AnimWrites.hpp"
#include "support/Recorder.hpp"
#include "ui/GUI_HealthBar.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {
namespace {

using S = MGR_Enemy::state;
using A = MGR_Enemy::attack;

// Points the fighter's sight point at `point` once the fighter has one.
template <class C>
void set_sight_point(C& fighter, SceneObject& point) {
    // The condition depends on the template parameter, so a fighter type without this member makes
    // it false and the call does nothing, where a plain assignment would not compile.
    if constexpr (requires { fighter.tran_sightCast = Ref<SceneObject>(&point); })
        fighter.tran_sightCast = &point;
}

// A 60 x 60 m floor, the heroine at `heroine_at` and enemies built in code: a body tagged "Enemy"
// below its root, with an agent, a controller without a graph, a kinematic body and its capsule,
// an eye point 1.6 m up, its own health bar and a fist.
struct EnemyArena : ::testing::Test {
    World world{test::quiet_config()};
    // Owned by the world, not by the fixture. It is null until place_heroine runs, and after the
    // roots are destroyed it must not be used until she has been placed again.
    SceneObject* heroine = nullptr;

    EnemyArena() {
        install_platform_services(world);
        MGR_Enemy::bool_targetseen = false;
        auto& floor = world.spawn_object("Floor");
        floor.place().set_position({0, -0.5f, 0});
        floor.add<NavSurface>().size = {60, 1, 60};
        // Switched on for all tests here, because states_of reads the captured records.
        world.trace().capture(true);
    }
    ~EnemyArena() override { MGR_Enemy::bool_targetseen = false; }

    void place_heroine(glm::vec3 at) {
        // Created asleep and awakened last, so that her sight point is in place before the fighter
        // starts.
        auto& h = world.create_object("Vezu");
        h.set_tag("Player");
        h.place().set_position(at);
        auto& fighter = h.add<MGR_Character>();
        auto& point = world.create_object("SightPoint", &h);
        point.place().set_local_position({0, 1, 0});
        set_sight_point(fighter, point);
        world.awaken(h);
        heroine = &h;
    }

    // Returns the enemy without awakening it: health, waypoints, flee marker and the Boss flag are
    // set by the caller first, and awaken then starts it with them.
    MGR_Enemy& make_enemy(const std::string& name, glm::vec3 at, A kind, S initial = S::Idle) {
        auto& root = world.create_object(name);
        root.place().set_position(at);
        auto& body = world.create_object("Body", &root);
        body.set_tag("Enemy");
        body.add<AnimationController>();
        body.add<NavAgent>();
        body.add<PhysicsBody>().is_kinematic = true;
        auto& capsule = body.add<TriggerVolume>();
        capsule.shape = VolumeShape::capsule;
        capsule.radius = 0.4f;
        capsule.height = 1.8f;
        // Half of the 1.8 m height, so the capsule stands on the body's origin and spans y = 0 to
        // 1.8; the tests' swords at y = 1 fall inside it.
        capsule.center = {0, 0.9f, 0};
        auto& enemy = body.add<MGR_Enemy>();
        enemy.attack_initial = kind;
        enemy.state_initial = initial;
        auto& eye = world.create_object("Eye", &body);
        eye.place().set_local_position({0, 1.6f, 0});
        eye.add<TOL_SightCast>();
        world.create_object("Bar", &body).add<GUI_HealthBar>();
        auto& fist = world.create_object("Fist", &body);
        // Not the tag that enemies react to, so an enemy's contact handling passes over this fist
        // and takes no damage from it.
        fist.set_tag("Damage_Vezu_Melee");
        fist.place().set_local_position({0, 1.2f, 0.8f});
        auto& hit = fist.add<TriggerVolume>();
        hit.shape = VolumeShape::sphere;
        hit.is_trigger = true;
        fist.add<ITM_Melee>().coll = &hit;
        auto& impact = world.create_object("Impact", &body);
        enemy.fx_impact = &impact;
        return enemy;
    }

    // The component sits on "Body", one level below the root, so the whole tree has to be awakened
    // from the root.
    void awaken(MGR_Enemy& enemy) { world.awaken(enemy.object().root()); }

    // A wall 4 m wide and high across the line between the origin and the heroine.
    void wall_at(float z) {
        auto& w = world.spawn_object("Wall");
        // Four metres high and centred at y = 2, it stands on the floor and covers both the eye at
        // 1.6 m and her sight point at 1 m.
        w.place().set_position({0, 2, z});
        auto& v = w.add<TriggerVolume>();
        v.size = {4, 4, 0.5f};
    }

    // Lists the entries in the order they were captured, for this body only. Entering the same
    // state twice gives two entries, which the tests on overlapping strikes rely on.
    std::vector<std::string> states_of(const MGR_Enemy& enemy) const {
        std::vector<std::string> out;
        for (const auto& e : world.trace().captured())
            if (e["ev"] == "state" && e["id"] == enemy.object().id())
                out.push_back(e["state"].get<std::string>());
        return out;
    }
    // Covers the world's whole life; a test that needs only the latest cues has to remember where
    // the list stood before.
    std::vector<std::string> cues() const {
        std::vector<std::string> out;
        for (const auto& c : world.audio().calls())
            if (c.op == "play") out.push_back(c.cue);
        return out;
    }
    static bool has(const std::vector<std::string>& list, const std::string& what) {
        return std::find(list.begin(), list.end(), what) != list.end();
    }
};

// ---- the decision ---------------------------------------------------------------------------

struct DecisionCase {
    const char* name;
    A kind;
    float distance;
    bool wall;
    S from;
    S expected;
};

TEST_F(EnemyArena, DecisionTableAfterTheSighting) {
    // The rows separate reach from sight: at 10 m a clear line makes a ranged enemy shoot and a
    // wall makes it pursue, while at 2.5 m the attack kind alone decides between striking, backing
    // off, pursuing and staying put.
    const DecisionCase cases[] = {
        {"melee in reach strikes", A::Melee, 2.5f, false, S::Pursue, S::Melee},
        {"melee out of reach pursues", A::Melee, 8, false, S::Idle, S::Pursue},
        {"ranged in melee reach backs off", A::Ranged, 2.5f, false, S::Idle, S::Distance},
        {"ranged in range and seen shoots", A::Ranged, 10, false, S::Idle, S::Ranged},
        {"ranged in range behind a wall pursues", A::Ranged, 10, true, S::Idle, S::Pursue},
        {"ranged out of range pursues", A::Ranged, 20, false, S::Idle, S::Pursue},
        {"melee-ranged only pursues", A::MeleeRanged, 2.5f, false, S::Idle, S::Pursue},
        {"no attack kind never leaves its state", A::None, 2.5f, false, S::Idle, S::Idle},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        World& w = world;
        // Walks a copy of the root list, because destroying a root changes the list it came from.
        // The floor is kept for the next case.
        for (SceneObject* r : std::vector<SceneObject*>(w.roots()))
            if (r->name() != "Floor") w.destroy_now(*r);
        place_heroine({0, 0, c.distance});
        if (c.wall) wall_at(c.distance / 2);
        MGR_Enemy& enemy = make_enemy("Enemy", {0, 0, 0}, c.kind, c.from);
        // Turned a quarter away from her, so that the facing check below can pass only if the
        // enemy turned by itself.
        enemy.object().place().set_euler_angles({0, 90, 0});
        enemy.fleeTarget = &world.spawn_object("Flee");
        // With the flag already set, the single step below is a deciding one; otherwise it could
        // be spent on the sighting.
        MGR_Enemy::bool_targetseen = true;
        awaken(enemy);
        world.step();
        EXPECT_EQ(enemy.stateIs, c.expected);
        if (c.expected == S::Melee || c.expected == S::Ranged) {
            const glm::vec3 to = heroine->place().position() - enemy.object().place().position();
            EXPECT_LT(angle_between(enemy.object().place().forward(), to), 1.0f) << "faces the heroine";
        }
    }
}

TEST_F(EnemyArena, ARangedEnemyBacksOffToFourTimesItsOffsetAsAWorldPoint) {
    place_heroine({0, 0, 2});
    MGR_Enemy& enemy = make_enemy("Shooter", {1, 0, 0}, A::Ranged);
    SceneObject& flee = world.spawn_object("Flee");
    enemy.fleeTarget = &flee;
    MGR_Enemy::bool_targetseen = true;
    awaken(enemy);
    world.step();
    ASSERT_EQ(enemy.stateIs, S::Distance);
    // From her to the enemy is (1, 0, -2), and four times that is (4, 0, -8), taken as a point in
    // the world. Added to her position it would be (4, 0, -6), which the 0.05 m tolerance tells
    // apart.
    const glm::vec3 offset = (glm::vec3(1, 0, 0) - glm::vec3(0, 0, 2)) * 4.0f;
    EXPECT_NEAR(glm::distance(flee.place().position(), offset), 0.0f, 0.05f);
    EXPECT_NEAR(enemy.object().get<NavAgent>()->speed(), enemy.stat_xspeed * 1.25f, 1e-5f);
}

TEST_F(EnemyArena, APatrolWalksItsWaypointsInOrderRoundAndRound) {
    // Far away, and the enemy has no attack kind, so nothing draws it off its round.
    place_heroine({0, 0, 28});
    MGR_Enemy& enemy = make_enemy("Guard", {0, 0, 0}, A::None, S::Patrol);
    const glm::vec3 at[] = {{4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
    for (int k = 0; k < 3; ++k) {
        SceneObject& p = world.spawn_object("Point" + std::to_string(k));
        p.place().set_position(at[k]);
        enemy.points.push_back(&p);
    }
    awaken(enemy);
    NavAgent& agent = *enemy.object().get<NavAgent>();
    std::vector<int> visited;
    // Thirty times sixty frames is only an upper limit; the loop normally ends at the fifth
    // waypoint.
    for (int frame = 0; frame < 60 * 30 && visited.size() < 5; ++frame) {
        world.step();
        // Between two legs the agent may have no destination, and there is nothing to compare
        // then.
        if (!agent.has_destination()) continue;
        // The destination is matched within 0.2 m instead of exactly. A waypoint is noted only
        // when it differs from the last one noted, so one that is held for many frames counts
        // once.
        for (int k = 0; k < 3; ++k)
            if (glm::distance(agent.destination(), at[k]) < 0.2f && (visited.empty() || visited.back() != k))
                visited.push_back(k);
    }
    // Five visits to three points show the wrap: after the last waypoint comes the first again,
    // not the way back.
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 0, 1}));
}

// ---- the sighting ---------------------------------------------------------------------------

TEST_F(EnemyArena, TheFirstSightingDecidesNothingAndThenEveryEnemyDecides) {
    place_heroine({0, 0, 2});
    // The far one thinks first in the frame, so the flag is still clear when it does.
    MGR_Enemy& far = make_enemy("Far", {20, 0, 20}, A::Melee);
    MGR_Enemy& near = make_enemy("Near", {0, 0, 0}, A::Melee);
    awaken(far);
    awaken(near);
    world.step();
    EXPECT_TRUE(MGR_Enemy::bool_targetseen);
    EXPECT_EQ(near.stateIs, S::Idle) << "no decision in the step that sees her";
    EXPECT_EQ(far.stateIs, S::Idle);
    // The flag now stands at the start of the step, so both decide, each by its own distance: 2 m
    // is within melee reach and 27 m is not.
    world.step();
    EXPECT_EQ(near.stateIs, S::Melee);
    EXPECT_EQ(far.stateIs, S::Pursue) << "never saw her, decides all the same";
}

struct SightCase {
    const char* name;
    float distance;
    bool wall;
    bool seen;
};

TEST_F(EnemyArena, SightNeedsDistanceAndAClearLine) {
    // The limit itself counts as seen: 10 m passes and 10.05 m does not. A wall blocks the view
    // even at 6 m.
    const SightCase cases[] = {
        {"clear, well inside", 6, false, true},
        {"clear, exactly at dist_sight", 10, false, true},
        {"clear, just beyond", 10.05f, false, false},
        {"walled, inside", 6, true, false},
    };
    for (const SightCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (SceneObject* r : std::vector<SceneObject*>(world.roots()))
            if (r->name() != "Floor") world.destroy_now(*r);
        // Destroying the enemies does not clear a static flag, so without this the rows after the
        // first would find her already seen.
        MGR_Enemy::bool_targetseen = false;
        place_heroine({0, 0, c.distance});
        if (c.wall) wall_at(c.distance / 2);
        MGR_Enemy& enemy = make_enemy("Looker", {0, 0, 0}, A::Melee);
        enemy.object().get<NavAgent>()->set_enabled(false);  // stands exactly where it was put
        awaken(enemy);
        world.step();
        EXPECT_EQ(MGR_Enemy::bool_targetseen, c.seen);
    }
}

TEST_F(EnemyArena, ASpawnedEnemyPursuesBeforeTheSightingButStrikesOnlyAfterIt) {
    place_heroine({0, 0, 2});
    // Keeps the flag clear while the enemy stands within striking distance, so that only the
    // missing sighting holds it back from a strike.
    wall_at(1);  // she cannot be seen
    MGR_Enemy& enemy = make_enemy("Spawned", {0, 0, 0}, A::Melee, S::Pursue);
    awaken(enemy);
    world.run_frames(3);
    EXPECT_EQ(enemy.stateIs, S::Pursue);
    EXPECT_TRUE(enemy.object().get<NavAgent>()->has_destination()) << "walks toward her from its first step";
    // A sighting of an earlier level or restart holds for the rest of the run.
    MGR_Enemy::bool_targetseen = true;
    // The wall still stands: for a melee strike the flag and the distance are enough, and no clear
    // line is asked for.
    world.step();
    EXPECT_EQ(enemy.stateIs, S::Melee);
}

TEST_F(EnemyArena, AGuardPlacedBeforeTheHeroineCameTakesHerOnceSheIsThere) {
    // Awakened into a world without a heroine, so its target stays empty and its steps have to
    // manage without one.
    MGR_Enemy& guard = make_enemy("Guard", {0, 0, 0}, A::Melee);
    awaken(guard);
    world.run_frames(3);
    EXPECT_FALSE(guard.target);
    place_heroine({0, 0, 2});
    // One step does both: it finds her as the target and sights her.
    world.step();
    EXPECT_EQ(guard.target.get(), heroine);
    EXPECT_TRUE(MGR_Enemy::bool_targetseen) << "and looks for her from then on";
}

// ---- the cooldown ---------------------------------------------------------------------------

TEST_F(EnemyArena, TheCooldownCountsThinkStepsNotSeconds) {
    place_heroine({0, 0, 2});
    MGR_Enemy& enemy = make_enemy("Brawler", {0, 0, 0}, A::Melee);
    MGR_Enemy::bool_targetseen = true;
    awaken(enemy);
    world.step();
    ASSERT_EQ(enemy.stateIs, S::Melee);
    ASSERT_TRUE(enemy.cooling());
    // The step of the attack made the first subtraction; the 101st clears the flag.
    int steps = 1;
    // The limit turns a cooldown that never ends into a wrong count instead of a test that hangs.
    while (enemy.cooling() && steps < 1000) {
        world.step();
        ++steps;
    }
    EXPECT_EQ(steps, 101);
    // The counter is full again by the time the flag clears, so the next attack starts from the
    // whole value.
    EXPECT_FLOAT_EQ(enemy.cooldown(), enemy.time_betweenattacks);
    // Back in Idle since 0.75 s; the next decision strikes again, in the step after the clearing.
    EXPECT_EQ(enemy.stateIs, S::Idle);
    world.step();
    EXPECT_EQ(enemy.stateIs, S::Melee);
}

// ---- strikes --------------------------------------------------------------------------------

struct Striker {
    // Both point to components on the sword, which the world owns; they are invalid once that
    // object has been destroyed.
    ITM_Melee* weapon = nullptr;
    TriggerVolume* volume = nullptr;
};

// Only builds the weapon and its trigger sphere. The tag makes enemies take it as a blow, and
// strike is what arms it.
Striker make_sword(World& world, glm::vec3 at, int damg) {
    auto& o = world.spawn_object("Sword");
    o.set_tag("Damage_Enemy");
    o.place().set_position(at);
    auto& v = o.add<TriggerVolume>();
    v.shape = VolumeShape::sphere;
    v.is_trigger = true;
    auto& m = o.add<ITM_Melee>();
    m.coll = &v;
    m.damg = damg;
    return {&m, &v};
}

// Arms the sword where it overlaps the enemy and runs frames until it has struck (it is off again).
void strike(World& world, Striker& s) {
    s.weapon->Collider(true);
    // The enemy's contact handling switches the volume off, and that is the sign of a hit. After
    // five frames without one the sword is left armed, which callers can check.
    for (int k = 0; k < 5 && s.volume->is_enabled(); ++k)
        world.step();
}

struct StrikeCase {
    int health;
    int damage;
    const char* cue;
    S after;
};

TEST_F(EnemyArena, StrikesCostHealthPlayTheirWeightAndKillAtZero) {
    // The rows sit on two limits. 24 sounds light and 25 heavy; 25 from 25 leaves 0 and kills, as
    // does 24 from 24. A blow of 0 costs nothing but still staggers with the light cue.
    const StrikeCase cases[] = {
        {75, 24, "sfx_impact_light", S::Damage}, {75, 25, "sfx_impact_heavy", S::Damage},
        {25, 25, "sfx_impact_heavy", S::Die},    {24, 24, "sfx_impact_light", S::Die},
        {75, 0, "sfx_impact_light", S::Damage},
    };
    place_heroine({0, 0, 30});
    for (const StrikeCase& c : cases) {
        SCOPED_TRACE(c.damage);
        MGR_Enemy& enemy = make_enemy("Struck" + std::to_string(c.health) + "_" + std::to_string(c.damage),
                                      {0, 0, 0}, A::None);
        enemy.stat_health = c.health;
        awaken(enemy);
        world.step();
        Striker sword = make_sword(world, {0, 1, 0}, c.damage);
        // The audio list keeps growing from row to row, so only calls from this index on belong to
        // this strike; a cue from an earlier row must not satisfy the check.
        const std::size_t before = world.audio().calls().size();
        strike(world, sword);
        EXPECT_FALSE(sword.volume->is_enabled()) << "one swing strikes once";
        EXPECT_EQ(enemy.stat_health, c.health - c.damage);
        EXPECT_EQ(enemy.stateIs, c.after);
        EXPECT_TRUE(enemy.fx_impact->active_self());
        std::vector<std::string> played;
        for (std::size_t k = before; k < world.audio().calls().size(); ++k)
            played.push_back(world.audio().calls()[k].cue);
        EXPECT_TRUE(has(played, c.cue));
        EXPECT_EQ(enemy.object().get_in_children<GUI_HealthBar>(true)->value(), c.health - c.damage);
        world.destroy_now(enemy.object().root());
        world.destroy_now(sword.weapon->object());
    }
}

TEST_F(EnemyArena, EachStrikeReturnsToIdleItsOwnThreeQuartersOfASecondLater) {
    place_heroine({0, 0, 30});
    MGR_Enemy& enemy = make_enemy("Struck", {0, 0, 0}, A::None);
    awaken(enemy);
    world.step();
    Striker sword = make_sword(world, {0, 1, 0}, 5);
    strike(world, sword);
    // Read after the blow has landed. With its return due 0.75 s later, the checks at 0.7 and 0.8
    // s stand on either side of it.
    const double first = world.clock().time();
    world.run_until(first + 0.5);
    // Lands while the first stagger still runs. Its own return comes about half a second after the
    // first one, so the enemy is Idle in between although the second blow is not yet over.
    strike(world, sword);
    const double second = world.clock().time();
    world.run_until(first + 0.7);
    EXPECT_EQ(enemy.stateIs, S::Damage);
    world.run_until(first + 0.8);
    EXPECT_EQ(enemy.stateIs, S::Idle) << "the first strike's return is not cancelled by the second";
    world.run_until(second + 0.8);
    const auto states = states_of(enemy);
    // Both returns are recorded: the second enters Idle although the enemy is already there.
    EXPECT_EQ(std::vector<std::string>(states.end() - 4, states.end()),
              (std::vector<std::string>{"Damage", "Damage", "Idle", "Idle"}));
}

TEST_F(EnemyArena, ADeadEnemyIgnoresFurtherStrikes) {
    place_heroine({0, 0, 30});
    MGR_Enemy& enemy = make_enemy("Struck", {0, 0, 0}, A::None);
    enemy.stat_health = 10;
    awaken(enemy);
    world.step();
    // Thirty from ten leaves -20: health is not held at 0, and a further counted blow would show
    // as -50 below.
    Striker sword = make_sword(world, {0, 1, 0}, 30);
    strike(world, sword);
    ASSERT_EQ(enemy.stateIs, S::Die);
    // The contact handler itself refuses a strike on the dead, and still disarms the weapon.
    sword.weapon->Collider(true);
    // Called directly, because the enemy's own contact volume goes off at death and an overlap
    // would no longer report to it.
    enemy.Contact(*sword.volume);
    EXPECT_EQ(enemy.stat_health, -20);
    EXPECT_EQ(enemy.stateIs, S::Die);
    EXPECT_FALSE(sword.volume->is_enabled());
}

struct DisarmCase {
    S state;
    bool enabled;
    bool counts;  // the strike costs health
};

// Every contact that meets the heroine's weapon switches it off, whatever the enemy is doing and
// whether or not its behaviour runs; every enemy but a dying one or a dead Boss also loses health,
// a halted or switched-off one too. A dying body has only its health core left to be touched.
TEST_F(EnemyArena, EveryStrikeDisarmsTheWeaponInEveryStateEnabledOrNot) {
    const S states[] = {S::None,   S::Idle,     S::Wander, S::Patrol, S::Pursue,  S::Melee,
                        S::Ranged, S::Distance, S::Damage, S::Die,    S::DieBoss, S::Stop};
    std::vector<DisarmCase> cases;
    // Twelve states, each with the behaviour on and off, give 24 cases.
    for (S s : states)
        // Dying and halting switch the behaviour off; "enabled" then means switched on again.
        for (bool enabled : {true, false})
            cases.push_back({s, enabled, s != S::Die && s != S::DieBoss});
    place_heroine({0, 0, 30});
    for (const DisarmCase& c : cases) {
        const std::string name =
            std::string(enum_info<S>().name_of(static_cast<int>(c.state))) + (c.enabled ? "_on" : "_off");
        SCOPED_TRACE(name);
        MGR_Enemy& enemy = make_enemy(name, {0, 0, 0}, A::None);
        // Set before awakening, so that the case which enters DieBoss is a Boss from its start.
        enemy.bool_boss = c.state == S::DieBoss;
        // Reaches from y = 0.75 to 1.45, around the sword at y = 1. For a dying body, whose
        // capsule is off, this is what the sword still touches.
        auto& core = world.create_object("HealthCore", &enemy.object());
        core.place().set_local_position({0, 1.1f, 0});
        auto& sphere = core.add<TriggerVolume>();
        sphere.shape = VolumeShape::sphere;
        sphere.radius = 0.35f;
        sphere.is_trigger = true;
        enemy.healthCore = &sphere;
        awaken(enemy);
        world.step();
        enemy.State(c.state);
        // Has to come after State, since entering some states switches the behaviour off and would
        // undo an earlier setting.
        enemy.set_enabled(c.enabled);
        world.step();
        // Read after the state was entered, so that only the sword's 5 points can make a
        // difference.
        const int before = enemy.stat_health;
        Striker sword = make_sword(world, {0, 1, 0}, 5);
        strike(world, sword);
        EXPECT_FALSE(sword.volume->is_enabled()) << "the weapon is still armed";
        EXPECT_EQ(enemy.stat_health, c.counts ? before - 5 : before);
        world.destroy_now(enemy.object().root());
        world.destroy_now(sword.weapon->object());
    }
}

TEST_F(EnemyArena, AVolumeNotTaggedDamageEnemyChangesNothing) {
    place_heroine({0, 0, 30});
    MGR_Enemy& enemy = make_enemy("Struck", {0, 0, 0}, A::None);
    awaken(enemy);
    world.step();
    Striker sword = make_sword(world, {0, 1, 0}, 30);
    // The same sword under another tag: it overlaps the enemy just as before, so the tag alone
    // accounts for the different outcome.
    sword.weapon->object().set_tag("Damage_Vezu_Melee");
    sword.weapon->Collider(true);
    world.run_frames(3);
    EXPECT_EQ(enemy.stat_health, 75);
    EXPECT_EQ(enemy.stateIs, S::Idle);
    // Only a contact that is taken as a blow disarms a weapon; an ignored one leaves it armed.
    EXPECT_TRUE(sword.volume->is_enabled());
}

// ---- bosses ---------------------------------------------------------------------------------

TEST_F(EnemyArena, TheBossWinsTheLevelStaysAndScoresNothingAndItsDeathCountsOnce) {
    auto& director = world.create_object("Level");
    auto& level = director.add<MGR_Level>();
    level.set_enabled(false);  // only its Win and endless flag are wanted here
    // Ordinary kills score in this mode, so a score that stays at 0 below is due to the Boss and
    // not to the mode.
    level.endless = true;
    world.awaken(director);
    auto& ui_object = world.create_object("UI");
    ui_object.add<MGR_UI>().set_enabled(false);
    // The score is read through the static MGR_UI::i, so an awakened MGR_UI has to exist, even one
    // that is switched off.
    world.awaken(ui_object);
    place_heroine({0, 0, 30});
    MGR_Enemy& boss = make_enemy("Boss", {0, 0, 0}, A::Melee);
    // Set before awakening, because the start is where a Boss stops thinking and writes the
    // restart mode.
    boss.bool_boss = true;
    boss.score = 500;
    boss.stat_health = 30;
    awaken(boss);
    world.step();
    EXPECT_FALSE(boss.think) << "a boss waits for the director";
    EXPECT_EQ(world.store().get_int("rpl", 0), 2) << "enabling the Boss sets the restart mode";
    Striker sword = make_sword(world, {0, 1, 0}, 30);
    strike(world, sword);
    EXPECT_EQ(boss.stateIs, S::DieBoss);
    EXPECT_FALSE(boss.is_enabled());
    EXPECT_TRUE(has(cues(), "sfx_death_boss"));
    EXPECT_TRUE(has(cues(), "sfx_impact_boss"));
    EXPECT_TRUE(has(cues(), "aud_mus_win")) << "Win was called";
    // A further strike on the dead Boss neither lowers its health nor wins again.
    strike(world, sword);
    boss.Contact(*sword.volume);
    // The sword's 30 points took the Boss from 30 to exactly 0; a counted second blow would leave
    // -30.
    EXPECT_EQ(boss.stat_health, 0);
    const std::vector<std::string> played = cues();
    EXPECT_EQ(std::count(played.begin(), played.end(), std::string("aud_mus_win")), 1);
    // Five seconds lie beyond the point, about 4.5 s after death, at which an ordinary brawler's
    // body is removed.
    world.run_until(world.clock().time() + 5.0);
    EXPECT_NE(world.find_with_tag("Enemy"), nullptr) << "the Boss's body stays";
    EXPECT_EQ(MGR_UI::i->current_score(), 0) << "no score for the Boss, even in endless mode";
}

TEST_F(EnemyArena, EndlessKillsScoreAndStoryKillsDoNot) {
    auto& director = world.create_object("Level");
    auto& level = director.add<MGR_Level>();
    level.set_enabled(false);
    world.awaken(director);
    auto& ui_object = world.create_object("UI");
    ui_object.add<MGR_UI>().set_enabled(false);
    world.awaken(ui_object);
    place_heroine({0, 0, 30});
    for (bool endless : {false, true}) {
        // Changed on a level that is already awake, so the mode in force at the moment of the kill
        // has to decide.
        level.endless = endless;
        MGR_Enemy& enemy = make_enemy(endless ? "Endless" : "Story", {0, 0, 0}, A::None);
        enemy.score = 15;
        awaken(enemy);
        world.step();
        // The score carries over from one round to the next, so the gain is measured as a
        // difference.
        const int before = MGR_UI::i->current_score();
        // More than the 75 health an enemy built here starts with, so a single call kills it.
        enemy.checkHealth(100);
        EXPECT_EQ(MGR_UI::i->current_score() - before, endless ? 15 : 0);
        world.destroy_now(enemy.object().root());
    }
}

// ---- stop -----------------------------------------------------------------------------------

TEST_F(EnemyArena, StopEndsPendingReturnsAndHaltsForGood) {
    place_heroine({0, 0, 2});
    MGR_Enemy& enemy = make_enemy("Brawler", {0, 0, 0}, A::Melee);
    MGR_Enemy::bool_targetseen = true;
    awaken(enemy);
    world.step();
    ASSERT_EQ(enemy.stateIs, S::Melee);
    // Entered while the strike's return to Idle is still due; three seconds are far more than the
    // 0.75 s it would take.
    enemy.State(S::Stop);
    world.run_until(world.clock().time() + 3.0);
    EXPECT_EQ(enemy.stateIs, S::Stop) << "the pending return to Idle was ended";
    EXPECT_FALSE(enemy.is_enabled());
    EXPECT_FALSE(enemy.object().get<NavAgent>()->is_enabled());
    EXPECT_TRUE(enemy.object().get<AnimationController>()->get_bool("Idle"));
    EXPECT_FALSE(enemy.object().get<AnimationController>()->get_bool("Move"));
}

// Halted after the heroine's death, an enemy still takes her blows: a blow staggers it and its
// return to Idle comes as after any blow, but it does not start to think or walk again; a killing
// blow kills it and its body is removed like any other.
TEST_F(EnemyArena, AHaltedEnemyStillTakesBlowsStaysHaltedAndDiesOfThem) {
    place_heroine({0, 0, 2});
    MGR_Enemy& enemy = make_enemy("Brawler", {0, 0, 0}, A::Melee);
    // Two blows of 25 take it from 40 to 15 and then to -10, so the first staggers and the second
    // kills.
    enemy.stat_health = 40;
    MGR_Enemy::bool_targetseen = true;
    awaken(enemy);
    world.step();
    enemy.State(S::Stop);
    world.step();
    Striker sword = make_sword(world, {0, 1, 0}, 25);
    strike(world, sword);
    EXPECT_EQ(enemy.stat_health, 15);
    EXPECT_EQ(enemy.stateIs, S::Damage);
    EXPECT_TRUE(enemy.fx_impact->active_self());
    // One second covers the 0.75 s stagger. The return runs although the behaviour is off, and it
    // does not switch the behaviour on again.
    world.run_until(world.clock().time() + 1.0);
    EXPECT_EQ(enemy.stateIs, S::Idle) << "the blow's own return to Idle";
    EXPECT_FALSE(enemy.is_enabled()) << "still halted: no think step, no attack";
    world.run_until(world.clock().time() + 2.0);
    EXPECT_EQ(enemy.stateIs, S::Idle) << "a heroine two metres away is not attacked";
    // The weapon went off at the first hit, and strike arms it again for the second.
    strike(world, sword);
    EXPECT_EQ(enemy.stat_health, -10);
    EXPECT_EQ(enemy.stateIs, S::Die);
    EXPECT_TRUE(has(cues(), "sfx_death_enemy"));
    world.run_until(world.clock().time() + 5.0);
    EXPECT_EQ(world.find_with_tag("Enemy"), nullptr) << "the body is removed";
}

TEST_F(EnemyArena, EveryEntryClearsTheAnimationParametersFirst) {
    place_heroine({0, 0, 30});
    MGR_Enemy& enemy = make_enemy("Walker", {0, 0, 0}, A::Melee, S::Pursue);
    awaken(enemy);
    world.step();
    // Every parameter raised, so that each clear is a change the trace shows.
    auto* anim = enemy.object().get_in_children<AnimationController>(true);
    ASSERT_NE(anim, nullptr);
    for (const char* flag : {"Idle", "Move", "Die"})
        anim->set_bool(flag, true);
    for (const char* trigger : {"Melee", "Ranged", "Damage"})
        anim->set_trigger(trigger);
    // Gives the raised values a frame of their own. Writes of one frame are merged into one trace
    // line, so without this step they would mix with those of the entry under test.
    world.step();
    world.trace().clear_captured();
    enemy.State(S::Pursue);
    std::vector<std::string> writes;
    // Splits the merged line back into single writes, so that their order can be compared: three
    // flags lowered, three triggers reset, then the flag of the new state, and the state record
    // last.
    for (const auto& e : test::with_anim_writes(world.trace().captured()))
        if (e["ev"] == "anim")
            writes.push_back(e["op"].get<std::string>() + ":" + e["param"].get<std::string>() + ":" +
                             e["value"].dump());
        else if (e["ev"] == "state")
            writes.push_back("state:" + e["state"].get<std::string>());
    // The frame's writes to the body are one line, where the first of them came.
    EXPECT_EQ(writes, (std::vector<std::string>{"bool:Idle:false", "bool:Move:false", "bool:Die:false",
                                                "reset:Melee:false", "reset:Ranged:false",
                                                "reset:Damage:false", "bool:Move:true", "state:Pursue"}));
}

}  // namespace
}  // namespace vezu
