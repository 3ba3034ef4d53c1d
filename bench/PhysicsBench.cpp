// One physics step of a busy arena: 100 dynamic bodies (boxes, spheres, capsules) on a floor, 50
// kinematic rams circling among them and 50 trigger zones they wander through, with a behaviour on
// every object hearing the enter and exit events. BM_PhysicsStep runs it through our Physics
// facility (syncing places, stepping, writing poses back, pairing and delivering events);
// BM_BareBulletStep runs the same Bullet world (same shapes, bodies, flags and damping) with the
// rams moved by hand and nothing else. The difference is our layer's cost: BM_PhysicsStep steps
// that bare world too, in the same iterations, and reports `ratio` = ours / bare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/World.hpp"

namespace {

using namespace vezu;
using Steady = std::chrono::steady_clock;

// Seconds per step in the bare world, and the time by which the rams' path advances per step.
constexpr float kStep = 0.02f;
constexpr int kDynamic = 100;
constexpr int kRams = 50;
constexpr int kZones = 50;
// Both worlds run the same fixed number of steps, so that they measure the same states.
constexpr int kWarmUp = 100;
// At 0.02 s a step this is 60 simulated seconds, after 2 seconds of warm-up.
constexpr int kIterations = 3000;

// One description that both worlds build from. A box reads only size, a sphere only radius, a
// capsule radius and height, where height includes the round ends.
struct Item {
    enum Kind { dynamic, ram, zone } kind;
    VolumeShape shape;
    glm::vec3 position;
    glm::vec3 size{1.0f};
    float radius = 0.5f;
    float height = 2.0f;
};

// Both worlds number the rams by the order in which they meet them here, so that order ties a ram
// to its path.
std::vector<Item> layout() {
    std::vector<Item> items;
    for (int i = 0; i < kDynamic; ++i) {
        // A grid of ten by ten, 2.5 apart: body 58 starts at (8, 0.8, 0.5).
        const glm::vec3 at{-12.0f + 2.5f * static_cast<float>(i % 10),
                           0.6f + 0.2f * static_cast<float>(i % 3),
                           -12.0f + 2.5f * static_cast<float>(i / 10)};
        // The cast relies on the enum's values 0 to 2 being the three shapes. The same remainder
        // sets the starting height above, so bodies of one shape start level.
        const VolumeShape shape = static_cast<VolumeShape>(i % 3);
        items.push_back(
            {Item::dynamic, shape, at, glm::vec3(1.0f), shape == VolumeShape::capsule ? 0.4f : 0.5f, 1.6f});
    }
    // The zero position is never used: both worlds place a ram with ram_at instead.
    for (int i = 0; i < kRams; ++i)
        items.push_back({Item::ram, VolumeShape::box, glm::vec3(0.0f), glm::vec3(0.8f), 0.5f, 2.0f});
    for (int i = 0; i < kZones; ++i) {
        // Five columns and ten rows: zone 12 is centred at (-1, 1, -7.4). The spacing of 5 by 2.8
        // exceeds the zone's 3 by 1.5, so zones do not overlap, and they span heights 0 to 2,
        // standing on the floor.
        const glm::vec3 at{-11.0f + 5.0f * static_cast<float>(i % 5), 1.0f,
                           -13.0f + 2.8f * static_cast<float>(i / 5)};
        items.push_back({Item::zone, VolumeShape::box, at, glm::vec3(3.0f, 2.0f, 1.5f), 0.5f, 2.0f});
    }
    return items;
}

double elapsed(Steady::time_point from) {
    return std::chrono::duration<double>(Steady::now() - from).count();
}

// Where ram k is at step n: circles of 3 units around points spread over the arena.
glm::vec3 ram_at(int k, long long n) {
    // The place depends on k and n alone, so two worlds given the same n agree without sharing
    // state. Ram 0 starts at (-7, 0.5, -10); a ram covers about 2.4 units a second and comes round
    // after some 393 steps.
    const float t = static_cast<float>(n) * kStep;
    const float phase = 0.7f * static_cast<float>(k);
    const glm::vec3 centre{-10.0f + 4.0f * static_cast<float>(k % 6), 0.5f,
                           -10.0f + 2.5f * static_cast<float>(k / 6)};
    return centre + 3.0f * glm::vec3(std::cos(0.8f * t + phase), 0.0f, std::sin(0.8f * t + phase));
}

// Enters and exits go into one count, so a body that passes through a zone adds two to the zone's
// ear and two to its own.
class Ear : public Behaviour {
    VEZU_COMPONENT(Ear)
public:
    long long heard = 0;
    void on_trigger_enter(TriggerVolume&) override { ++heard; }
    void on_trigger_exit(TriggerVolume&) override { ++heard; }
};

// The same world in Bullet alone.
struct BareWorld {
    // Declaration order matters: the world uses the four parts above it and must be destroyed
    // before them, and the objects, declared after the shapes they point to, go before those.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    // Borrowed from objects; the index is the k of ram_at.
    std::vector<btRigidBody*> rams;

