#include "platform/physics/Physics.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <btBulletDynamicsCommon.h>
#include <fmt/format.h>

#include "platform/content/Content.hpp"
#include "platform/physics/CrowdBroadphase.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/TriggerVolume.hpp"

namespace vezu {

namespace {

constexpr int kFlagTrigger = 1;
// A dynamic body: it needs contacts with solids too, for its collision response.
constexpr int kFlagMoving = 2;
constexpr float kAngularDrag = 0.05f;
constexpr const char* kIgnoreRaycast = "Ignore Raycast";

btVector3 to_bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 to_glm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion to_bt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
glm::quat to_glm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(const glm::quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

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
    p.rotation = glm::normalize(p.rotation);
    return p;
}

btTransform to_bt(const Pose& p) {
    return btTransform(to_bt(p.rotation), to_bt(p.position));
}

// Bullet scales a velocity by (1 - damping)^dt; our drag keeps max(0, 1 - drag x dt) per step.
float damping_for(float drag, float dt) {
    if (!(drag > 0.0f) || !(dt > 0.0f)) return 0.0f;
    const float keep = 1.0f - drag * dt;
    if (keep <= 0.0f) return 1.0f;
    return std::clamp(1.0f - std::pow(keep, 1.0f / dt), 0.0f, 1.0f);
}

bool is_within(const SceneObject* o, const SceneObject* ancestor) {
    for (; o != nullptr; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

}  // namespace

// What one of our collision objects stands for; Bullet's user pointer points here.
struct ColliderTag {
    const SceneObject* owner = nullptr;   // two collision objects of one owner never meet
    const SceneObject* object = nullptr;  // the object of the volume or body
    VolumeRecord* volume = nullptr;       // a volume standing alone
    BodyRecord* body = nullptr;           // a body, with its volumes as parts
    int flags = 0;
};

namespace {
const ColliderTag* tag_of(const void* collision_object) {
    if (collision_object == nullptr) return nullptr;
    return static_cast<const ColliderTag*>(
        static_cast<const btCollisionObject*>(collision_object)->getUserPointer());
}
}  // namespace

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
    glm::vec3 written_velocity{0.0f};
    float requested_mass = 1.0f;
    ColliderTag tag;
    int reported_layer = -1;
    bool reported_place = false;
};

namespace {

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

VolumeRecord* part_of(const ColliderTag& t, int index) {
    if (t.volume != nullptr) return t.volume;
    if (t.body == nullptr || t.body->parts.empty()) return nullptr;
    if (t.body->parts.size() == 1) return t.body->parts.front();
    if (index < 0 || static_cast<std::size_t>(index) >= t.body->parts.size()) return nullptr;
    return t.body->parts[static_cast<std::size_t>(index)];
}

// The world transform of a volume's shape as Bullet holds it now.
bool shape_transform(const VolumeRecord& r, btTransform& out) {
    if (r.object && r.in_world) {
        out = r.object->getWorldTransform();
        return true;
    }
    if (r.body != nullptr && r.body->rigid) {
        out = r.body->rigid->getWorldTransform();
        if (r.body->compound) {
            auto it = std::find(r.body->parts.begin(), r.body->parts.end(), &r);
            if (it == r.body->parts.end()) return false;
            out = out * r.body->compound->getChildTransform(static_cast<int>(it - r.body->parts.begin()));
        }
        return true;
    }
    return false;
}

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
            const float half = r.dims.y * 0.5f;
            const glm::vec3 axis_point{0.0f, std::clamp(p.y, -half, half), 0.0f};
            const glm::vec3 d = p - axis_point;
            return glm::dot(d, d) <= r.dims.x * r.dims.x;
        }
    }
    return false;
}

// The shape a volume asks for at this world scale.
struct ShapeSetup {
    VolumeShape shape = VolumeShape::box;
    glm::vec3 dims{0.0f};
    glm::vec3 center{0.0f};
    bool usable = false;
};

