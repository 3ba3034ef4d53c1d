#include "platform/physics/Physics.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "platform/physics/BulletConvert.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/PhysicsInternals.hpp"
#include "platform/physics/TriggerVolume.hpp"

// The physics world and its step: registration of volumes and bodies, their Bullet side, and what
// one fixed step does. Layers, trigger pairs and queries have files of their own.

namespace vezu {

namespace {

// Slows the spin of every body alike; a body's own drag acts only on its linear motion.
constexpr float kAngularDrag = 0.05f;

// Climbs from the object to its root, applying at each ancestor the scale, then the rotation, then
// the position. A child at x = 1 under an unrotated parent at x = 5 with scale 2 lands at 5 + 2 x
// 1 = 7. Scales multiply axis by axis, so the skew of a turned child under an unevenly scaled
// parent is not represented.
Pose world_pose(const SceneObject& o) {
    const Place& own = o.place();
    Pose p{own.local_position(), own.local_rotation(), own.local_scale()};
    if (o.parent() == nullptr) return p;
    for (const SceneObject* a = o.parent(); a != nullptr; a = a->parent()) {
        const Place& pl = a->place();
        p.position = pl.local_position() + pl.local_rotation() * (pl.local_scale() * p.position);
        p.rotation = pl.local_rotation() * p.rotation;
        p.scale = pl.local_scale() * p.scale;
    }
    // Products of quaternions drift from unit length as the chain grows, and the rotation is used
    // as a pure turn later.
    p.rotation = glm::normalize(p.rotation);
    return p;
}

// The world pose, worked out again only when the place (or one above it) has changed since.
const Pose& kept_pose(const SceneObject& o, KeptPose& kept) {
    const std::uint64_t version = o.place().world_version();
    if (kept.version != version) {
        kept.pose = world_pose(o);
        kept.version = version;
    }
    return kept.pose;
}

// Bullet scales a velocity by (1 - damping)^dt; our drag keeps max(0, 1 - drag x dt) per step.
float damping_for(float drag, float dt) {
    // Written as negated comparisons so that a drag or step that is not a number also ends here,
    // as no damping.
    if (!(drag > 0.0f) || !(dt > 0.0f)) return 0.0f;
    const float keep = 1.0f - drag * dt;
    // A drag that would take away the whole velocity within one step, or more, becomes full
    // damping.
    if (keep <= 0.0f) return 1.0f;
    // With drag 2 and dt 0.02, keep is 0.96 and 0.96^50 is about 0.13, so the damping is about
    // 0.87. Bullet then scales by 0.13^0.02, which is 0.96 again.
    return std::clamp(1.0f - std::pow(keep, 1.0f / dt), 0.0f, 1.0f);
}

// The shape a volume asks for at this world scale.
struct ShapeSetup {
    VolumeShape shape = VolumeShape::box;
    // Half extents for a box, the radius in x for a sphere, and for a capsule the radius in x with
    // the length between its round ends in y. Unused figures stay 0, so two setups can be compared
    // whole.
    glm::vec3 dims{0.0f};
    // Scaled but not yet turned: the object's rotation is applied when the volume is placed.
    glm::vec3 center{0.0f};
    bool usable = false;
};

ShapeSetup setup_of(const TriggerVolume& v, const glm::vec3& scale) {
    ShapeSetup s;
    s.shape = v.shape;
    // Sizes use the scale without its sign, while the centre keeps it: a mirrored object has its
    // volume on the other side, not one of negative size.
    const glm::vec3 a = glm::abs(scale);
    s.center = v.center * scale;
    switch (v.shape) {
        case VolumeShape::box:
            // A size of 2 under a scale of -3 gives a half extent of 3.
            s.dims = glm::abs(v.size * a) * 0.5f;
            s.usable = s.dims.x > 0.0f && s.dims.y > 0.0f && s.dims.z > 0.0f;
            break;
        case VolumeShape::sphere:
            // A sphere cannot be squashed, so the largest axis decides: radius 0.5 under scale (1,
            // 2, 1) becomes 1.
            s.dims = {v.radius * std::max({a.x, a.y, a.z}), 0.0f, 0.0f};
            s.usable = s.dims.x > 0.0f;
            break;
        case VolumeShape::capsule: {
            const float r = v.radius * std::max(a.x, a.z);
            const float h = v.height * a.y;
            // The height is end to end, but Bullet wants the part between the two half spheres.
            // Height 2 with radius 0.5 leaves 1; height 0.8 leaves 0, which is a plain sphere.
            s.dims = {r, std::max(0.0f, h - 2.0f * r), 0.0f};
            s.usable = r > 0.0f && h >= 0.0f;
            break;
        }
    }
    // Infinite figures pass the tests above 0, so they are refused here along with very large
    // ones.
    s.usable = s.usable && finite(s.dims) && finite(s.center) && s.dims.x < 1e7f && s.dims.y < 1e7f &&
               s.dims.z < 1e7f;
    return s;
}

std::unique_ptr<btCollisionShape> make_shape(const ShapeSetup& s) {
    switch (s.shape) {
        case VolumeShape::box: {
            auto box = std::make_unique<btBoxShape>(to_bt(s.dims));
            // Bullet rounds a box's edges by its margin; keep small boxes from turning into beads.
            const float smallest = std::min({s.dims.x, s.dims.y, s.dims.z});
            // A smallest half extent of 0.04 caps the margin at 0.01.
            box->setMargin(std::min(box->getMargin(), 0.25f * smallest));
            return box;
        }
        case VolumeShape::sphere:
            return std::make_unique<btSphereShape>(s.dims.x);
        case VolumeShape::capsule:
            return std::make_unique<btCapsuleShape>(s.dims.x, s.dims.y);
    }
    return nullptr;
}

}  // namespace

// ---- life ----------------------------------------------------------------------------------

Physics::Physics(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    touch_.fill(kAllLayers);
    adopt_content_layers();
    // Content's layer table is read after the facilities are installed: take it before a scene is
    // built from it, so that its volumes and bodies join under it (taken after the build, every
    // one on a layer beyond "Default" was first said to touch nothing). A table given to a scene
    // built by code is taken once it has loaded.
    world_.scenes().building.subscribe(this, [this](int) { adopt_content_layers(); });
    world_.scenes().loaded.subscribe(this, [this](int) { adopt_content_layers(); });
    // Volumes and bodies already live in the world join now.
    std::vector<TriggerVolume*> volumes;
    std::vector<PhysicsBody*> bodies;
    world_.for_each_object([&](SceneObject& o) {
        for (const auto& c : o.components()) {
            if (auto* v = dynamic_cast<TriggerVolume*>(c.get()); v && v->is_active_and_enabled())
                volumes.push_back(v);
            if (auto* b = dynamic_cast<PhysicsBody*>(c.get()); b && b->is_active_and_enabled())
                bodies.push_back(b);
        }
    });
    for (PhysicsBody* b : bodies)
        add_body(*b);
    for (TriggerVolume* v : volumes)
        add_volume(*v);
}

Physics::~Physics() {
    world_.scenes().building.unsubscribe(this);
    world_.scenes().loaded.unsubscribe(this);
    for (auto& r : volumes_) {
        if (r->object && r->in_world) impl_->world.removeCollisionObject(r->object.get());
        r->in_world = false;
        r->volume->record_ = nullptr;
        r->volume->physics_ = nullptr;
    }
    for (auto& b : bodies_) {
        if (b->rigid) impl_->world.removeRigidBody(b->rigid.get());
        b->body->record_ = nullptr;
        b->body->physics_ = nullptr;
    }
    // The bodies' compounds point at the volumes' shapes: bodies go first.
    bodies_.clear();
    volumes_.clear();
}

void Physics::note(const std::string& text) {
    world_.log().line("physics: " + text);
}

double Physics::step_duration() const {
    return world_.clock().fixed_delta_time();
}

// ---- registration --------------------------------------------------------------------------

const SceneObject* Physics::owner_of(const SceneObject& o) const {
    // A volume below a body is part of that body: it never meets the body's own volumes.
    if (o.parent() == nullptr) return &o;
    // The nearest body upwards wins, starting with the object itself. If only the torso of torso,
    // arm and hand carries a body, the torso owns the volumes of all three.
    for (const SceneObject* p = &o; p != nullptr; p = p->parent())
        if (body_by_object_.count(p) != 0) return p;
    // With no body on the way up, the object is its own owner.
    return &o;
}

// Walks the tree again only when one of the two serials has moved. The serials are stored here but
// the owner is not: the caller must compare the result with r.owner and store it, or the record
// would keep an old owner under new serials.
const SceneObject* Physics::cached_owner_of(VolumeRecord& r) {
    // The owner depends only on the tree and on which objects carry bodies.
    const std::uint64_t tree = world_.hierarchy_serial();
    if (!r.built || r.owner_tree_serial != tree || r.owner_bodies_serial != bodies_serial_) {
        r.owner_tree_serial = tree;
        r.owner_bodies_serial = bodies_serial_;
        return owner_of(r.volume->object());
    }
    return r.owner;
}

void Physics::add_volume(TriggerVolume& v) {
    // Adding a volume that already has a record does nothing.
    if (v.record_ != nullptr || !v.alive()) return;
    auto rec = std::make_unique<VolumeRecord>();
    rec->volume = &v;
    rec->index = volumes_.size();
    // Given at the first registration and left alone by remove_volume, so a volume that is removed
    // and added again keeps its number.
    if (v.serial_ == 0) v.serial_ = next_serial_++;
    v.record_ = rec.get();
    v.physics_ = this;
    volumes_.push_back(std::move(rec));
    // Synced at once, so the volume is in the Bullet world before the next step.
    sync_volume(*volumes_.back());
}

void Physics::remove_volume(TriggerVolume& v) {
    VolumeRecord* r = v.record_;
    if (r == nullptr) return;
    // Comes before the record is freed: a body may list this record among its parts, and the
    // Bullet world may point at its collision object.
    detach_volume(*r);
    v.record_ = nullptr;
    const std::size_t at = r->index;
    // The last record fills the gap, so removal costs the same however many there are. Of five
    // records, removing index 1 puts the one from index 4 there, and its index must follow.
    // Records are held by pointer, so their addresses do not change.
    if (at + 1 != volumes_.size()) {
        std::swap(volumes_[at], volumes_.back());
        volumes_[at]->index = at;
    }
    volumes_.pop_back();
}

void Physics::add_body(PhysicsBody& b) {
    if (b.record_ != nullptr || !b.alive()) return;
    SceneObject& o = b.object();
    // The refused body gets no record, so it is not simulated and remove_body ignores it.
    if (body_by_object_.count(&o) != 0) {
        note(fmt::format("\"{}\" has a second PhysicsBody; only the first one counts", o.path()));
        return;
    }
    auto rec = std::make_unique<BodyRecord>();
    rec->body = &b;
    rec->index = bodies_.size();
    b.record_ = rec.get();
    b.physics_ = this;
    BodyRecord& br = *rec;
    bodies_.push_back(std::move(rec));
    body_by_object_[&o] = &br;
    // Volumes compare this serial in sync_volume, so volumes below the object look up their owner
    // again at the next step.
    ++bodies_serial_;
    // The object's solid volumes become the body's shape.
    for (const auto& c : o.components()) {
        // Only volumes on the body's own object join its shape. Those on child objects go on
        // standing alone, with this body's object as their owner.
        auto* v = dynamic_cast<TriggerVolume*>(c.get());
        if (v == nullptr || v->record_ == nullptr) continue;
        VolumeRecord& r = *v->record_;
        if (r.trigger || !r.usable) continue;
        detach_volume(r);
        // Linked by hand rather than through attach_volume, which would rebuild the body once for
        // each part; one rebuild at the end covers them all.
        r.body = &br;
        br.parts.push_back(&r);
    }
    rebuild_body(br);
}

void Physics::remove_body(PhysicsBody& b) {
    BodyRecord* rec = b.record_;
    if (rec == nullptr) return;
    // The rigid body leaves the world before it is freed, and goes before the compound it points
    // at.
    if (rec->rigid) impl_->world.removeRigidBody(rec->rigid.get());
    rec->rigid.reset();
    rec->compound.reset();
    // Must come before the parts are attached again: attach_volume looks here, and would put them
    // straight back into the body being removed.
    body_by_object_.erase(&b.object());
    ++bodies_serial_;
    // Its volumes stay, standing alone (unless they are going with their object).
    std::vector<VolumeRecord*> parts;
    parts.swap(rec->parts);
    for (VolumeRecord* r : parts) {
        r->body = nullptr;
        if (!r->volume->object().is_destroyed()) attach_volume(*r);
    }
    b.record_ = nullptr;
    const std::size_t at = rec->index;
    if (at + 1 != bodies_.size()) {
        std::swap(bodies_[at], bodies_.back());
        bodies_[at]->index = at;
    }
    bodies_.pop_back();
}

// Takes a volume out of its body or out of the Bullet world, whichever holds it. The shape itself
// is kept, so attach_volume can use it again.
void Physics::detach_volume(VolumeRecord& r) {
    if (r.body != nullptr) {
        BodyRecord* b = r.body;
        // Unlinked on both sides before the rebuild, so that the new shape no longer includes this
        // volume.
        r.body = nullptr;
        std::erase(b->parts, &r);
        rebuild_body(*b);
    }
    if (r.object && r.in_world) impl_->world.removeCollisionObject(r.object.get());
    r.in_world = false;
    r.object.reset();
    // 0 stands for not placed, which makes the next place_volume set the transform.
    r.placed_version = 0;
}

// Gives a volume its place in the Bullet world: as a part of the body on the same object when it
// is solid, otherwise as a collision object of its own. An unusable volume gets neither. The
// record's figures must be up to date before the call.
void Physics::attach_volume(VolumeRecord& r) {
    if (!r.usable || !r.shape_bt) return;
    const SceneObject& o = r.volume->object();
    if (!r.trigger) {
        if (auto it = body_by_object_.find(&o); it != body_by_object_.end()) {
            r.body = it->second;
            it->second->parts.push_back(&r);
            rebuild_body(*it->second);
            return;
        }
    }
    make_stand_alone(r);
}

void Physics::make_stand_alone(VolumeRecord& r) {
    const SceneObject& o = r.volume->object();
    r.owner = owner_of(o);
    r.object = std::make_unique<btCollisionObject>();
    r.object->setCollisionShape(r.shape_bt.get());
    int flags = r.object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT;
    // A trigger reports overlaps but pushes nothing.
    if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    r.object->setCollisionFlags(flags);
    // Volumes never sleep: a resting trigger must still see what walks into it.
    r.object->setActivationState(DISABLE_DEACTIVATION);
    // The tag lives in the record, so the pointer Bullet carries holds for as long as the record
    // does.
    r.tag = ColliderTag{r.owner, &o, &r, nullptr, r.trigger ? kFlagTrigger : 0};
    r.object->setUserPointer(&r.tag);
    r.placed_version = 0;
    // Placed before it joins the world, because Bullet takes its first bounding box from the
    // transform it has at that moment.
    place_volume(r);
    // The layer becomes a single group bit, so layer 3 is group 8, and the layer's touch row is
    // the mask of groups it meets.
    impl_->world.addCollisionObject(r.object.get(), static_cast<int>(1u << r.layer),
                                    static_cast<int>(touch_row(r.layer)));
    r.in_world = true;
}

void Physics::place_volume(VolumeRecord& r) {
    if (!r.object) return;
    const Pose& p = kept_pose(r.volume->object(), r.pose);
    if (r.placed_version == r.pose.version) return;
    // The version is not recorded here, so the volume keeps its old transform and is not counted
    // as placed.
    if (!finite(p.position) || !finite(p.rotation)) return;
    // The centre turns with the object: a centre of (0, 0, 1) on an object turned 90 degrees about
    // y lies at x + 1.
    r.object->setWorldTransform(btTransform(to_bt(p.rotation), to_bt(p.position + p.rotation * r.center)));
    r.placed_version = r.pose.version;
    ++placements_;
}

// ---- per step ------------------------------------------------------------------------------

void Physics::sync_volume(VolumeRecord& r) {
    const TriggerVolume& v = *r.volume;
    const SceneObject& o = v.object();
    // Most volumes, most steps: nothing they are made from has changed.
    const VolumeInputs inputs{v.shape,
                              v.size,
                              v.radius,
                              v.height,
                              v.center,
                              v.is_trigger,
                              o.layer(),
                              o.place().world_version(),
                              world_.hierarchy_serial(),
                              bodies_serial_};
    if (r.built && inputs == r.seen) return;
    r.seen = inputs;
    const Pose& pose = kept_pose(o, r.pose);
    const ShapeSetup setup = setup_of(v, pose.scale);
    const int layer = checked_layer(r.reported_layer, o);
    // A part of a body takes the body's layer and owner; only its figures matter here.
    const bool standing = r.body == nullptr;
    const SceneObject* owner = standing || !r.built ? cached_owner_of(r) : r.owner;
    // Kept apart from the other changes, since a new layer, owner or centre can go on using the
    // same Bullet shape.
    const bool shape_changed =
        !r.built || setup.shape != r.shape || setup.dims != r.dims || setup.usable != r.usable;
    // The last case is a solid volume that stands alone although its object has a body: attaching
    // it again makes it a part.
    const bool changed = shape_changed || setup.center != r.center || v.is_trigger != r.trigger ||
                         (standing && (layer != r.layer || owner != r.owner)) ||
                         (standing && !v.is_trigger && setup.usable && body_by_object_.count(&o) != 0);
    if (changed) {
        // Comes before the shape is freed below, as the collision object or the body's compound
        // still points at it.
        detach_volume(r);
        if (shape_changed) {
            r.shape_bt.reset();
            if (setup.usable) {
                r.shape_bt = make_shape(setup);
            } else {
                const std::string problem = v.shape_problem();
                note(fmt::format("TriggerVolume on \"{}\": {}; it touches nothing until that changes",
                                 o.path(),
                                 problem.empty() ? std::string("its object is scaled to nothing") : problem));
            }
        }
        // The record takes the new figures before attach_volume, which reads them to choose
        // between a body and standing alone and to set the group.
        r.built = true;
        r.usable = setup.usable;
        r.shape = setup.shape;
        r.dims = setup.dims;
        r.center = setup.center;
        r.trigger = v.is_trigger;
        r.layer = layer;
        r.owner = owner;
        attach_volume(r);
        return;
    }
    // Parts of a body move with the body, and unusable volumes have nothing to move.
    if (!r.object || !r.in_world) return;
    // Unmoved since its collision object was placed: nothing to bring over.
    if (r.placed_version == r.pose.version) return;
    if (!finite(pose.position) || !finite(pose.rotation)) {
        if (!r.reported_place)
            note(fmt::format("\"{}\" has a place that is not a number; its volume stays where it was",
                             o.path()));
        r.reported_place = true;
        return;
    }
    r.reported_place = false;
    r.object->setWorldTransform(
        btTransform(to_bt(pose.rotation), to_bt(pose.position + pose.rotation * r.center)));
    r.placed_version = r.pose.version;
    ++placements_;
}

// Replaces the rigid body with a new one made from the component's present values and its parts,
// carrying the velocities over. Needed whenever something changes that Bullet fixes at
// construction, such as the shape or the mass.
void Physics::rebuild_body(BodyRecord& b) {
    PhysicsBody& pb = *b.body;
    const SceneObject& o = pb.object();
    btVector3 linear = finite(pb.velocity) ? to_bt(pb.velocity) : btVector3(0, 0, 0);
    btVector3 angular(0, 0, 0);
    if (b.rigid) {
        // The simulated velocity, unless code has just written one.
        if (!b.kinematic && pb.velocity == b.written_velocity) linear = b.rigid->getLinearVelocity();
        // Spin is kept only in the rigid body, so it must be read before that goes; a first build
        // starts without any.
        angular = b.rigid->getAngularVelocity();
        impl_->world.removeRigidBody(b.rigid.get());
        b.rigid.reset();
    }
    b.compound.reset();

    b.kinematic = pb.is_kinematic;
    // Kept beside the mass really used: with a mass of -2 this holds -2 and b.mass holds 1, and
    // sync_body compares against this one.
    b.requested_mass = pb.mass;
    b.mass = pb.mass;
    if (!(b.mass > 0.0f) || !std::isfinite(b.mass)) {
        note(fmt::format("\"{}\": PhysicsBody mass {} is not above 0; it counts as 1", o.path(), b.mass));
        b.mass = 1.0f;
    }
    b.gravity = pb.use_gravity;
    b.freeze = pb.freeze_rotation;
    b.drag = pb.drag;
    b.layer = checked_layer(b.reported_layer, o);

    // A body without parts still falls and moves, but meets nothing.
    btCollisionShape* shape = &b.empty;
    b.offset = btTransform::getIdentity();
    if (b.parts.size() == 1) {
        shape = b.parts.front()->shape_bt.get();
        // Bullet takes a rigid body's origin as its centre of mass. With one part the origin is
        // moved to that part's centre, so the body turns about it; with several the offset stays
        // zero and it turns about the object's own origin.
        b.offset.setOrigin(to_bt(b.parts.front()->center));
    } else if (b.parts.size() > 1) {
        // Held by the record, as the rigid body keeps only a plain pointer to it.
        b.compound = std::make_unique<btCompoundShape>();
        for (VolumeRecord* r : b.parts)
            b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), to_bt(r->center)),
                                      r->shape_bt.get());
        shape = b.compound.get();
    }
    const float dt = static_cast<float>(step_duration());
    // Bullet expects a mass of 0 for a body that forces do not move.
    const float mass = b.kinematic ? 0.0f : b.mass;
    btVector3 inertia(0, 0, 0);
    // Left at zero, the inertia means contacts cannot turn the body.
    if (!b.kinematic && !b.freeze && !b.parts.empty()) shape->calculateLocalInertia(mass, inertia);
    // No motion state is given: transforms are set and read directly on the rigid body.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_linearDamping = damping_for(std::max(0.0f, b.drag), dt);
    info.m_angularDamping = damping_for(kAngularDrag, dt);
    b.rigid = std::make_unique<btRigidBody>(info);
    btRigidBody& rb = *b.rigid;
    if (b.kinematic) rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // Without this flag, adding the body would put the world's gravity over the one set on the
    // next line.
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(b.gravity && !b.kinematic ? btVector3(0, kGravity, 0) : btVector3(0, 0, 0));
    rb.setActivationState(DISABLE_DEACTIVATION);
    if (b.freeze) rb.setAngularFactor(0.0f);
    const Pose& pose = kept_pose(o, b.pose);
    b.placed_version = 0;
    if (finite(pose.position) && finite(pose.rotation)) {
        // The offset is added on the way in and taken off in write_back: an unturned object at x =
        // 10 with its part's centre at 1 gives a rigid body at 11.
        const btTransform t = to_bt(pose) * b.offset;
        rb.setWorldTransform(t);
        rb.setInterpolationWorldTransform(t);
        b.placed_version = b.pose.version;
        ++placements_;
    }
    if (!b.kinematic) {
        rb.setLinearVelocity(linear);
        rb.setAngularVelocity(b.freeze ? btVector3(0, 0, 0) : angular);
    }
    b.tag = ColliderTag{&o, &o, nullptr, &b, b.kinematic ? 0 : kFlagMoving};
    rb.setUserPointer(&b.tag);
    // A body with no parts gets group 0 and mask 0, so it pairs with nothing.
    const bool touches = !b.parts.empty();
    impl_->world.addRigidBody(&rb, touches ? static_cast<int>(1u << b.layer) : 0,
                              touches ? static_cast<int>(touch_row(b.layer)) : 0);
    // What was brought over is remembered: sync_body takes any difference from it as a change made
    // by code.
    b.written = pose;
    b.written_velocity = pb.velocity;
    b.dirty = false;
}