    // Bullet multiplies velocity by (1 - damping) to the power of the step time. This picks the
    // damping that makes that factor 1 - drag * kStep: drag 0.05 gives about 0.0488, and a step
    // then keeps 0.999 of the spin.
    static float damping(float drag) { return 1.0f - std::pow(1.0f - drag * kStep, 1.0f / kStep); }

    btCollisionShape* shape_of(const Item& it) {
        std::unique_ptr<btCollisionShape> s;
        switch (it.shape) {
            case VolumeShape::box: {
                const btVector3 half(it.size.x * 0.5f, it.size.y * 0.5f, it.size.z * 0.5f);
                auto box = std::make_unique<btBoxShape>(half);
                // Caps the collision margin at a quarter of the smallest half extent, for thin
                // boxes. The smallest here is 0.4, giving a cap of 0.1, above Bullet's default of
                // 0.04.
                box->setMargin(std::min(box->getMargin(), 0.25f * std::min({half.x(), half.y(), half.z()})));
                s = std::move(box);
                break;
            }
            case VolumeShape::sphere:
                s = std::make_unique<btSphereShape>(it.radius);
                break;
            case VolumeShape::capsule:
                // Bullet's capsule height leaves out the round ends: 1.6 with radius 0.4 becomes
                // 0.8. A height below the diameter is held at zero, which leaves a sphere.
                s = std::make_unique<btCapsuleShape>(it.radius, std::max(0.0f, it.height - 2.0f * it.radius));
                break;
        }
        // The vector owns the shape by pointer, so the address returned stays good when the vector
        // grows.
        shapes.push_back(std::move(s));
        return shapes.back().get();
    }

