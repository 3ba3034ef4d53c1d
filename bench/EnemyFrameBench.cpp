// A whole frame with 50, 200 and 1000 brawlers (content/templates/enemy_brawler.json) pursuing the
// heroine in the endless arena (scene 4, with the game's classes, director and UI), against the
// bare libraries doing the same work.
//
// The shipped arena has no floor geometry of its own (it is only a spawn point), so both get the
// same floor and 64 crates and pillars, walkable surface and solid volumes alike. The heroine
// (content/templates/vezu.json, made by the director) walks a 30 m circle at 3 m/s and takes no
// damage; every enemy has seen her (the shared sighting flag), so each one decides every frame and
// sets its agent's destination every frame. Brawlers that reach her strike and wait out their
// cooldown, as in play; `pursuing_pct` says how many were in Pursue at the end, `on_mesh_pct` how
// many had a crowd slot (the crowd is sized for them all).
//
// BM_EnemyFrame times World::step() (`ours_us`) and splits it: `enemies_us` (the frame calls of
// the enemies' behaviours, think steps included), `crowd_us` (our crowd update, `detour_us` of it
// inside dtCrowd::update) and `physics_us` (our physics steps with their pair events, `bullet_us` of
// it inside Bullet's step). Its bare
// figure `bare_us` is `detour_us` plus `bare_bullet_us`: a plain Bullet world with each enemy's
// kinematic capsule and two trigger spheres on the game's layers (as Bullet groups and masks, on
// the same broadphase as Physics: the dbvt with the enemies' layers in a tree of their own), moved
// through the very poses our bodies had at each physics step, stepped and its overlapping pairs
// read back. So the bare figure holds the same library work, and what ours adds is our layer's
// alone: `ratio` is ours over bare, `overhead_pct` the same as a percentage, and `ms_per_frame`
// is ours per frame.
//
// BM_EnemyFrameBare is a plain program on its own: a dtCrowd on the same mesh with the same agents
// chasing the same target (a new path whenever she has moved half a metre) and that Bullet world
// following its agents. Its crowd takes its own course, so it is a reference, not the baseline.
// Everything runs on this thread.
//
// BM_EnemyRig (1,000 and 2,000 brawlers, the same arena and chase) measures what the characters'
// rigs cost. `bytes_per_enemy`: the heap's growth (mallinfo2) from spawning them through their
// first frame, less what Bullet and Detour allocated meanwhile (counted through their allocation
// hooks), per enemy; `library_bytes_per_enemy` is that share. At the end, `rig_bytes_per_enemy` is
// what the heap gets back when every Rig subtree is destroyed, `bar_bytes_per_enemy` the same for
// the HealthBar subtrees after them. `controllers_ms` and `clips_ms` are the animation
// controllers' and the clip players' parts of the animation stage (laps between them; the
// controllers' part holds the "would move" calls), `anim_ms` the two together and `frame_ms`
// World::step(), each the median frame. At 2,000, `per_enemy_ratio` is its `anim_ms` over 1,000's
// (the median of the 1,000 runs before it; 2 is linear) and `frame_ratio` the same for frames.
#include <benchmark/benchmark.h>

#include <DetourAlloc.h>
#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>
#include <LinearMath/btAlignedAllocator.h>
#include <btBulletDynamicsCommon.h>
#include <malloc.h>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareCrowd.hpp"
#include "enemy/MGR_Enemy.hpp"
#include "game/GameRegistry.hpp"
#include "platform/anim/AnimationSystem.hpp"
#include "platform/anim/ClipPlayer.hpp"
#include "platform/anim/ClipSystem.hpp"
#include "platform/anim/CutsceneSystem.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/content/Content.hpp"
#include "platform/debug/Overlay.hpp"
#include "platform/nav/NavAgent.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/nav/NavSurface.hpp"
#include "platform/physics/CrowdBroadphase.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "player/MGR_Character.hpp"

