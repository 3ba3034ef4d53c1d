/*
 * Answers line casts, capsule sweeps and overlap tests by running Bullet's queries with callbacks
 * that choose which colliders count. Game line casts filter by layer, may include triggers, and
 * pass over a volume the line starts in. The mover's queries share one filter that drops triggers
 * and the mover's own object tree. Its sweep and push-out also skip shapes that lie clear of the
 * capsule, and the push-out repeats until no real depth remains or its rounds run out.
 */
#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "platform/physics/BulletConvert.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsInternals.hpp"
#include "platform/physics/TriggerVolume.hpp"

// Casts and sweeps: line casts for game code, and the capsule sweep, ray and push-out the
// character mover moves by.

namespace vezu {

namespace {

// An object counts as within itself, and a null object is within nothing but the end of the walk,
// so the result is false.
bool is_within(const SceneObject* o, const SceneObject* ancestor) {
    for (; o != nullptr; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// The world transform of a volume's shape as Bullet holds it now.
bool shape_transform(const VolumeRecord& r, btTransform& out) {
    // A volume with its own collision object in the world is placed by that object. Otherwise it
    // is part of a body, and its place follows from the rigid body.
    if (r.object && r.in_world) {
        out = r.object->getWorldTransform();
        return true;
    }
    if (r.body != nullptr && r.body->rigid) {
        out = r.body->rigid->getWorldTransform();
        // A compound's child transforms are relative to the body, so the two are multiplied. The
        // lookup relies on `parts` and the compound's children being in the same order.
        if (r.body->compound) {
            auto it = std::find(r.body->parts.begin(), r.body->parts.end(), &r);
            if (it == r.body->parts.end()) return false;
            out = out * r.body->compound->getChildTransform(static_cast<int>(it - r.body->parts.begin()));
        }
        return true;
    }
    return false;
}

// Works in the shape's own axes, where `dims` holds half extents for a box, the radius in x for a
// sphere, and for a capsule the radius in x and the length of the straight part in y. A point
// exactly on the surface counts as inside.
bool contains(const VolumeRecord& r, const glm::vec3& world_point) {
    btTransform t;
    if (!r.usable || !shape_transform(r, t)) return false;
    const glm::vec3 p = to_glm(t.invXform(to_bt(world_point)));
    switch (r.shape) {
        case VolumeShape::box:
            return std::abs(p.x) <= r.dims.x && std::abs(p.y) <= r.dims.y && std::abs(p.z) <= r.dims.z;
        case VolumeShape::sphere:
            return glm::dot(p, p) <= r.dims.x * r.dims.x;
        case VolumeShape::capsule: {
            // The nearest point on the core segment decides. With radius 0.5 and a straight part
            // of 2, the point (0, 1.4, 0) is measured from (0, 1, 0): 0.16 is at most 0.25, so it
            // is inside.
            const float half = r.dims.y * 0.5f;
            const glm::vec3 axis_point{0.0f, std::clamp(p.y, -half, half), 0.0f};
            const glm::vec3 d = p - axis_point;
            return glm::dot(d, d) <= r.dims.x * r.dims.x;
        }
    }
    return false;
}

// Keeps the nearest accepted hit as a volume record, since one Bullet object may stand for several
// volumes of a body.
struct LineCallback : btCollisionWorld::RayResultCallback {
    std::uint32_t mask;
    bool triggers;
    glm::vec3 from;
    VolumeRecord* best = nullptr;
    btVector3 normal{0, 0, 0};

    LineCallback(std::uint32_t m, bool t, const glm::vec3& f) : mask(m), triggers(t), from(f) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Only the collider's group is tested against the caller's mask; the layer matrix plays no
        // part in a cast.
        if ((static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & mask) == 0) return false;
        const ColliderTag* t = tag_of(proxy->m_clientObject);
        return t != nullptr && (triggers || (t->flags & kFlagTrigger) == 0);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        const ColliderTag* t = tag_of(r.m_collisionObject);
        if (t == nullptr) return m_closestHitFraction;
        // For a compound shape Bullet reports the child's index in the triangle index, which
        // part_of turns into the volume that was hit.
        const int part = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        VolumeRecord* v = part_of(*t, part);
        // Returning the fraction unchanged discards the hit without shortening the ray, so a
        // volume behind this one can still be found.
        if (v == nullptr || contains(*v, from)) return m_closestHitFraction;
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        best = v;
        normal = normal_in_world ? r.m_hitNormalLocal
                                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return m_closestHitFraction;
    }
};

// The mover must not be stopped by colliders on its own object or on any object below it, so the
// whole tree under `self` is passed over.
bool blocks_mover(btBroadphaseProxy* proxy, std::uint32_t mask, const SceneObject* self) {
    if ((static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & mask) == 0) return false;
    const ColliderTag* t = tag_of(proxy->m_clientObject);
    return t != nullptr && (t->flags & kFlagTrigger) == 0 && !is_within(t->object, self);
}

// A gap no cast or contact test of the mover can close: Bullet's casts stop a thousandth short of
// touching, and a contact at this distance has no depth.
constexpr float kClearGap = 0.005f;

// The box the capsule fills on its way from one centre to another (the same centre for a pose).
struct Reach {
    btVector3 lo, hi;
    Reach(float radius, float height, const glm::vec3& from, const glm::vec3& to) {
        // A height below two radii still leaves a full sphere: radius 0.5 and height 0.6 give a
        // half height of 0.5, matching upright_capsule.
        const glm::vec3 half{radius, std::max(0.5f * height, radius), radius};
        lo = to_bt(glm::min(from, to) - half);
        hi = to_bt(glm::max(from, to) + half);
    }
};

// Whether the proxy's shape lies clear of the capsule's reach on some axis. The broadphase keeps
// boxes grown by the contact threshold, so a floor the heroine stands a skin above passes it; its
// shape's own bounds show the narrow phase would find no hit and no depth there.
bool clear_of(btBroadphaseProxy* proxy, const Reach& reach) {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    btVector3 lo, hi;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    // One separated axis is enough. With the reach's bottom at 0.02 and a floor's top at 0, the
    // gap beats 0.005 and the floor is skipped; with the bottom at 0.003 it is still tested.
    for (int k = 0; k < 3; ++k)
        if (hi[k] < reach.lo[k] - kClearGap || lo[k] > reach.hi[k] + kClearGap) return true;
    return false;
}

// Finds the first surface that the capsule moves into, remembering the motion so that each hit's
// normal can be compared with it.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    const SceneObject* self;
    std::uint32_t mask;
    btVector3 motion;
    Reach reach;
    SweepCallback(const btVector3& from, const btVector3& to, const SceneObject* s, std::uint32_t m,
                  const Reach& r)
        : ClosestConvexResultCallback(from, to), self(s), mask(m), motion(to - from), reach(r) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return blocks_mover(proxy, mask, self) && !clear_of(proxy, reach);
    }