ShapeSetup setup_of(const TriggerVolume& v, const glm::vec3& scale) {
    ShapeSetup s;
    s.shape = v.shape;
    const glm::vec3 a = glm::abs(scale);
    s.center = v.center * scale;
    switch (v.shape) {
        case VolumeShape::box:
            s.dims = glm::abs(v.size * a) * 0.5f;
            s.usable = s.dims.x > 0.0f && s.dims.y > 0.0f && s.dims.z > 0.0f;
            break;
        case VolumeShape::sphere:
            s.dims = {v.radius * std::max({a.x, a.y, a.z}), 0.0f, 0.0f};
            s.usable = s.dims.x > 0.0f;
            break;
        case VolumeShape::capsule: {
            const float r = v.radius * std::max(a.x, a.z);
            const float h = v.height * a.y;
            s.dims = {r, std::max(0.0f, h - 2.0f * r), 0.0f};
            s.usable = r > 0.0f && h >= 0.0f;
            break;
        }
    }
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

bool Physics::Pair::operator<(const Pair& o) const {
    return std::tie(object_a, object_b, serial_a, serial_b) <
           std::tie(o.object_a, o.object_b, o.serial_a, o.serial_b);
}

bool Physics::Pair::same(const Pair& o) const {
    return serial_a == o.serial_a && serial_b == o.serial_b;
}

// ---- life ----------------------------------------------------------------------------------

Physics::Physics(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    touch_.fill(kAllLayers);
    adopt_content_layers();
    // Content's layer table is read after the facilities are installed: take it when a scene is
    // built from it.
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

// ---- layers --------------------------------------------------------------------------------

void Physics::set_layers(std::vector<std::string> names, const std::function<bool(int, int)>& touch) {
    layers_explicit_ = true;
    if (names.size() > static_cast<std::size_t>(kMaxLayers)) {
        note(fmt::format("{} layers given, only the first {} are used", names.size(), kMaxLayers));
        names.resize(kMaxLayers);
    }
    layer_names_ = std::move(names);
    const int n = layer_names_.empty() ? kMaxLayers : static_cast<int>(layer_names_.size());
    touch_.fill(0);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            if (!touch || (touch(a, b) && touch(b, a))) touch_[a] |= 1u << b;
    apply_layers();
}

void Physics::set_layers_touch(int a, int b, bool touch) {
    if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) {
        note(fmt::format("set_layers_touch({}, {}): layers are numbered 0 to {}", a, b, kMaxLayers - 1));
        return;
    }
    layers_explicit_ = true;
    if (touch) {
        touch_[a] |= 1u << b;
        touch_[b] |= 1u << a;
    } else {
        touch_[a] &= ~(1u << b);
        touch_[b] &= ~(1u << a);
    }
    apply_layers();
}

bool Physics::layers_touch(int a, int b) const {
    if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return false;
    return (touch_[a] >> b) & 1u;
}

std::uint32_t Physics::touch_row(int layer) const {
    return layer < 0 || layer >= kMaxLayers ? 0u : touch_[layer];
}

int Physics::layer_index(std::string_view name) const {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < layer_names_.size(); ++i)
        if (layer_names_[i] == name) return static_cast<int>(i);
    return -1;
}

std::uint32_t Physics::layer_mask(std::initializer_list<std::string_view> names) const {
    std::uint32_t mask = 0;
    for (std::string_view n : names)
        if (int i = layer_index(n); i >= 0) mask |= 1u << i;
    return mask;
}

std::uint32_t Physics::default_mask() const {
    const int ignore = layer_index(kIgnoreRaycast);
    return ignore < 0 ? kAllLayers : ~(1u << ignore);
}

void Physics::adopt_content_layers() {
    if (layers_explicit_) return;
    const ContentLibrary* content = world_.service<ContentLibrary>();
    if (content == nullptr) return;
    const auto& names = content->layer_names();
    const int n = std::min(static_cast<int>(names.size()), kMaxLayers);
    std::array<std::uint32_t, kMaxLayers> touch{};
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            if (content->layers_touch(a, b)) touch[a] |= 1u << b;
    if (n == 0) touch.fill(kAllLayers);
    std::vector<std::string> kept(names.begin(), names.begin() + n);
    std::uint32_t crowd = 0;
    for (const std::string& name : content->crowd_layers())
        for (int l = 0; l < n; ++l)
            if (kept[static_cast<std::size_t>(l)] == name) crowd |= 1u << l;
    if (kept == layer_names_ && touch == touch_ && crowd == crowd_layers_) return;
    layer_names_ = std::move(kept);
    touch_ = touch;
    crowd_layers_ = crowd;
    apply_layers();
}