// Brings the component's changes to the rigid body before the step. Some need a rebuild; gravity,
// drag, place, velocity and force are set on the body as it stands.
void Physics::sync_body(BodyRecord& b) {
    PhysicsBody& pb = *b.body;
    const SceneObject& o = pb.object();
    const int layer = o.layer() < 0 || o.layer() >= kMaxLayers ? 0 : o.layer();
    // Compared as written, so that a refused mass is reported once and not rebuilt every step.
    const bool same_mass =
        pb.mass == b.requested_mass || (std::isnan(pb.mass) && std::isnan(b.requested_mass));
    if (b.dirty || !b.rigid || pb.is_kinematic != b.kinematic || pb.freeze_rotation != b.freeze ||
        layer != b.layer || !same_mass)
        rebuild_body(b);
    btRigidBody& rb = *b.rigid;
    if (pb.use_gravity != b.gravity) {
        b.gravity = pb.use_gravity;
        rb.setGravity(b.gravity && !b.kinematic ? btVector3(0, kGravity, 0) : btVector3(0, 0, 0));
    }
    if (pb.drag != b.drag) {
        b.drag = pb.drag;
        rb.setDamping(damping_for(std::max(0.0f, b.drag), static_cast<float>(step_duration())),
                      damping_for(kAngularDrag, static_cast<float>(step_duration())));
    }
    const Pose& pose = kept_pose(o, b.pose);
    if (!finite(pose.position) || !finite(pose.rotation)) {
        if (!b.reported_place)
            note(fmt::format("\"{}\" has a place that is not a number; its body stays where it was",
                             o.path()));
        b.reported_place = true;
        return;
    }
    b.reported_place = false;
    if (b.kinematic) {
        // Forces do not move it; a push asked for now is not kept for later.
        pb.pending_force_ = glm::vec3(0.0f);
        // Bullet takes the body's velocity from this move, so that it pushes what it meets. Only
        // we move a kinematic body: unmoved, it already stands there.
        if (b.placed_version != b.pose.version) {
            rb.setWorldTransform(to_bt(pose) * b.offset);
            b.placed_version = b.pose.version;
            ++placements_;
        }
        b.written = pose;
        return;
    }
    // Compared by value and not by version, because write_back moves the place too and so changes
    // its version.
    if (!(pose == b.written)) {
        // Code moved the object: the body goes there, keeping its velocity.
        const btTransform t = to_bt(pose) * b.offset;
        rb.setWorldTransform(t);
        rb.setInterpolationWorldTransform(t);
        b.written = pose;
        ++placements_;
    }
    // If write_back stored (0, -3, 0) and it now reads (0, 5, 0), code has set it. Otherwise the
    // rigid body keeps the velocity it has.
    if (pb.velocity != b.written_velocity) {
        if (finite(pb.velocity))
            rb.setLinearVelocity(to_bt(pb.velocity));
        else
            note(fmt::format("\"{}\": PhysicsBody velocity is not a number; left as it was", o.path()));
        b.written_velocity = pb.velocity;
    }
    // The force field acts in every step while it is set; the pending force acts once and is
    // cleared. Bullet drops applied forces after its step, so the lasting one is applied anew each
    // time.
    const glm::vec3 f = pb.force + pb.pending_force_;
    pb.pending_force_ = glm::vec3(0.0f);
    if (f != glm::vec3(0.0f)) {
        if (finite(f))
            rb.applyCentralForce(to_bt(f));
        else
            note(fmt::format("\"{}\": PhysicsBody force is not a number; not applied", o.path()));
    }
}

