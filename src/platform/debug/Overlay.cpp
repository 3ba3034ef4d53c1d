/*
 * Collects coloured spheres and lines into one list that others read through `shapes`. Registered
 * drawers fill it when `draw` runs, and `on_input` empties it, so it has to run before the frame's
 * drawing. While disabled, shape calls add nothing.
 */
#include "platform/debug/Overlay.hpp"

#include <algorithm>

#include "platform/scene/Component.hpp"

namespace vezu {

void Overlay::set_enabled(bool on) {
    enabled_ = on;
    if (!on) shapes_.clear();
}

void Overlay::set_color(float r, float g, float b, float a) {
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    color_ = {unit(r), unit(g), unit(b), unit(a)};
}

void Overlay::solid_sphere(const glm::vec3& center, float radius) {
    if (!enabled_) return;
    Shape s;
    s.kind = Shape::Kind::sphere;
    s.color = color_;
    s.a = center;
    s.radius = radius;
    shapes_.push_back(s);
}

void Overlay::line(const glm::vec3& a, const glm::vec3& b) {
    if (!enabled_) return;
    Shape s;
    s.kind = Shape::Kind::line;
    s.color = color_;
    s.a = a;
    s.b = b;
    shapes_.push_back(s);
}

void Overlay::add_drawer(Component& owner, std::function<void(Overlay&)> draw) {
    if (draw) drawers_.push_back({Ref<Component>(owner), std::move(draw)});
}

void Overlay::remove_drawers(const Component& owner) {
    std::erase_if(drawers_, [&](const Drawer& d) { return !d.owner || d.owner.get() == &owner; });
}

void Overlay::draw() {
    // Done before the enabled check, so drawers of destroyed owners go even while drawing is off.
    std::erase_if(drawers_, [](const Drawer& d) { return !d.owner; });
    if (!enabled_) return;
    // By index: a drawer may add or remove drawers.
    for (std::size_t i = 0; i < drawers_.size(); ++i) {
        Component* owner = drawers_[i].owner.get();
        if (owner == nullptr || !owner->is_active_and_enabled()) continue;
        // Called through a copy: a drawer that adds or removes drawers can move or destroy the
        // stored function while it is still running.
        auto fn = drawers_[i].draw;
        color_ = glm::vec4{1.0f};
        fn(*this);
    }
}

void Overlay::on_input() {
    shapes_.clear();
    color_ = glm::vec4{1.0f};
}

}  // namespace vezu