void Physics::set_crowd_layers(std::uint32_t layers) {
    layers_explicit_ = true;
    crowd_layers_ = layers;
    apply_layers();
}

std::uint32_t Physics::crowd_groups() const {
    // A crowd layer that touches itself or an earlier crowd layer is left out: its volumes must
    // still be tested against each other.
    std::uint32_t kept = 0;
    for (int l = 0; l < kMaxLayers; ++l) {
        const std::uint32_t bit = 1u << l;
        if ((crowd_layers_ & bit) == 0 || (touch_[static_cast<std::size_t>(l)] & (kept | bit)) != 0) continue;
        kept |= bit;
    }
    return kept;
}

void Physics::apply_layers() {
    // Bullet filters a pair once, when it forms: everything joins again under the new table (and
    // goes to the crowd tree or not by it).
    impl_->broadphase.set_crowd_groups(static_cast<int>(crowd_groups()));
    for (auto& r : volumes_)
        r->built = false;
    for (auto& b : bodies_)
        b->dirty = true;
    for (std::size_t i = 0; i < volumes_.size(); ++i)
        sync_volume(*volumes_[i]);
    for (std::size_t i = 0; i < bodies_.size(); ++i)
        if (bodies_[i]->dirty) rebuild_body(*bodies_[i]);
}

int Physics::checked_layer(int& reported, const SceneObject& o) {
    const int layer = o.layer();
    if (layer < 0 || layer >= kMaxLayers) {
        if (reported != layer)
            note(fmt::format("\"{}\" is on layer {}; layers are numbered 0 to {}, so it counts as layer 0",
                             o.path(), layer, kMaxLayers - 1));
        reported = layer;
        return 0;
    }
    if (!layer_names_.empty() && static_cast<std::size_t>(layer) >= layer_names_.size() && reported != layer)
        note(fmt::format("\"{}\" is on layer {}, which the layer table does not have: it touches nothing",
                         o.path(), layer));
    reported = layer;
    return layer;
}

// ---- registration --------------------------------------------------------------------------

const SceneObject* Physics::owner_of(const SceneObject& o) const {
    // A volume below a body is part of that body: it never meets the body's own volumes.
    if (o.parent() == nullptr) return &o;
    for (const SceneObject* p = &o; p != nullptr; p = p->parent())
        if (body_by_object_.count(p) != 0) return p;
    return &o;
}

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
    if (v.record_ != nullptr || !v.alive()) return;
    auto rec = std::make_unique<VolumeRecord>();
    rec->volume = &v;
    rec->index = volumes_.size();
    if (v.serial_ == 0) v.serial_ = next_serial_++;
    v.record_ = rec.get();
    v.physics_ = this;
    volumes_.push_back(std::move(rec));
    sync_volume(*volumes_.back());
}

void Physics::remove_volume(TriggerVolume& v) {
    VolumeRecord* r = v.record_;
    if (r == nullptr) return;
    detach_volume(*r);
    v.record_ = nullptr;
    const std::size_t at = r->index;
    if (at + 1 != volumes_.size()) {
        std::swap(volumes_[at], volumes_.back());
        volumes_[at]->index = at;
    }
    volumes_.pop_back();
}

void Physics::add_body(PhysicsBody& b) {
    if (b.record_ != nullptr || !b.alive()) return;
    SceneObject& o = b.object();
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
    ++bodies_serial_;
    // The object's solid volumes become the body's shape.
    for (const auto& c : o.components()) {
        auto* v = dynamic_cast<TriggerVolume*>(c.get());
        if (v == nullptr || v->record_ == nullptr) continue;
        VolumeRecord& r = *v->record_;
        if (r.trigger || !r.usable) continue;
        detach_volume(r);
        r.body = &br;
        br.parts.push_back(&r);
    }
    rebuild_body(br);
}