namespace {

using namespace vezu;
using Steady = std::chrono::steady_clock;

constexpr int kArenaScene = 4;
constexpr int kWarmUpFrames = 120;  // past the first searches, into the chase
constexpr int kFrames = 600;        // ten seconds of play, the same frames for both
constexpr double kFps = 60.0;
constexpr float kFixedStep = 0.02f;

double seconds(Steady::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The arena's floor and obstacles: a 100 x 100 m floor and a jittered 8 x 8 grid of boxes, some
// turned, from a fixed seed.
struct Block {
    glm::vec3 position;
    glm::vec3 size;
    float yaw_degrees;
};

std::vector<Block> blocks() {
    std::vector<Block> out;
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const glm::vec3 size{2.0f + 3.0f * next(), 1.0f + 3.0f * next(), 2.0f + 3.0f * next()};
            const glm::vec3 at{-43.75f + 12.5f * static_cast<float>(i) + 4.0f * (next() - 0.5f),
                               size.y * 0.5f,
                               -43.75f + 12.5f * static_cast<float>(j) + 4.0f * (next() - 0.5f)};
            out.push_back({at, size, 90.0f * next()});
        }
    return out;
}

constexpr glm::vec3 kFloorAt{0.0f, -0.5f, 0.0f};
constexpr glm::vec3 kFloorSize{100.0f, 1.0f, 100.0f};

glm::vec3 heroine_at(double t) {
    const double a = t * 3.0 / 30.0;
    return {static_cast<float>(30.0 * std::cos(a)), 0.0f, static_cast<float>(30.0 * std::sin(a))};
}

// Enemy starting places: a grid over the level, each snapped onto the mesh.
std::vector<glm::vec3> starts(NavMesh& nav, int count) {
    std::vector<glm::vec3> out;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (int k = 0; static_cast<int>(out.size()) < count && k < count * 10; ++k) {
        const float x =
            -46.0f + 92.0f * static_cast<float>(k % side) / static_cast<float>(side - 1 + (side == 1));
        const float z = -46.0f + 92.0f * static_cast<float>((k / side) % side) /
                                     static_cast<float>(side - 1 + (side == 1));
        glm::vec3 p;
        if (nav.sample_position({x + 0.1f * static_cast<float>(k / (side * side)), 0, z}, 3.0f, -1, p))
            out.push_back(p);
    }
    return out;
}

// Bare frame times by enemy count, for BM_EnemyFrame's overhead figure.
std::map<long long, double>& bare_program_us() {
    static std::map<long long, double> m;
    return m;
}

// ---- ours -----------------------------------------------------------------------------------

// Notes the time whenever its frame call runs: one made before the enemies and one after them
// bracket the enemies' frame calls.
class Stopwatch : public Behaviour {
    VEZU_COMPONENT(Stopwatch)
public:
    Steady::time_point at{};

protected:
    void on_frame() override { at = Steady::now(); }
};

// The same around the physics step: one system just before Physics, one just after.
struct PhysicsLap : System {
    Steady::time_point at{};
    PhysicsLap* from = nullptr;
    double sum = 0.0;
    std::function<void()> first;
    void on_physics_step() override {
        if (first) first();
        at = Steady::now();
        if (from != nullptr) sum += seconds(at - from->at);
    }
};

// The shipped content in a world with the game's classes, started on the endless arena.
struct Arena {
    World world;
    ContentLibrary& content;
    NavMesh* nav = nullptr;
    SceneObject* heroine = nullptr;

    static WorldConfig config() {
        WorldConfig c;
        c.fps = kFps;
        c.echo_log = false;
        return c;
    }