    BareWorld() {
        world.setGravity(btVector3(0, Physics::kGravity, 0));
        // The kind only fills the field, as shape_of does not read it. The top face lies at height
        // 0.
        Item floor{Item::zone, VolumeShape::box, {0, -0.5f, 0}, {60, 1, 60}};
        auto f = std::make_unique<btCollisionObject>();
        f->setCollisionShape(shape_of(floor));
        f->setCollisionFlags(f->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        f->setActivationState(DISABLE_DEACTIVATION);
        f->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        // The default filter puts the floor in Bullet's static group, which does not pair with
        // itself. The rams land in that group too, so they make no pair with the floor.
        world.addCollisionObject(f.get());
        objects.push_back(std::move(f));
        for (const Item& it : layout()) {
            btCollisionShape* shape = shape_of(it);
            if (it.kind == Item::zone) {
                auto z = std::make_unique<btCollisionObject>();
                z->setCollisionShape(shape);
                z->setCollisionFlags(z->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT |
                                     btCollisionObject::CF_NO_CONTACT_RESPONSE);
                z->setActivationState(DISABLE_DEACTIVATION);
                z->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                                 btVector3(it.position.x, it.position.y, it.position.z)));
                // A trigger meets everything, rams and floor included, as ours do.
                world.addCollisionObject(z.get(), btBroadphaseProxy::DefaultFilter,
                                         btBroadphaseProxy::AllFilter);
                objects.push_back(std::move(z));
                continue;
            }
            const bool ram = it.kind == Item::ram;
            // Zero mass is how Bullet marks a body that forces cannot move; its inertia must then
            // stay zero as well.
            const float mass = ram ? 0.0f : 1.0f;
            btVector3 inertia(0, 0, 0);
            if (!ram) shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_linearDamping = 0.0f;
            info.m_angularDamping = damping(0.05f);
            auto b = std::make_unique<btRigidBody>(info);
            const glm::vec3 at = ram ? ram_at(static_cast<int>(rams.size()), 0) : it.position;
            const btTransform t(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z));
            b->setWorldTransform(t);
            // Bullet derives a kinematic body's velocity from the change between this transform
            // and the current one. Left at the origin, it would give the rams a huge speed in the
            // first step.
            b->setInterpolationWorldTransform(t);
            if (ram) b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // Set before addRigidBody, which otherwise overwrites the body's gravity with the
            // world's.
            b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            b->setGravity(ram ? btVector3(0, 0, 0) : btVector3(0, Physics::kGravity, 0));
            // Nothing falls asleep, so resting bodies keep costing their full share of a step.
            b->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(b.get());
            if (ram) rams.push_back(b.get());
            objects.push_back(std::move(b));
        }
    }
    // Step n: the rams moved by hand to where ours are, then one Bullet step.
    void step(long long n) {
        for (std::size_t k = 0; k < rams.size(); ++k) {
            const glm::vec3 at = ram_at(static_cast<int>(k), n);
            rams[k]->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
        }
        // Zero substeps makes Bullet advance by exactly the time given, with no accumulator to
        // skip or double a step.
        world.stepSimulation(kStep, 0, kStep);
    }
    // The body runs before members are destroyed, so the objects leave the world while both still
    // exist.
    ~BareWorld() {
        for (auto& o : objects)
            world.removeCollisionObject(o.get());
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    WorldConfig config;
    config.echo_log = false;
    World world(config);
    Physics& physics = world.emplace_service<Physics>(world);
    {
        SceneObject& floor = world.spawn_object("Floor");
        floor.place().set_position({0, -0.5f, 0});
        floor.add<TriggerVolume>().size = {60, 1, 60};
    }
    std::vector<SceneObject*> rams;
    std::vector<Ear*> ears;
    for (const Item& it : layout()) {
        SceneObject& o = world.spawn_object("Thing");
        // The ram is appended further down, so the list's size is still this ram's own index.
        o.place().set_position(it.kind == Item::ram ? ram_at(static_cast<int>(rams.size()), 0) : it.position);
        auto& v = o.add<TriggerVolume>();
        v.shape = it.shape;
        v.size = it.size;
        v.radius = it.radius;
        v.height = it.height;
        v.is_trigger = it.kind == Item::zone;
        // Zones get a volume but no body; the rams' bodies are kinematic, so they follow the
        // places set in step().
        if (it.kind != Item::zone) o.add<PhysicsBody>().is_kinematic = it.kind == Item::ram;
        if (it.kind == Item::ram) rams.push_back(&o);
        ears.push_back(&o.add<Ear>());
    }
    long long n = 0;
    // The counter rises first: the objects were spawned at step 0, so the first call moves the
    // rams to step 1.
    auto step = [&] {
        ++n;
        for (std::size_t k = 0; k < rams.size(); ++k)
            rams[k]->place().set_position(ram_at(static_cast<int>(k), n));
        physics.on_physics_step();
    };
    for (int i = 0; i < kWarmUp; ++i)
        step();
    // The bare world steps through the same iterations, so that the ratio comes from one run.
    BareWorld bare;
    // Passes 1 to 100, the numbers step() has used, so both worlds enter the timed loop at step
    // 101.
    for (int i = 0; i < kWarmUp; ++i)
        bare.step(i + 1);
    // Events of the warm-up, taken off again below so that only the timed steps count.
    long long heard_before = 0;
    for (Ear* e : ears)
        heard_before += e->heard;
    double ours_s = 0.0;
    double bare_s = 0.0;
    long long bare_n = kWarmUp;
    for (auto _ : state) {
        const auto t0 = Steady::now();
        step();
        const double ours = elapsed(t0);
        const auto t1 = Steady::now();
        bare.step(++bare_n);
        bare_s += elapsed(t1);
        ours_s += ours;
        // Only our step is reported as the iteration's time; the bare step shows up in the
        // counters alone.
        state.SetIterationTime(ours);
    }
    long long heard = -heard_before;
    for (Ear* e : ears)
        heard += e->heard;
    state.counters["events_per_step"] = static_cast<double>(heard) / static_cast<double>(state.iterations());
    state.counters["touching_pairs"] = static_cast<double>(physics.touching_pair_count());
    state.counters["bare_us"] = bare_s * 1e6 / static_cast<double>(state.iterations());
    // A ratio of 1.25 means the layer adds a quarter to Bullet's own time.
    state.counters["ratio"] = bare_s > 0.0 ? ours_s / bare_s : 0.0;
}
// A repetition runs the whole function again with new worlds, so all five go through the same
// steps. Manual time is needed for SetIterationTime to count.
BENCHMARK(BM_PhysicsStep)
    ->Iterations(kIterations)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_BareBulletStep(benchmark::State& state) {
    BareWorld bare;
    long long n = 0;
    for (int i = 0; i < kWarmUp; ++i)
        bare.step(++n);
    for (auto _ : state)
        bare.step(++n);
    // Read once, after the last step: the contact pairs Bullet holds then, those with zones
    // included.
    state.counters["manifolds"] = static_cast<double>(bare.dispatcher.getNumManifolds());
}
BENCHMARK(BM_BareBulletStep)->Iterations(kIterations)->Repetitions(5)->Unit(benchmark::kMicrosecond);

}  // namespace