void Physics::remove_body(PhysicsBody& b) {
    BodyRecord* rec = b.record_;
    if (rec == nullptr) return;
    if (rec->rigid) impl_->world.removeRigidBody(rec->rigid.get());
    rec->rigid.reset();
    rec->compound.reset();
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

void Physics::detach_volume(VolumeRecord& r) {
    if (r.body != nullptr) {
        BodyRecord* b = r.body;
        r.body = nullptr;
        std::erase(b->parts, &r);
        rebuild_body(*b);
    }
    if (r.object && r.in_world) impl_->world.removeCollisionObject(r.object.get());
    r.in_world = false;
    r.object.reset();
}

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
    if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    r.object->setCollisionFlags(flags);
    // Volumes never sleep: a resting trigger must still see what walks into it.
    r.object->setActivationState(DISABLE_DEACTIVATION);
    r.tag = ColliderTag{r.owner, &o, &r, nullptr, r.trigger ? kFlagTrigger : 0};
    r.object->setUserPointer(&r.tag);
    place_volume(r);
    impl_->world.addCollisionObject(r.object.get(), static_cast<int>(1u << r.layer),
                                    static_cast<int>(touch_row(r.layer)));
    r.in_world = true;
}

void Physics::place_volume(VolumeRecord& r) {
    if (!r.object) return;
    const Pose p = world_pose(r.volume->object());
    if (!finite(p.position) || !finite(p.rotation)) return;
    r.object->setWorldTransform(btTransform(to_bt(p.rotation), to_bt(p.position + p.rotation * r.center)));
}

// ---- per step ------------------------------------------------------------------------------

void Physics::sync_volume(VolumeRecord& r) {
    const TriggerVolume& v = *r.volume;
    const SceneObject& o = v.object();
    const Pose pose = world_pose(o);
    const ShapeSetup setup = setup_of(v, pose.scale);
    const int layer = checked_layer(r.reported_layer, o);
    // A part of a body takes the body's layer and owner; only its figures matter here.
    const bool standing = r.body == nullptr;
    const SceneObject* owner = standing || !r.built ? cached_owner_of(r) : r.owner;
    const bool shape_changed =
        !r.built || setup.shape != r.shape || setup.dims != r.dims || setup.usable != r.usable;
    const bool changed = shape_changed || setup.center != r.center || v.is_trigger != r.trigger ||
                         (standing && (layer != r.layer || owner != r.owner)) ||
                         (standing && !v.is_trigger && setup.usable && body_by_object_.count(&o) != 0);
    if (changed) {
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
    if (!r.object || !r.in_world) return;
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
}

void Physics::rebuild_body(BodyRecord& b) {
    PhysicsBody& pb = *b.body;
    const SceneObject& o = pb.object();
    btVector3 linear = finite(pb.velocity) ? to_bt(pb.velocity) : btVector3(0, 0, 0);
    btVector3 angular(0, 0, 0);
    if (b.rigid) {
        // The simulated velocity, unless code has just written one.
        if (!b.kinematic && pb.velocity == b.written_velocity) linear = b.rigid->getLinearVelocity();
        angular = b.rigid->getAngularVelocity();
        impl_->world.removeRigidBody(b.rigid.get());
        b.rigid.reset();
    }
    b.compound.reset();

    b.kinematic = pb.is_kinematic;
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

    btCollisionShape* shape = &b.empty;
    b.offset = btTransform::getIdentity();
    if (b.parts.size() == 1) {
        shape = b.parts.front()->shape_bt.get();
        b.offset.setOrigin(to_bt(b.parts.front()->center));
    } else if (b.parts.size() > 1) {
        b.compound = std::make_unique<btCompoundShape>();
        for (VolumeRecord* r : b.parts)
            b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), to_bt(r->center)),
                                      r->shape_bt.get());
        shape = b.compound.get();
    }
    const float dt = static_cast<float>(step_duration());
    const float mass = b.kinematic ? 0.0f : b.mass;
    btVector3 inertia(0, 0, 0);
    if (!b.kinematic && !b.freeze && !b.parts.empty()) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_linearDamping = damping_for(std::max(0.0f, b.drag), dt);
    info.m_angularDamping = damping_for(kAngularDrag, dt);
    b.rigid = std::make_unique<btRigidBody>(info);
    btRigidBody& rb = *b.rigid;
    if (b.kinematic) rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(b.gravity && !b.kinematic ? btVector3(0, kGravity, 0) : btVector3(0, 0, 0));
    rb.setActivationState(DISABLE_DEACTIVATION);
    if (b.freeze) rb.setAngularFactor(0.0f);
    const Pose pose = world_pose(o);
    if (finite(pose.position) && finite(pose.rotation)) {
        const btTransform t = to_bt(pose) * b.offset;
        rb.setWorldTransform(t);
        rb.setInterpolationWorldTransform(t);
    }
    if (!b.kinematic) {
        rb.setLinearVelocity(linear);
        rb.setAngularVelocity(b.freeze ? btVector3(0, 0, 0) : angular);
    }
    b.tag = ColliderTag{&o, &o, nullptr, &b, b.kinematic ? 0 : kFlagMoving};
    rb.setUserPointer(&b.tag);
    const bool touches = !b.parts.empty();
    impl_->world.addRigidBody(&rb, touches ? static_cast<int>(1u << b.layer) : 0,
                              touches ? static_cast<int>(touch_row(b.layer)) : 0);
    b.written = pose;
    b.written_velocity = pb.velocity;
    b.dirty = false;
}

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
    const Pose pose = world_pose(o);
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
        // Bullet takes the body's velocity from this move, so that it pushes what it meets.
        rb.setWorldTransform(to_bt(pose) * b.offset);
        b.written = pose;
        return;
    }
    if (!(pose == b.written)) {
        // Code moved the object: the body goes there, keeping its velocity.
        const btTransform t = to_bt(pose) * b.offset;
        rb.setWorldTransform(t);
        rb.setInterpolationWorldTransform(t);
        b.written = pose;
    }
    if (pb.velocity != b.written_velocity) {
        if (finite(pb.velocity))
            rb.setLinearVelocity(to_bt(pb.velocity));
        else
            note(fmt::format("\"{}\": PhysicsBody velocity is not a number; left as it was", o.path()));
        b.written_velocity = pb.velocity;
    }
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
    pb.velocity = to_glm(rb.getLinearVelocity());
    b.written_velocity = pb.velocity;
    if (b.kinematic) return;
    SceneObject& o = pb.object();
    const btTransform t = rb.getWorldTransform() * b.offset.inverse();
    o.place().set_position(to_glm(t.getOrigin()));
    if (!b.freeze) o.place().set_rotation(to_glm(t.getRotation()));
    b.written = world_pose(o);
}

