#include "platform/physics/PhysicsDebugShapes.hpp"

#include <algorithm>

#include "platform/physics/BulletConvert.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsInternals.hpp"

// The volumes as Bullet holds them, read for the inspector's drawing: it shows what collides,
// not what the objects' fields ask for.

namespace vezu {

namespace {

// Where Bullet holds a volume's shape now: its own collision object, or its part of a body.
bool placed_shape(const VolumeRecord& r, btTransform& out) {
    if (r.object && r.in_world) {
        out = r.object->getWorldTransform();
        return true;
    }
    if (r.body == nullptr || !r.body->rigid) return false;
    out = r.body->rigid->getWorldTransform();
    if (!r.body->compound) return true;
    const auto it = std::find(r.body->parts.begin(), r.body->parts.end(), &r);
    if (it == r.body->parts.end()) return false;
    out = out * r.body->compound->getChildTransform(static_cast<int>(it - r.body->parts.begin()));
    return true;
}

DebugVolume::Kind kind_of(const VolumeRecord& r) {
    if (r.trigger) return DebugVolume::Kind::trigger;
    return r.body != nullptr ? DebugVolume::Kind::body : DebugVolume::Kind::solid;
}

}  // namespace

void Physics::debug_volumes(std::vector<DebugVolume>& out) const {
    for (const auto& record : volumes_) {
        const VolumeRecord& r = *record;
        btTransform placed;
        if (!r.usable || !r.shape_bt || !placed_shape(r, placed)) continue;
        DebugVolume v;
        v.kind = kind_of(r);
        v.shape = r.shape;
        v.position = to_glm(placed.getOrigin());
        v.rotation = to_glm(placed.getRotation());
        v.dims = r.dims;
        out.push_back(v);
    }
}

}  // namespace vezu