    // Room in the crowd for `enemies` more agents than the shipped scenes hold, so that every one
    // of them walks: past the crowd's size an agent stands and asks for a slot every frame.
    explicit Arena(int enemies)
        : world(config()), content(world.emplace_service<ContentLibrary>(world, default_content_root())) {
        register_game(world, content.registry());
        content.load();
        if (!world.start_scene(kArenaScene)) throw std::runtime_error("scene 4 did not start");
        world.step();
        SceneObject* arena = world.find("Level/Arena");
        auto& floor = world.spawn_object("Floor", arena);
        floor.place().set_position(kFloorAt);
        floor.add<NavSurface>().size = kFloorSize;
        floor.add<TriggerVolume>().size = kFloorSize;
        int k = 0;
        for (const Block& b : blocks()) {
            auto& o = world.spawn_object("Block" + std::to_string(k++), arena);
            o.place().set_position(b.position);
            o.place().set_euler_angles({0, b.yaw_degrees, 0});
            auto& s = o.add<NavSurface>();
            s.size = b.size;
            s.walkable = false;
            o.add<TriggerVolume>().size = b.size;
        }
        nav = world.service<NavMesh>();
        if (nav == nullptr) throw std::runtime_error("no nav mesh for the arena");
        nav->crowd().reserve(nav->crowd().capacity() + enemies, 0.0f);
        if (!nav->build()) throw std::runtime_error("no nav mesh for the arena");
        // The director made her at the spawn point as the wave fight began.
        heroine = world.find_with_tag("Player");
        if (heroine == nullptr) throw std::runtime_error("no heroine in the arena");
        // Struck, she staggers but loses no health, so that no death reloads the level mid-run.
        if (auto* fighter = heroine->get<MGR_Character>()) fighter->bool_takedamage = false;
    }
};

// ---- bare -----------------------------------------------------------------------------------

// The enemy brawler's volumes: the body capsule (kinematic, solid), the health core and the fist,
// as content/templates/enemy_brawler.json has them (BM_EnemyFrame checks them against it).
constexpr float kBodyRadius = 0.45f, kBodyHeight = 1.9f, kBodyCentreY = 0.95f;
constexpr float kCoreRadius = 0.35f;
constexpr glm::vec3 kCoreAt{0.0f, 1.1f, 0.0f};
// The fist hangs on the body's Reach, parked behind and above it between blows: the bare world
// keeps it there (a blow's swing is a few frames of the clip).
constexpr float kFistRadius = 0.45f;
constexpr glm::vec3 kReachAt{0.0f, 1.5f, -1.8f};
constexpr glm::vec3 kFistOnReach{0.0f, 1.2f, 1.5f};
constexpr glm::vec3 kFistAt = kReachAt + kFistOnReach;

// Throws when the brawler's volumes are not those the bare world is made of.
void check_bare_volumes(const SceneObject& body) {
    auto sphere = [&body](const char* name, float radius, const glm::vec3& at) {
        const SceneObject* o = body.find_child(name);
        if (o == nullptr && body.find_child("Reach") != nullptr)
            o = body.find_child("Reach")->find_child(name);
        const TriggerVolume* v = o != nullptr ? o->get<TriggerVolume>() : nullptr;
        if (v == nullptr || v->radius != radius || o->place().local_position() != at)
            throw std::runtime_error(std::string("the bare world's ") + name + " is not the brawler's");
    };
    sphere("HealthCore", kCoreRadius, kCoreAt);
    sphere("Fist", kFistRadius, kFistOnReach);
    const SceneObject* reach = body.find_child("Reach");
    if (reach == nullptr || reach->place().local_position() != kReachAt)
        throw std::runtime_error("the bare world's Reach is not the brawler's");
    const TriggerVolume* v = body.get<TriggerVolume>();
    if (v == nullptr || v->radius != kBodyRadius || v->height != kBodyHeight || v->center.y != kBodyCentreY)
        throw std::runtime_error("the bare world's body is not the brawler's");
}

// Bullet's own group filter (each volume's group is its layer, its mask the layers it touches),
// no pair within one enemy, and none between two volumes that neither move nor trigger.
struct SameEnemyFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if ((p0->m_collisionFilterGroup & p1->m_collisionFilterMask) == 0 ||
            (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) == 0)
            return false;
        const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        if (a->getUserIndex() >= 0 && a->getUserIndex() == b->getUserIndex()) return false;
        return !a->hasContactResponse() || !b->hasContactResponse() || !a->isStaticOrKinematicObject() ||
               !b->isStaticOrKinematicObject();
    }
};

// The game's layers as Bullet groups and masks, and the groups Physics keeps in the crowd tree.
struct BareLayers {
    int world_group = 1, world_mask = -1;
    int enemy_group = 1, enemy_mask = -1;
    int trigger_group = 1, trigger_mask = -1;
    int crowd_groups = 0;

    static BareLayers from(const Physics& physics) {
        auto row = [&physics](int layer) {
            std::uint32_t m = 0;
            for (int b = 0; b < Physics::kMaxLayers; ++b)
                if (physics.layers_touch(layer, b)) m |= 1u << b;
            return static_cast<int>(m);
        };
        auto group_and_mask = [&](const char* name, int& group, int& mask) {
            const int layer = std::max(0, physics.layer_index(name));
            group = static_cast<int>(1u << layer);
            mask = row(layer);
        };
        BareLayers l;
        group_and_mask("Default", l.world_group, l.world_mask);
        group_and_mask("Enemy", l.enemy_group, l.enemy_mask);
        group_and_mask("EnemyTrigger", l.trigger_group, l.trigger_mask);
        l.crowd_groups = static_cast<int>(physics.crowd_groups());
        return l;
    }
};