void Physics::sync_transforms() {
    for (auto& r : volumes_)
        if (r->object && r->in_world) place_volume(*r);
    for (auto& b : bodies_) {
        if (!b->rigid) continue;
        const Pose pose = world_pose(b->body->object());
        if (!finite(pose.position) || !finite(pose.rotation) || pose == b->written) continue;
        b->rigid->setWorldTransform(to_bt(pose) * b->offset);
        if (!b->kinematic) b->rigid->setInterpolationWorldTransform(to_bt(pose) * b->offset);
        b->written = pose;
    }
    impl_->world.updateAabbs();
}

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
    // By index: a sync may rebuild a body, never add or remove a record.
    for (std::size_t i = 0; i < volumes_.size(); ++i)
        sync_volume(*volumes_[i]);
    for (std::size_t i = 0; i < bodies_.size(); ++i)
        sync_body(*bodies_[i]);
    const auto dt = static_cast<btScalar>(step_duration());
    impl_->world.stepSimulation(dt, 0, dt);
    for (std::size_t i = 0; i < bodies_.size(); ++i)
        write_back(*bodies_[i]);
    collect_pairs();
    deliver_events();
}

// ---- pairs and events ----------------------------------------------------------------------

void Physics::collect_pairs() {
    current_.clear();
    btDispatcher& d = impl_->dispatcher;
    const int n = d.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        const int count = m->getNumContacts();
        if (count == 0) continue;
        const ColliderTag* ta = tag_of(m->getBody0());
        const ColliderTag* tb = tag_of(m->getBody1());
        // Two solids send nothing.
        if (ta == nullptr || tb == nullptr || ((ta->flags | tb->flags) & kFlagTrigger) == 0) continue;
        const btManifoldPoint* touching = nullptr;
        for (int k = 0; k < count && touching == nullptr; ++k)
            // Sharing volume, not merely faces: a zone laid on a floor does not touch it.
            if (m->getContactPoint(k).getDistance() < 0.0f) touching = &m->getContactPoint(k);
        if (touching == nullptr) continue;
        VolumeRecord* va = part_of(*ta, touching->m_index0);
        VolumeRecord* vb = part_of(*tb, touching->m_index1);
        if (va == nullptr || vb == nullptr || va == vb) continue;
        Pair p;
        TriggerVolume* a = va->volume;
        TriggerVolume* b = vb->volume;
        auto key = [](const TriggerVolume* v) { return std::make_pair(v->object().id(), v->serial_); };
        if (key(b) < key(a)) std::swap(a, b);
        p.object_a = a->object().id();
        p.object_b = b->object().id();
        p.serial_a = a->serial_;
        p.serial_b = b->serial_;
        p.a.reset(a);
        p.b.reset(b);
        current_.push_back(std::move(p));
    }
    std::sort(current_.begin(), current_.end());
    current_.erase(
        std::unique(current_.begin(), current_.end(), [](const Pair& x, const Pair& y) { return x.same(y); }),
        current_.end());
}