    // The limit is scaled by the motion's length, so it depends on the angle and not on the
    // distance: only a normal whose cosine with the motion is below -0.001 blocks.
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        btVector3 n = normal_in_world
                          ? r.m_hitNormalLocal
                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Moving away from a surface, or along one we touch, is free (a graze at the skin's depth
        // is mended by the next move's push out).
        if (n.dot(motion) >= -1e-3f * motion.length()) return m_closestHitFraction;
        // The normal is in world space by now, so the base class is told so; otherwise it would
        // turn it a second time.
        r.m_hitNormalLocal = n;
        return ClosestConvexResultCallback::addSingleResult(r, true);
    }
};

// Remembers only the deepest contact, because adding up several contacts of one surface would push
// too far.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* me;
    const SceneObject* self;
    std::uint32_t mask;
    Reach reach;
    btVector3 push{0, 0, 0};
    btScalar deepest = 0;
    OverlapCallback(const btCollisionObject* m, const SceneObject* s, std::uint32_t k, const Reach& r)
        : me(m), self(s), mask(k), reach(r) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return blocks_mover(proxy, mask, self) && !clear_of(proxy, reach);
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        // Bullet gives overlap as a negative distance. As `deepest` starts at 0, contacts that
        // merely touch or lie apart leave no push.
        const btScalar depth = -cp.getDistance();
        if (depth <= deepest) return 0;
        // The normal points from the other object toward the first one of the pair.
        btVector3 n = cp.m_normalWorldOnB;
        if (w0->getCollisionObject() != me) n = -n;
        deepest = depth;
        push = n * depth;
        return 0;
    }
};

struct MoverRayCallback : btCollisionWorld::ClosestRayResultCallback {
    const SceneObject* self;
    std::uint32_t mask;
    MoverRayCallback(const btVector3& from, const btVector3& to, const SceneObject* s, std::uint32_t m)
        : ClosestRayResultCallback(from, to), self(s), mask(m) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return blocks_mover(proxy, mask, self); }
};

btCapsuleShape upright_capsule(float radius, float height) {
    return btCapsuleShape(radius, std::max(0.0f, height - 2.0f * radius));
}

}  // namespace

bool Physics::line_cast(const glm::vec3& from, const glm::vec3& to, LineHit* hit) {
    return line_cast(from, to, hit, default_mask(), false);
}

