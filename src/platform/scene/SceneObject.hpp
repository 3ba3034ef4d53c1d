#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Ref.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/Place.hpp"

namespace vezu {

class Behaviour;
class World;

// An object of the scene: name, tag, physics layer, active flag, parent and children, place and
// components. The world owns every object; an object owns its components.
class SceneObject : public Lived {
public:
    SceneObject(World& world, std::uint64_t id, std::string name);
    ~SceneObject() override;

    World& world() const { return world_; }
    std::uint64_t id() const { return id_; }

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag);
    bool compare_tag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void set_layer(int layer) { layer_ = layer; }

    // The object's own flag, and whether it and all its ancestors are on.
    bool active_self() const { return active_self_; }
    bool active() const { return active_in_hierarchy_; }
    void set_active(bool on);
    bool is_destroyed() const { return destroyed_; }

    SceneObject* parent() const { return parent_; }
    // Keeps the world place by default, as moving an object under another should not move it.
    void set_parent(SceneObject* parent, bool keep_world_place = true);
    const std::vector<SceneObject*>& children() const { return children_; }
    SceneObject* child(std::size_t index) const {
        return index < children_.size() ? children_[index] : nullptr;
    }
    // The child with this name, or a descendant by relative path "A/B".
    SceneObject* find_child(std::string_view path) const;
    SceneObject& root();
    // Path from the scene root, names joined by '/'.
    std::string path() const;

    Place& place() { return place_; }
    const Place& place() const { return place_; }

    template <class T, class... Args>
    T& add(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        attach(std::move(component));
        return ref;
    }
    Component& add_component(std::unique_ptr<Component> component) { return attach(std::move(component)); }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // The behaviours among the components, in component order (kept as components are added;
    // they are never taken away), so that event dispatch needs no cast per component.
    const std::vector<Behaviour*>& behaviours() const { return behaviours_; }
    // Those of them whose class hears "would move" (kStageWouldMove), kept the same way.
    const std::vector<Behaviour*>& would_move_listeners() const { return would_move_listeners_; }

    // The first component of this type on the object, or nullptr.
    template <class T>
    T* get() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && t->alive()) return t;
        return nullptr;
    }
    // This object first, then its descendants depth first; inactive ones only when asked.
    template <class T>
    T* get_in_children(bool include_inactive = false) const {
        if (!include_inactive && !active_in_hierarchy_) return nullptr;
        if (T* t = get<T>()) return t;
        for (SceneObject* c : children_)
            if (T* t = c->get_in_children<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_all_in_children(bool include_inactive = false) const {
        std::vector<T*> out;
        collect<T>(out, include_inactive);
        return out;
    }
    // Only the direct children's components.
    template <class T>
    std::vector<T*> get_in_direct_children(bool include_inactive = false) const {
        std::vector<T*> out;
        for (SceneObject* c : children_)
            if (include_inactive || c->active())
                if (T* t = c->get<T>()) out.push_back(t);
        return out;
    }

private:
    friend class World;

    Component& attach(std::unique_ptr<Component> component);
    void refresh_activity();
    template <class T>
    void collect(std::vector<T*>& out, bool include_inactive) const {
        if (!include_inactive && !active_in_hierarchy_) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && t->alive()) out.push_back(t);
        for (SceneObject* c : children_)
            c->collect<T>(out, include_inactive);
    }

    World& world_;
    std::uint64_t id_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_self_ = true;
    bool active_in_hierarchy_ = true;
    bool awake_ = false;  // components are created on the first activation after awakening
    bool destroyed_ = false;
    bool survives_loads_ = false;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    Place place_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<Behaviour*> behaviours_;
    std::vector<Behaviour*> would_move_listeners_;
};

}  // namespace vezu