namespace {

void notify(const Ref<TriggerVolume>& self, const Ref<TriggerVolume>& other, bool enter) {
    TriggerVolume* s = self.get();
    if (s == nullptr) return;
    SceneObject& o = s->object();
    // By index, checking both volumes before each call: a handler may add components, switch
    // things off or destroy either object.
    for (std::size_t i = 0; i < o.components().size(); ++i) {
        if (!self || !other) return;
        auto* b = dynamic_cast<Behaviour*>(o.components()[i].get());
        if (b == nullptr || !b->alive() || !b->is_active_and_enabled()) continue;
        if (enter)
            b->on_trigger_enter(*other);
        else
            b->on_trigger_exit(*other);
    }
}

}  // namespace

void Physics::deliver_events() {
    // Compare with the last step's pairs: both lists are sorted.
    std::vector<Pair> exits;
    std::vector<std::size_t> enters;
    std::size_t i = 0, j = 0;
    while (i < pairs_.size() || j < current_.size()) {
        if (j == current_.size() || (i < pairs_.size() && pairs_[i] < current_[j])) {
            exits.push_back(std::move(pairs_[i++]));
        } else if (i == pairs_.size() || current_[j] < pairs_[i]) {
            enters.push_back(j++);
        } else {
            ++i;
            ++j;
        }
    }
    // The new list is in place before any handler runs; handlers see a settled physics world.
    pairs_.swap(current_);
    current_.clear();

    // Destroyed volumes leave without a word: there is nothing left to hand over.
    for (const Pair& p : exits) {
        if (!p.a || !p.b) continue;
        notify(p.a, p.b, false);
        notify(p.b, p.a, false);
    }
    std::vector<std::size_t> dropped;
    for (std::size_t k : enters) {
        // Copies: a handler may add volumes, which never touches this list, but keep it plain.
        const Ref<TriggerVolume> a = pairs_[k].a;
        const Ref<TriggerVolume> b = pairs_[k].b;
        // A volume switched off or destroyed by an earlier handler of this step does not enter:
        // a weapon that struck once is off before it meets the next target.
        if (!a || !b || !a->is_in_physics() || !b->is_in_physics()) {
            dropped.push_back(k);
            continue;
        }
        notify(a, b, true);
        notify(b, a, true);
    }
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it)
        pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(*it));
}

// ---- queries -------------------------------------------------------------------------------

namespace {

struct LineCallback : btCollisionWorld::RayResultCallback {
    std::uint32_t mask;
    bool triggers;
    glm::vec3 from;
    VolumeRecord* best = nullptr;
    btVector3 normal{0, 0, 0};