bool Physics::line_cast(const glm::vec3& from, const glm::vec3& to, LineHit* hit, std::uint32_t mask,
                        bool hit_triggers) {
    if (!finite(from) || !finite(to)) {
        note("line_cast between points that are not numbers; it meets nothing");
        return false;
    }
    const glm::vec3 d = to - from;
    const float length = std::sqrt(glm::dot(d, d));
    // Points closer than this have no usable direction, so they count as a miss.
    if (!(length > 1e-6f)) return false;
    LineCallback cb(mask, hit_triggers, from);
    impl_->world.rayTest(to_bt(from), to_bt(to), cb);
    if (cb.best == nullptr) return false;
    if (hit != nullptr) {
        // The fraction runs along the whole line: from x = 0 to x = 10, a fraction of 0.25 gives
        // point x = 2.5 and distance 2.5.
        const float f = cb.m_closestHitFraction;
        hit->point = from + d * f;
        hit->distance = length * f;
        btVector3 n = cb.normal;
        if (n.length2() > 0) n.normalize();
        hit->normal = to_glm(n);
        hit->volume = cb.best->volume;
        hit->object = &cb.best->volume->object();
    }
    return true;
}

// `hit` is reset first, so after a false result it holds default values and nothing from an
// earlier sweep. A motion shorter than a millionth is not swept.
bool Physics::sweep_capsule(float radius, float height, const glm::vec3& from, const glm::vec3& to,
                            const SceneObject& self, std::uint32_t mask, SweepHit& hit) {
    hit = SweepHit{};
    if (glm::dot(to - from, to - from) < 1e-12f) return false;
    btCapsuleShape capsule = upright_capsule(radius, height);
    const btTransform a(btQuaternion::getIdentity(), to_bt(from));
    const btTransform b(btQuaternion::getIdentity(), to_bt(to));
    SweepCallback cb(a.getOrigin(), b.getOrigin(), &self, mask, Reach(radius, height, from, to));
    impl_->world.convexSweepTest(&capsule, a, b, cb, 0.0f);
    if (!cb.hasHit()) return false;
    hit.fraction = std::clamp(static_cast<float>(cb.m_closestHitFraction), 0.0f, 1.0f);
    hit.normal = glm::normalize(to_glm(cb.m_hitNormalWorld));
    hit.point = to_glm(cb.m_hitPointWorld);
    return true;
}

// `normal` is written only on a hit; on false the caller's value is left as it was.
bool Physics::ray_for_mover(const glm::vec3& from, const glm::vec3& to, const SceneObject& self,
                            std::uint32_t mask, glm::vec3& normal) {
    if (glm::dot(to - from, to - from) < 1e-12f) return false;
    MoverRayCallback cb(to_bt(from), to_bt(to), &self, mask);
    impl_->world.rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
    if (!cb.hasHit()) return false;
    btVector3 n = cb.m_hitNormalWorld;
    if (n.length2() > 0) n.normalize();
    normal = to_glm(n);
    return true;
}

// Moves out along the deepest contact, then looks again, since leaving one wall may press the
// capsule into another. After four rounds the last position is returned even if some overlap is
// left.
glm::vec3 Physics::depenetrate_capsule(float radius, float height, const glm::vec3& centre,
                                       const SceneObject& self, std::uint32_t mask) {
    btCapsuleShape capsule = upright_capsule(radius, height);
    // The probe is never added to the world; contactTest only borrows it. It points at `capsule`,
    // which must outlive it.
    btCollisionObject probe;
    probe.setCollisionShape(&capsule);
    glm::vec3 at = centre;
    for (int round = 0; round < 4; ++round) {
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(at)));
        OverlapCallback cb(&probe, &self, mask, Reach(radius, height, at, at));
        impl_->world.contactTest(&probe, cb);
        // Stopping here also keeps a zero push away from the normalize below, which would give
        // values that are not numbers.
        if (cb.deepest <= 1e-4f) break;
        // The extra thousandth leaves a small gap: a depth of 0.02 moves the capsule 0.021.
        at += to_glm(cb.push) + glm::normalize(to_glm(cb.push)) * 1e-3f;
    }
    return at;
}

// A volume outside the physics world has no record and contains no point.
bool Physics::volume_contains(const TriggerVolume& v, const glm::vec3& world_point) const {
    return v.record_ != nullptr && contains(*v.record_, world_point);
}

PhysicsBody* Physics::body_of(const TriggerVolume& v) const {
    return v.record_ != nullptr && v.record_->body != nullptr ? v.record_->body->body : nullptr;
}

}  // namespace vezu