void Physics::write_back(BodyRecord& b) {
    if (!b.rigid) return;
    PhysicsBody& pb = *b.body;
    btRigidBody& rb = *b.rigid;
    // Also done for a kinematic body, whose velocity Bullet works out from how far it was moved.
    pb.velocity = to_glm(rb.getLinearVelocity());
    b.written_velocity = pb.velocity;
    // A kinematic body's place belongs to code, so it is not written.
    if (b.kinematic) return;
    SceneObject& o = pb.object();
    const btTransform t = rb.getWorldTransform() * b.offset.inverse();
    o.place().set_position(to_glm(t.getOrigin()));
    // A frozen body's rotation is left as code set it.
    if (!b.freeze) o.place().set_rotation(to_glm(t.getRotation()));
    // Kept, so that the next step sees the place it wrote as unmoved.
    b.written = kept_pose(o, b.pose);
}

// Brings moves made since the last sync to Bullet without a step, so that queries find things
// where they are now. Changed shapes, layers and masses still wait for the next step.
void Physics::sync_transforms() {
    for (auto& r : volumes_)
        if (r->object && r->in_world) place_volume(*r);
    for (auto& b : bodies_) {
        if (!b->rigid) continue;
        const Pose& pose = kept_pose(b->body->object(), b->pose);
        if (!finite(pose.position) || !finite(pose.rotation) || pose == b->written) continue;
        b->rigid->setWorldTransform(to_bt(pose) * b->offset);
        // A kinematic body keeps its old interpolation transform: Bullet takes its velocity from
        // the gap between the two, and closing it here would lose the push of this move.
        if (!b->kinematic) b->rigid->setInterpolationWorldTransform(to_bt(pose) * b->offset);
        b->placed_version = b->pose.version;
        // The next sync_body then sees the object as unmoved and does not place it again.
        b->written = pose;
        ++placements_;
    }
    // Ray and box queries search by bounding box, so moved objects would be missed at their new
    // place without this.
    impl_->world.updateAabbs();
}