struct BareBullet {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    CrowdBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    SameEnemyFilter filter;
    BareLayers layers;
    btCapsuleShape body_shape{kBodyRadius, kBodyHeight - 2.0f * kBodyRadius};
    btSphereShape core_shape{kCoreRadius};
    btSphereShape fist_shape{kFistRadius};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btCollisionObject>> cores, fists;
    long long overlaps = 0;

    void add_static_box(const glm::vec3& at, const glm::vec3& size, float yaw_degrees) {
        const btVector3 half(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
        auto box = std::make_unique<btBoxShape>(half);
        box->setMargin(std::min(box->getMargin(), 0.25f * std::min({half.x(), half.y(), half.z()})));
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(box.get());
        o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        o->setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), glm::radians(yaw_degrees)),
                                         btVector3(at.x, at.y, at.z)));
        world.addCollisionObject(o.get(), layers.world_group, layers.world_mask);
        shapes.push_back(std::move(box));
        statics.push_back(std::move(o));
    }

    std::unique_ptr<btCollisionObject> trigger(btCollisionShape* shape, int enemy) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT |
                             btCollisionObject::CF_NO_CONTACT_RESPONSE);
        o->setActivationState(DISABLE_DEACTIVATION);
        o->setUserIndex(enemy);
        world.addCollisionObject(o.get(), layers.trigger_group, layers.trigger_mask);
        return o;
    }

    BareBullet(const std::vector<glm::vec3>& at, const BareLayers& l) : layers(l) {
        // As Physics sets it: overlaps found once per step, tree against tree, and the enemies'
        // layers in their own tree, met only by the level's volumes.
        broadphase.main().m_deferedcollide = true;
        broadphase.set_crowd_groups(layers.crowd_groups);
        world.setGravity(btVector3(0, Physics::kGravity, 0));
        world.getPairCache()->setOverlapFilterCallback(&filter);
        add_static_box(kFloorAt, kFloorSize, 0.0f);
        for (const Block& b : blocks())
            add_static_box(b.position, b.size, b.yaw_degrees);
        for (int i = 0; i < static_cast<int>(at.size()); ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &body_shape);
            auto b = std::make_unique<btRigidBody>(info);
            b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            b->setActivationState(DISABLE_DEACTIVATION);
            b->setUserIndex(i);
            world.addRigidBody(b.get(), layers.enemy_group, layers.enemy_mask);
            bodies.push_back(std::move(b));
            cores.push_back(trigger(&core_shape, i));
            fists.push_back(trigger(&fist_shape, i));
            place(i, at[static_cast<std::size_t>(i)], glm::quat(1, 0, 0, 0));
        }
    }
    ~BareBullet() {
        for (auto* list : {&statics, &cores, &fists})
            for (auto& o : *list)
                world.removeCollisionObject(o.get());
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
    }

    void place(int i, const glm::vec3& p, const glm::quat& q) {
        const btQuaternion turn(q.x, q.y, q.z, q.w);
        const btVector3 at(p.x, p.y, p.z);
        const auto k = static_cast<std::size_t>(i);
        bodies[k]->setWorldTransform(btTransform(turn, at + btVector3(0, kBodyCentreY, 0)));
        cores[k]->setWorldTransform(btTransform(turn, at + btVector3(kCoreAt.x, kCoreAt.y, kCoreAt.z)));
        fists[k]->setWorldTransform(
            btTransform(turn, at + quatRotate(turn, btVector3(kFistAt.x, kFistAt.y, kFistAt.z))));
    }

    void step() {
        world.stepSimulation(kFixedStep, 0, kFixedStep);
        // The overlapping pairs, as a game would read its triggers.
        const int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            for (int c = 0; c < m->getNumContacts(); ++c)
                if (m->getContactPoint(c).getDistance() < 0.0f) {
                    ++overlaps;
                    break;
                }
        }
    }
};

