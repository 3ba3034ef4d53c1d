#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/Ref.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

class AnimationController;

// Evaluates every running animation controller (enabled, on an active object) at the animation
// stage of the frame, by the frame's game-time delta, in the order the controllers were first
// enabled; right after each one it tells the behaviours of the controller's object where root
// motion would move the body (Behaviour::on_would_move), and applies that motion when the
// controller asks for it.
class AnimationSystem : public System {
public:
    explicit AnimationSystem(World& world) : world_(world) {}

    void on_animate() override;
    std::size_t running_count() const;

private:
    friend class AnimationController;
    void add(AnimationController& controller);

    World& world_;
    std::vector<Ref<AnimationController>> controllers_;
    std::vector<Behaviour*> listeners_;  // reused by every "would move" call
};

}  // namespace vezu
