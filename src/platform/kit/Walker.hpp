#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/core/Ref.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// Walks its object from two input axes, at every fixed step: "Vertical" forward and back,
// "Horizontal" right and left, along a camera's heading when `camera` is set (so pushing up walks
// away from the view) and along the world's axes otherwise. The stick's push is clamped to 1, so
// a diagonal is no faster. Moves the body through its character mover when it has one, else its
// place. Speed 0 holds it still; disabling it stops it too.
class Walker : public Behaviour {
    VEZU_COMPONENT(Walker)
public:
    float speed = 2.0f;  // units per second at full push
    Ref<SceneObject> camera;
    std::string horizontal_axis = "Horizontal";
    std::string vertical_axis = "Vertical";

    static void describe(Schema<Walker>& s);

    // The velocity of the last fixed step, in world axes (zero when it did not walk).
    const glm::vec3& motion() const { return motion_; }

protected:
    void on_fixed_step() override;
    void on_disabled() override { motion_ = glm::vec3(0.0f); }

private:
    glm::vec3 motion_{0.0f};
};

}  // namespace vezu
