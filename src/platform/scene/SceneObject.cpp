/*
 * Keeps an object's links, effective activity and component lists in step with the world that
 * holds it. Changes to the active flag or the parent both end in refresh_activity(), which carries
 * the result down the subtree and tells the world about awake objects. Calls made on the way can
 * change the hierarchy again, so state is stored before they go out and checked again afterwards.
 */
#include "platform/scene/SceneObject.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/scene/Behaviour.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

SceneObject::SceneObject(World& world, std::uint64_t id, std::string name)
    : world_(world), id_(id), name_(std::move(name)), place_(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::set_tag(std::string tag) {
    if (tag == tag_) return;
    std::string old = std::move(tag_);
    tag_ = std::move(tag);
    // The object already carries the new tag here, so the old one is passed alongside.
    if (!destroyed_) world_.tag_changed(*this, old);
}

void SceneObject::set_active(bool on) {
    if (destroyed_ || active_self_ == on) return;
    active_self_ = on;
    // Traced before the activity spreads, so this entry precedes any that the resulting calls
    // write. It records the object's own flag, even if an inactive parent keeps the object off.
    if (awake_ && world_.trace().wants("active"))
        world_.trace().emit("active", {{"obj", path()}, {"id", id_}, {"on", on}});
    refresh_activity();
}

void SceneObject::refresh_activity() {
    bool now = active_self_ && !destroyed_ && (parent_ == nullptr || parent_->active_in_hierarchy_);
    // Descendants depend on this object only through this value, so an unchanged result ends the
    // walk. Switching on a child of an inactive parent stops here.
    if (now == active_in_hierarchy_) return;
    active_in_hierarchy_ = now;
    if (awake_) world_.activity_changed(*this, now);
    // A copy: a disabled or enabled call may reparent or destroy children.
    std::vector<SceneObject*> kids = children_;
    // A child that was moved elsewhere meanwhile is skipped, as set_parent() has refreshed it
    // already.
    for (SceneObject* c : kids)
        if (!c->destroyed_ && c->parent_ == this) c->refresh_activity();
}

void SceneObject::set_parent(SceneObject* parent, bool keep_world_place) {
    if (parent == parent_ || parent == this || destroyed_) return;
    // Refuse a cycle: the new parent may not sit below this object.
    for (SceneObject* p = parent; p != nullptr; p = p->parent_)
        if (p == this) return;
    // Read before the links change; afterwards these would be worked out under the new parent.
    glm::vec3 position = place_.position();
    glm::quat rotation = place_.rotation();
    if (parent_ != nullptr)
        std::erase(parent_->children_, this);
    else
        std::erase(world_.roots_, this);
    parent_ = parent;
    ++world_.hierarchy_serial_;
    place_.parent_changed();
    if (parent_ != nullptr)
        parent_->children_.push_back(this);
    else
        world_.roots_.push_back(this);
    // The setters convert through the current parent, so they must follow the relinking. Local
    // scale is left alone, so the world size can still change. Without this step the local values
    // stay and the object shifts with its new parent.
    if (keep_world_place) {
        place_.set_position(position);
        place_.set_rotation(rotation);
    }
    refresh_activity();
}

// For "A/B" the first pass takes "A" and leaves "B", and the second finds no slash and takes the
// rest. The first living match is followed without backtracking, so a second child "A" is not
// searched. An empty path gives this object.
SceneObject* SceneObject::find_child(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (SceneObject* c : at->children_)
            if (!c->destroyed_ && c->name_ == name) {
                next = c;
                break;
            }
        if (next == nullptr) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(at);
}

SceneObject& SceneObject::root() {
    SceneObject* at = this;
    while (at->parent_ != nullptr)
        at = at->parent_;
    return *at;
}

std::string SceneObject::path() const {
    if (parent_ == nullptr) return name_;
    return parent_->path() + "/" + name_;
}

Component& SceneObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.object_ = this;
    components_.push_back(std::move(component));
    if (destroyed_) {
        // Nothing runs on a destroyed object: the component ends with it at once, uncalled, and the
        // world never lists it (its memory goes with the object's at the end of the frame).
        world_.log().line(
            fmt::format("add: {} on the destroyed object \"{}\" gets no calls", c.type_name(), path()));
        c.send_destroyed();
        return c;
    }
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        behaviours_.push_back(b);
        if ((c.stages() & kStageWouldMove) != 0) would_move_listeners_.push_back(b);
    }
    world_.register_component(c);
    if (awake_ && active_in_hierarchy_ && !destroyed_) {
        c.send_created();
        // The created call may have disabled or destroyed the component or switched the object
        // off, so all three are checked again.
        if (c.enabled_ && active_in_hierarchy_ && !c.destroyed_) c.send_enabled();
    }
    return c;
}

std::string object_path(const SceneObject* o) {
    return o ? o->path() : std::string{};
}

}  // namespace vezu