void BM_EnemyFrameBare(benchmark::State& state) {
    Arena a(0);  // for the same nav mesh and the same starting places
    NavMesh& nav = *a.nav;
    const std::vector<glm::vec3> at = starts(nav, static_cast<int>(state.range(0)));
    // NavAgent's defaults, at the brawler's speed.
    dtCrowd* crowd = bench::make_bare_crowd(nav.detour_mesh(), at, 5.0f);
    BareBullet bullet(at, BareLayers::from(*a.world.service<Physics>()));

    std::vector<glm::vec3> asked(at.size(), glm::vec3(1e9f));
    const double dt = 1.0 / kFps;
    long long frames = 0, fixed_steps = 0;
    const float ext[3] = {1, 2, 1};
    dtQueryFilter filter;
    double crowd_s = 0.0, bullet_s = 0.0;
    auto frame = [&] {
        const double t = static_cast<double>(frames) * dt;
        // Fixed steps first, as the frame runs them: the bodies go where the agents stand.
        const auto p0 = Steady::now();
        while (static_cast<double>(fixed_steps + 1) * kFixedStep <= t + 1e-9) {
            for (int i = 0; i < crowd->getAgentCount(); ++i) {
                const dtCrowdAgent* ag = crowd->getAgent(i);
                bullet.place(i, {ag->npos[0], ag->npos[1], ag->npos[2]},
                             glm::angleAxis(std::atan2(ag->vel[0], ag->vel[2]), glm::vec3(0, 1, 0)));
            }
            bullet.step();
            ++fixed_steps;
        }
        const auto p1 = Steady::now();
        const glm::vec3 target = heroine_at(t);
        dtPolyRef ref = 0;
        float nearest[3];
        const float c[3] = {target.x, target.y, target.z};
        nav.query()->findNearestPoly(c, ext, &filter, &ref, nearest);
        for (int i = 0; i < static_cast<int>(at.size()); ++i) {
            const glm::vec3 d = asked[static_cast<std::size_t>(i)] - target;
            if (ref != 0 && d.x * d.x + d.z * d.z > 0.25f) {
                crowd->requestMoveTarget(i, ref, nearest);
                asked[static_cast<std::size_t>(i)] = target;
            }
        }
        crowd->update(static_cast<float>(dt), nullptr);
        ++frames;
        bullet_s += seconds(p1 - p0);
        crowd_s += seconds(Steady::now() - p1);
    };
    for (int f = 0; f < kWarmUpFrames; ++f)
        frame();
    crowd_s = bullet_s = 0.0;
    const long long overlaps0 = bullet.overlaps, steps0 = fixed_steps;
    double bare = 0.0;
    for (auto _ : state) {
        const auto t0 = Steady::now();
        frame();
        bare += seconds(Steady::now() - t0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["enemies"] = static_cast<double>(at.size());
    state.counters["bare_us"] = bare * 1e6 / n;
    state.counters["crowd_us"] = crowd_s * 1e6 / n;
    state.counters["bullet_us"] = bullet_s * 1e6 / n;
    state.counters["overlaps_per_step"] =
        fixed_steps > steps0
            ? static_cast<double>(bullet.overlaps - overlaps0) / static_cast<double>(fixed_steps - steps0)
            : 0.0;
    bare_program_us()[state.range(0)] = bare * 1e6 / n;
    dtFreeCrowd(crowd);
}

// The wave fight's own spawning stays out of it, so that the count is ours, and what it spawned
// at once goes. Every enemy has seen her.
void stop_the_waves(World& world) {
    if (SceneObject* level = world.find("Level"))
        for (const auto& c : level->components())
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
                b->cancel_repeats();
                b->stop_all_sequences();
            }
    for (SceneObject* body : world.find_all_with_tag("Enemy"))
        world.destroy_now(body->parent() != nullptr ? *body->parent() : *body);
    MGR_Enemy::bool_targetseen = true;
}

// `count` brawlers from the shipped template on the grid of starts, pursuing from their first frame.
std::vector<MGR_Enemy*> spawn_brawlers(Arena& a, int count) {
    TemplateRef brawler = a.content.find_template("enemy_brawler");
    if (!brawler) throw std::runtime_error("no enemy_brawler template");
    std::vector<MGR_Enemy*> enemies;
    for (const glm::vec3& p : starts(*a.nav, count)) {
        SceneObject* root = a.world.instantiate(*brawler, p, glm::quat(1, 0, 0, 0));
        MGR_Enemy* e = root != nullptr ? root->get_in_children<MGR_Enemy>(true) : nullptr;
        if (e == nullptr) throw std::runtime_error("enemy_brawler made no MGR_Enemy");
        if (enemies.empty()) check_bare_volumes(e->object());
        // As the director spawns them.
        e->state_initial = MGR_Enemy::state::Pursue;
        enemies.push_back(e);
    }
    return enemies;
}

void BM_EnemyFrame(benchmark::State& state) {
    Arena a(static_cast<int>(state.range(0)));
    World& world = a.world;
    stop_the_waves(world);
    Stopwatch& before = world.spawn_object("StopwatchBefore").add<Stopwatch>();
    std::vector<MGR_Enemy*> enemies = spawn_brawlers(a, static_cast<int>(state.range(0)));
    Stopwatch& after = world.spawn_object("StopwatchAfter").add<Stopwatch>();

    auto* physics = world.service<Physics>();
    PhysicsLap lap_before, lap_after;
    lap_after.from = &lap_before;
    // Where every body stands at each measured physics step, for the bare replay below.
    struct Pose {
        glm::vec3 position;
        glm::quat rotation;
    };
    std::vector<std::vector<Pose>> poses;
    bool recording = false;
    double recording_s = 0.0;
    lap_before.first = [&] {
        if (!recording) return;
        const auto t0 = Steady::now();
        auto& step = poses.emplace_back();
        step.reserve(enemies.size());
        for (const MGR_Enemy* e : enemies)
            step.push_back({e->object().place().position(), e->object().place().rotation()});
        recording_s += seconds(Steady::now() - t0);
    };
    world.remove_system(*physics);
    world.add_system(lap_before);
    world.add_system(*physics);
    world.add_system(lap_after);

    double enemies_s = 0.0;
    auto frame = [&] {
        a.heroine->place().set_position(heroine_at(world.clock().time()));
        world.step();
        enemies_s += seconds(after.at - before.at);
    };
    for (int f = 0; f < kWarmUpFrames; ++f)
        frame();
    enemies_s = 0.0;
    lap_after.sum = 0.0;
    const double crowd0 = a.nav->crowd().update_seconds();
    const double bullet0 = physics->bullet_seconds();
    const double detour0 = a.nav->crowd().detour_seconds();
    double ours = 0.0;
    recording = true;
    for (auto _ : state) {
        const auto t0 = Steady::now();
        frame();
        ours += seconds(Steady::now() - t0);
    }
    recording = false;
    ours -= recording_s;
    world.remove_system(lap_before);
    world.remove_system(lap_after);

    // The same bodies in Bullet alone, moved through the same poses step by step.
    double bullet_s = 0.0;
    long long overlaps = 0;
    {
        std::vector<glm::vec3> at;
        for (const MGR_Enemy* e : enemies)
            at.push_back(e->object().place().position());
        BareBullet bare(at, BareLayers::from(*physics));
        for (const auto& step : poses) {
            const auto t0 = Steady::now();
            for (std::size_t i = 0; i < step.size(); ++i)
                bare.place(static_cast<int>(i), step[i].position, step[i].rotation);
            bare.step();
            bullet_s += seconds(Steady::now() - t0);
        }
        overlaps = bare.overlaps;
    }

    const double n = static_cast<double>(state.iterations());
    const double ours_us = ours * 1e6 / n;
    int pursuing = 0, walking = 0;
    for (MGR_Enemy* e : enemies) {
        pursuing += e->stateIs == MGR_Enemy::state::Pursue ? 1 : 0;
        const NavAgent* agent = e->object().root().get_in_children<NavAgent>(true);
        walking += agent != nullptr && agent->is_on_nav_mesh() ? 1 : 0;
    }
    state.counters["enemies"] = static_cast<double>(enemies.size());
    state.counters["pursuing_pct"] = 100.0 * pursuing / static_cast<double>(enemies.size());
    state.counters["on_mesh_pct"] = 100.0 * walking / static_cast<double>(enemies.size());
    state.counters["ours_us"] = ours_us;
    state.counters["enemies_us"] = enemies_s * 1e6 / n;
    state.counters["crowd_us"] = (a.nav->crowd().update_seconds() - crowd0) * 1e6 / n;
    state.counters["physics_us"] = lap_after.sum * 1e6 / n;
    state.counters["bullet_us"] = (physics->bullet_seconds() - bullet0) * 1e6 / n;
    state.counters["touching_pairs"] = static_cast<double>(physics->touching_pair_count());
    // Bare: dtCrowd::update on these agents (timed inside our frames) and Bullet on these poses.
    const double detour_us = (a.nav->crowd().detour_seconds() - detour0) * 1e6 / n;
    const double bullet_us = bullet_s * 1e6 / n;
    const double bare_us = detour_us + bullet_us;
    state.counters["detour_us"] = detour_us;
    state.counters["bare_bullet_us"] = bullet_us;
    state.counters["bare_overlaps_per_step"] =
        poses.empty() ? 0.0 : static_cast<double>(overlaps) / static_cast<double>(poses.size());
    state.counters["bare_us"] = bare_us;
    state.counters["overhead_pct"] = bare_us > 0.0 ? (ours_us - bare_us) / bare_us * 100.0 : 0.0;
    state.counters["ratio"] = bare_us > 0.0 ? ours_us / bare_us : 0.0;
    state.counters["ms_per_frame"] = ours_us / 1000.0;
    if (auto it = bare_program_us().find(state.range(0)); it != bare_program_us().end())
        state.counters["bare_program_us"] = it->second;
}

// The bare runs first, so that the frame benchmark can set its overhead against it.
BENCHMARK(BM_EnemyFrameBare)
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnemyFrame)->Arg(50)->Arg(200)->Arg(1000)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// ---- the characters' rigs -------------------------------------------------------------------