// The cheap form for one object that has just moved, as CharacterMover does after each move. It
// covers the volumes standing alone on this object, not its rigid body and not its children.
void Physics::sync_transforms(SceneObject& object) {
    for (const auto& c : object.components()) {
        auto* v = dynamic_cast<TriggerVolume*>(c.get());
        if (v == nullptr || v->record_ == nullptr) continue;
        VolumeRecord& r = *v->record_;
        if (!r.object || !r.in_world) continue;
        place_volume(r);
        impl_->world.updateSingleAabb(r.object.get());
    }
}

void Physics::on_physics_step() {
    ++steps_;
    // By index: a sync may rebuild a body, never add or remove a record. A crowd's volumes are
    // scattered in memory and a sync does little with each, so it waits on memory more than it
    // works: the records, volumes and places a few volumes ahead are asked for early.
    const std::size_t n = volumes_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The nearer requests read through what the farther ones fetched: first the record, then
        // its volume, then the volume's place. The bounds keep the last few rounds inside the
        // list.
        if (i + 8 < n) __builtin_prefetch(volumes_[i + 8].get());
        if (i + 4 < n) __builtin_prefetch(volumes_[i + 4]->volume);
        if (i + 2 < n) __builtin_prefetch(&volumes_[i + 2]->volume->object().place());
        sync_volume(*volumes_[i]);
    }
    // Bodies come after volumes, because a volume's change may rebuild its body, and a force
    // applied to the old rigid body would be lost.
    for (std::size_t i = 0; i < bodies_.size(); ++i)
        sync_body(*bodies_[i]);
    const auto dt = static_cast<btScalar>(step_duration());
    const auto t0 = std::chrono::steady_clock::now();
    // With 0 substeps Bullet advances once by exactly dt and carries no time over to the next
    // call.
    impl_->world.stepSimulation(dt, 0, dt);
    bullet_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Done before the events go out, so whoever receives them reads the places and velocities of
    // this step.
    for (std::size_t i = 0; i < bodies_.size(); ++i)
        write_back(*bodies_[i]);
    collect_pairs();
    deliver_events();
}

}  // namespace vezu
