#pragma once

// What Physics keeps behind its interface: the records of volumes and bodies, the tags Bullet
// carries back to us, and the Bullet world itself. Shared by the physics .cpp files only.

#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/physics/BulletConvert.hpp"
#include "platform/physics/CrowdBroadphase.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/TriggerVolume.hpp"

namespace vezu {

constexpr int kFlagTrigger = 1;
// A dynamic body: it needs contacts with solids too, for its collision response.
constexpr int kFlagMoving = 2;

// An object's world pose, composed from the local places up the parents (scale taken per axis,
// as volumes need it; a rotated parent with uneven scale shears, which volumes cannot follow).
struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    bool operator==(const Pose& o) const {
        return position == o.position && rotation == o.rotation && scale == o.scale;
    }
};

// A pose kept with the world version of the place it was worked out at (0: never).
struct KeptPose {
    Pose pose;
    std::uint64_t version = 0;
};

inline btTransform to_bt(const Pose& p) {
    return btTransform(to_bt(p.rotation), to_bt(p.position));
}

// What one of our collision objects stands for; Bullet's user pointer points here.
struct ColliderTag {
    const SceneObject* owner = nullptr;   // two collision objects of one owner never meet
    const SceneObject* object = nullptr;  // the object of the volume or body
    VolumeRecord* volume = nullptr;       // a volume standing alone
    BodyRecord* body = nullptr;           // a body, with its volumes as parts
    int flags = 0;
};

inline const ColliderTag* tag_of(const void* collision_object) {
    if (collision_object == nullptr) return nullptr;
    return static_cast<const ColliderTag*>(
        static_cast<const btCollisionObject*>(collision_object)->getUserPointer());
}

// Everything a volume's Bullet side is made from, as its last sync saw it: while none of it
// changes, a sync has nothing to do.
struct VolumeInputs {
    VolumeShape shape = VolumeShape::box;
    glm::vec3 size{0.0f};
    float radius = 0.0f;
    float height = 0.0f;
    glm::vec3 center{0.0f};
    bool is_trigger = false;
    int layer = 0;
    std::uint64_t place_version = 0;  // the object's world place
    std::uint64_t tree_serial = 0;    // the tree (owners)
    std::uint64_t bodies_serial = 0;  // which objects carry bodies
    bool operator==(const VolumeInputs&) const = default;
};

// A registered volume and its Bullet side: its own collision object when it stands alone, or a
// part of its object's body.
struct VolumeRecord {
    TriggerVolume* volume = nullptr;
    std::size_t index = 0;
    // As last applied to Bullet.
    bool built = false;
    bool usable = false;
    VolumeShape shape = VolumeShape::box;
    glm::vec3 dims{0.0f};    // box: half extents; sphere: (r, 0, 0); capsule: (r, straight part, 0)
    glm::vec3 center{0.0f};  // scaled, in the object's axes
    bool trigger = false;
    int layer = 0;
    const SceneObject* owner = nullptr;
    // The tree's and the bodies' serials when `owner` was found.
    std::uint64_t owner_tree_serial = 0;
    std::uint64_t owner_bodies_serial = 0;
    std::unique_ptr<btCollisionShape> shape_bt;
    std::unique_ptr<btCollisionObject> object;
    bool in_world = false;
    BodyRecord* body = nullptr;
    ColliderTag tag;
    int reported_layer = -1;
    bool reported_place = false;
    // The object's world pose, worked out at its place's world version `pose_version`, and the
    // version whose pose the collision object stands at (0: none yet).
    KeptPose pose;
    std::uint64_t placed_version = 0;
    // What the last full sync saw (only once `built`).
    VolumeInputs seen;
};

// A registered body: one rigid body whose shape is its object's solid volumes.
struct BodyRecord {
    PhysicsBody* body = nullptr;
    std::size_t index = 0;
    std::unique_ptr<btRigidBody> rigid;
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
    std::vector<VolumeRecord*> parts;
    btTransform offset = btTransform::getIdentity();  // the rigid body's frame in the object's
    // As last applied.
    bool dirty = true;
    bool kinematic = false;
    float mass = 1.0f;
    bool gravity = true;
    bool freeze = false;
    float drag = 0.0f;
    int layer = 0;
    Pose written;
    // The object's world pose as last worked out, and for a kinematic body the version whose pose
    // the rigid body stands at (0: none yet).
    KeptPose pose;
    std::uint64_t placed_version = 0;
    glm::vec3 written_velocity{0.0f};
    float requested_mass = 1.0f;
    ColliderTag tag;
    int reported_layer = -1;
    bool reported_place = false;
};

// Layers, one owner, and the rule that two solids that physics does not move need no contact.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if ((p0->m_collisionFilterGroup & p1->m_collisionFilterMask) == 0 ||
            (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) == 0)
            return false;
        const ColliderTag* a = tag_of(p0->m_clientObject);
        const ColliderTag* b = tag_of(p1->m_clientObject);
        if (a == nullptr || b == nullptr) return true;
        if (a->owner == b->owner) return false;
        return ((a->flags | b->flags) & (kFlagTrigger | kFlagMoving)) != 0;
    }
};

inline VolumeRecord* part_of(const ColliderTag& t, int index) {
    if (t.volume != nullptr) return t.volume;
    if (t.body == nullptr || t.body->parts.empty()) return nullptr;
    if (t.body->parts.size() == 1) return t.body->parts.front();
    if (index < 0 || static_cast<std::size_t>(index) >= t.body->parts.size()) return nullptr;
    return t.body->parts[static_cast<std::size_t>(index)];
}

struct Physics::Impl {
    PairFilter filter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    CrowdBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    Impl() {
        broadphase.main().m_deferedcollide = true;
        world.setGravity(btVector3(0.0f, kGravity, 0.0f));
        world.getPairCache()->setOverlapFilterCallback(&filter);
    }
};

}  // namespace vezu
