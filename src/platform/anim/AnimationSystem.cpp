#include "platform/anim/AnimationSystem.hpp"

#include <algorithm>

#include "platform/anim/AnimationController.hpp"
#include "platform/physics/BodyMotion.hpp"

namespace vezu {

void AnimationSystem::add(AnimationController& controller) {
    if (controller.listed_) return;
    controller.listed_ = true;
    controllers_.emplace_back(&controller);
}

namespace {

// Behaviours that have started and are enabled, among those whose class hears it (the object
// keeps that list as components are added); one added or enabled during this frame hears from the
// next frame on, after its start call. Plain pointers, checked for life before each call: objects
// destroyed during the frame are freed only at its end. `listeners` is the caller's buffer, a copy
// since a call may add components, kept so that a frame of many controllers allocates nothing.
void send_would_move(SceneObject& object, std::vector<Behaviour*>& listeners) {
    listeners.clear();
    for (Behaviour* b : object.would_move_listeners())
        if (b->alive()) listeners.push_back(b);
    for (Behaviour* b : listeners)
        if (b->alive() && b->has_started() && b->is_active_and_enabled()) b->on_would_move();
}

}  // namespace

void AnimationSystem::on_animate() {
    const double dt = world_.clock().delta_time();
    // By index over those listed now: one enabled during this pass runs from the next frame.
    const std::size_t n = controllers_.size();
    for (std::size_t i = 0; i < n; ++i) {
        AnimationController* c = controllers_[i].get();
        if (c == nullptr || !c->is_active_and_enabled()) continue;
        c->evaluate(dt);
        if (!c->alive() || !c->is_active_and_enabled()) continue;
        send_would_move(c->object(), listeners_);
        if (c->alive() && c->is_active_and_enabled() && c->root_motion &&
            c->delta_position() != glm::vec3(0.0f))
            move_body(c->object(), c->delta_position());
    }
    listeners_.clear();
    // Controllers that stopped running leave the list; enabling one again lists it again.
    std::erase_if(controllers_, [](const Ref<AnimationController>& r) {
        AnimationController* c = r.get();
        if (c == nullptr) return true;
        if (c->is_active_and_enabled()) return false;
        c->listed_ = false;
        return true;
    });
}

std::size_t AnimationSystem::running_count() const {
    return static_cast<std::size_t>(
        std::count_if(controllers_.begin(), controllers_.end(),
                      [](const auto& r) { return r.get() != nullptr && r->is_active_and_enabled(); }));
}

}  // namespace vezu
