/*
 * Turns two input axes into a ground velocity and moves the body by it each fixed step. The
 * velocity stays in motion_, which Turner reads for its heading.
 */
#include "platform/kit/Walker.hpp"

#include <glm/geometric.hpp>

#include "platform/content/Schema.hpp"
#include "platform/io/Input.hpp"
#include "platform/physics/BodyMotion.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void Walker::describe(Schema<Walker>& s) {
    s.field("speed", &Walker::speed)
        .field("camera", &Walker::camera)
        .field("horizontal_axis", &Walker::horizontal_axis)
        .field("vertical_axis", &Walker::vertical_axis);
}

void Walker::on_fixed_step() {
    // Cleared before the early returns, so a step without walking reports zero.
    motion_ = glm::vec3(0.0f);
    const Input* input = world().service<Input>();
    if (input == nullptr || speed == 0.0f) return;
    const float h = input->axis(horizontal_axis);
    const float v = input->axis(vertical_axis);
    if (h == 0.0f && v == 0.0f) return;

    glm::vec3 forward = axes::forward;
    if (SceneObject* view = camera.get()) {
        // The camera's heading on the ground; one looking straight down keeps the world's axes.
        glm::vec3 f = view->place().forward();
        f.y = 0.0f;
        if (glm::length(f) > 1e-4f) forward = glm::normalize(f);
    }
    const glm::vec3 right = glm::cross(axes::up, forward);
    glm::vec3 push = right * h + forward * v;
    // Full push on both axes has length 1.41 and is scaled back to 1; a half push of 0.5 is left
    // alone, so slow walking still works.
    if (glm::length(push) > 1.0f) push = glm::normalize(push);
    motion_ = push * speed;
    move_body(object(), motion_ * static_cast<float>(clock().fixed_delta_time()));
}

}  // namespace vezu