    LineCallback(std::uint32_t m, bool t, const glm::vec3& f) : mask(m), triggers(t), from(f) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if ((static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & mask) == 0) return false;
        const ColliderTag* t = tag_of(proxy->m_clientObject);
        return t != nullptr && (triggers || (t->flags & kFlagTrigger) == 0);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        const ColliderTag* t = tag_of(r.m_collisionObject);
        if (t == nullptr) return m_closestHitFraction;
        const int part = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        VolumeRecord* v = part_of(*t, part);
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
    if (!(length > 1e-6f)) return false;
    LineCallback cb(mask, hit_triggers, from);
    impl_->world.rayTest(to_bt(from), to_bt(to), cb);
    if (cb.best == nullptr) return false;
    if (hit != nullptr) {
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

namespace {

bool blocks_mover(btBroadphaseProxy* proxy, std::uint32_t mask, const SceneObject* self) {
    if ((static_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & mask) == 0) return false;
    const ColliderTag* t = tag_of(proxy->m_clientObject);
    return t != nullptr && (t->flags & kFlagTrigger) == 0 && !is_within(t->object, self);
}

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    const SceneObject* self;
    std::uint32_t mask;
    btVector3 motion;
    SweepCallback(const btVector3& from, const btVector3& to, const SceneObject* s, std::uint32_t m)
        : ClosestConvexResultCallback(from, to), self(s), mask(m), motion(to - from) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override { return blocks_mover(proxy, mask, self); }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        btVector3 n = normal_in_world
                          ? r.m_hitNormalLocal
                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Moving away from a surface, or along one we touch, is free (a graze at the skin's depth
        // is mended by the next move's push out).
        if (n.dot(motion) >= -1e-3f * motion.length()) return m_closestHitFraction;
        r.m_hitNormalLocal = n;
        return ClosestConvexResultCallback::addSingleResult(r, true);
    }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* me;
    const SceneObject* self;
    std::uint32_t mask;
    btVector3 push{0, 0, 0};
    btScalar deepest = 0;
    OverlapCallback(const btCollisionObject* m, const SceneObject* s, std::uint32_t k)
        : me(m), self(s), mask(k) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override { return blocks_mover(proxy, mask, self); }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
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

bool Physics::sweep_capsule(float radius, float height, const glm::vec3& from, const glm::vec3& to,
                            const SceneObject& self, std::uint32_t mask, SweepHit& hit) {
    hit = SweepHit{};
    if (glm::dot(to - from, to - from) < 1e-12f) return false;
    btCapsuleShape capsule = upright_capsule(radius, height);
    const btTransform a(btQuaternion::getIdentity(), to_bt(from));
    const btTransform b(btQuaternion::getIdentity(), to_bt(to));
    SweepCallback cb(a.getOrigin(), b.getOrigin(), &self, mask);
    impl_->world.convexSweepTest(&capsule, a, b, cb, 0.0f);
    if (!cb.hasHit()) return false;
    hit.fraction = std::clamp(static_cast<float>(cb.m_closestHitFraction), 0.0f, 1.0f);
    hit.normal = glm::normalize(to_glm(cb.m_hitNormalWorld));
    hit.point = to_glm(cb.m_hitPointWorld);
    return true;
}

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

glm::vec3 Physics::depenetrate_capsule(float radius, float height, const glm::vec3& centre,
                                       const SceneObject& self, std::uint32_t mask) {
    btCapsuleShape capsule = upright_capsule(radius, height);
    btCollisionObject probe;
    probe.setCollisionShape(&capsule);
    glm::vec3 at = centre;
    for (int round = 0; round < 4; ++round) {
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(at)));
        OverlapCallback cb(&probe, &self, mask);
        impl_->world.contactTest(&probe, cb);
        if (cb.deepest <= 1e-4f) break;
        at += to_glm(cb.push) + glm::normalize(to_glm(cb.push)) * 1e-3f;
    }
    return at;
}

bool Physics::volume_contains(const TriggerVolume& v, const glm::vec3& world_point) const {
    return v.record_ != nullptr && contains(*v.record_, world_point);
}

PhysicsBody* Physics::body_of(const TriggerVolume& v) const {
    return v.record_ != nullptr && v.record_->body != nullptr ? v.record_->body->body : nullptr;
}

}  // namespace vezu