// The bytes Bullet's and Detour's own allocations hold, through their allocation hooks, so that
// the heap's growth can be split into theirs and ours. Blocks are counted by their usable size.
long long bullet_heap = 0, detour_heap = 0;

void* bullet_alloc(std::size_t size) {
    void* p = std::malloc(size);
    if (p != nullptr) bullet_heap += static_cast<long long>(malloc_usable_size(p));
    return p;
}
void bullet_free(void* p) {
    if (p != nullptr) bullet_heap -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void* detour_alloc(std::size_t size, dtAllocHint) {
    void* p = std::malloc(size);
    if (p != nullptr) detour_heap += static_cast<long long>(malloc_usable_size(p));
    return p;
}
void detour_free(void* p) {
    if (p != nullptr) detour_heap -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

// Once, before the first world: both hooks still call malloc and free, so a block made before
// them and freed after is freed as it should be (it only takes its size off the count).
void count_library_heaps() {
    static const bool once = [] {
        btAlignedAllocSetCustom(bullet_alloc, bullet_free);
        dtAllocSetCustom(detour_alloc, detour_free);
        return true;
    }();
    (void)once;
}

struct Heap {
    long long all = 0, bullet = 0, detour = 0;
    static Heap now() {
        const struct mallinfo2 m = mallinfo2();
        return {static_cast<long long>(m.uordblks + m.hblkhd), bullet_heap, detour_heap};
    }
    // What the heap grew by beyond the libraries' own share.
    long long ours_since(const Heap& from) const {
        return (all - from.all) - (bullet - from.bullet) - (detour - from.detour);
    }
    long long libraries_since(const Heap& from) const {
        return (bullet - from.bullet) + (detour - from.detour);
    }
};

// Notes the time at its place in the animation stage: laps before and after the controllers and
// after the clip players bracket each of them.
struct AnimateLap : System {
    Steady::time_point at{};
    void on_animate() override { at = Steady::now(); }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 != 0 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// The animation and frame medians of each count's runs, for the 2,000 run's growth figures.
std::map<long long, std::vector<double>>& anim_ms_by_count() {
    static std::map<long long, std::vector<double>> m;
    return m;
}
std::map<long long, std::vector<double>>& frame_ms_by_count() {
    static std::map<long long, std::vector<double>> m;
    return m;
}

template <class T>
T& system_of(World& world) {
    T* s = world.service<T>();
    if (s == nullptr) throw std::runtime_error("the world has no animation-stage system it should have");
    return *s;
}

void BM_EnemyRig(benchmark::State& state) {
    count_library_heaps();
    const int count = static_cast<int>(state.range(0));
    Arena a(count);
    World& world = a.world;
    stop_the_waves(world);
    auto frame = [&] {
        a.heroine->place().set_position(heroine_at(world.clock().time()));
        world.step();
    };
    frame();  // the waves' enemies freed

    // What spawning them and their first frame (start calls: bodies, agents, first clips) leave
    // on the heap.
    std::size_t components0 = 0;
    world.for_each_object([&](const SceneObject& o) { components0 += o.components().size(); });
    const std::size_t objects0 = world.object_count();
    const Heap heap0 = Heap::now();
    std::vector<MGR_Enemy*> enemies = spawn_brawlers(a, count);
    frame();
    const Heap heap1 = Heap::now();
    const std::size_t objects1 = world.object_count();
    std::size_t components1 = 0;
    world.for_each_object([&](const SceneObject& o) { components1 += o.components().size(); });
    const double n_enemies = static_cast<double>(enemies.size());

    // Laps around the controllers and the clip players, the rest of the stage in its own order
    // after them (the crowd stays first).
    auto& controllers = system_of<AnimationSystem>(world);
    auto& clips = system_of<ClipSystem>(world);
    System* rest[] = {&system_of<CutsceneSystem>(world), &system_of<CameraViews>(world),
                      &system_of<CanvasSystem>(world), &system_of<Overlay>(world)};
    AnimateLap lap0, lap1, lap2;
    world.remove_system(controllers);
    world.remove_system(clips);
    for (System* s : rest)
        world.remove_system(*s);
    for (System* s : std::initializer_list<System*>{&lap0, &controllers, &lap1, &clips, &lap2})
        world.add_system(*s);
    for (System* s : rest)
        world.add_system(*s);

    for (int f = 0; f < kWarmUpFrames; ++f)
        frame();
    std::vector<double> controllers_ms, clips_ms, frame_ms;
    for (auto _ : state) {
        const auto t0 = Steady::now();
        frame();
        frame_ms.push_back(seconds(Steady::now() - t0) * 1e3);
        controllers_ms.push_back(seconds(lap1.at - lap0.at) * 1e3);
        clips_ms.push_back(seconds(lap2.at - lap1.at) * 1e3);
    }
    std::vector<double> anim_ms(frame_ms.size());
    for (std::size_t i = 0; i < anim_ms.size(); ++i)
        anim_ms[i] = controllers_ms[i] + clips_ms[i];
    int pursuing = 0;
    for (MGR_Enemy* e : enemies)
        pursuing += e->stateIs == MGR_Enemy::state::Pursue ? 1 : 0;
    const std::size_t clips_playing = clips.playing_count();
    for (System* s : std::initializer_list<System*>{&lap0, &lap1, &lap2})
        world.remove_system(*s);

    // The rigs' own share: the heap each Rig subtree gives back, its player stopped first so that
    // nothing writes to joints that are gone.
    const Heap heap2 = Heap::now();
    for (MGR_Enemy* e : enemies) {
        if (auto* player = e->object().get<ClipPlayer>()) player->stop();
        if (SceneObject* rig = e->object().find_child("Rig")) world.destroy_now(*rig);
    }
    frame();
    const Heap heap3 = Heap::now();
    // And the health bar's, the other big subtree a brawler carries.
    for (MGR_Enemy* e : enemies)
        if (SceneObject* bar = e->object().find_child("HealthBar")) world.destroy_now(*bar);
    frame();
    const Heap heap4 = Heap::now();

    state.counters["enemies"] = n_enemies;
    state.counters["pursuing_pct"] = 100.0 * pursuing / n_enemies;
    state.counters["clips_playing"] = static_cast<double>(clips_playing);
    state.counters["objects_per_enemy"] = static_cast<double>(objects1 - objects0) / n_enemies;
    state.counters["bytes_per_enemy"] = static_cast<double>(heap1.ours_since(heap0)) / n_enemies;
    state.counters["library_bytes_per_enemy"] = static_cast<double>(heap1.libraries_since(heap0)) / n_enemies;
    state.counters["rig_bytes_per_enemy"] = static_cast<double>(heap2.ours_since(heap3)) / n_enemies;
    state.counters["bar_bytes_per_enemy"] = static_cast<double>(heap3.ours_since(heap4)) / n_enemies;
    state.counters["components_per_enemy"] = static_cast<double>(components1 - components0) / n_enemies;
    state.counters["controllers_ms"] = median(controllers_ms);
    state.counters["clips_ms"] = median(clips_ms);
    state.counters["anim_ms"] = median(anim_ms);
    state.counters["frame_ms"] = median(frame_ms);
    anim_ms_by_count()[count].push_back(median(anim_ms));
    frame_ms_by_count()[count].push_back(median(frame_ms));
    if (count == 2000 && anim_ms_by_count().contains(1000)) {
        // 2.0 is a cost that grows as the count does.
        state.counters["per_enemy_ratio"] = median(anim_ms) / median(anim_ms_by_count()[1000]);
        state.counters["frame_ratio"] = median(frame_ms) / median(frame_ms_by_count()[1000]);
    }
}

BENCHMARK(BM_EnemyRig)->Arg(1000)->Arg(2000)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
