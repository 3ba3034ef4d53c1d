/*
 * Turns the orbit angle from input, then places the camera around its target and faces it there.
 * The angle keeps turning even while there is no target to follow.
 */
#include "platform/kit/OrbitCamera.hpp"

#include <cmath>

#include "platform/content/Schema.hpp"
#include "platform/io/Input.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void OrbitCamera::describe(Schema<OrbitCamera>& s) {
    s.field("target", &OrbitCamera::target)
        .field("speed", &OrbitCamera::speed)
        .field("distance", &OrbitCamera::distance)
        .range(0, 1000)
        .field("height", &OrbitCamera::height)
        .field("yaw", &OrbitCamera::yaw)
        .field("axis", &OrbitCamera::axis);
}

void OrbitCamera::on_after_frame() {
    if (!axis.empty())
        if (const Input* input = world().service<Input>()) {
            // Scaled by game time, so the turn does not depend on frame rate: full push at speed
            // 90 for half a second adds 45 degrees.
            yaw += input->axis(axis) * speed * static_cast<float>(clock().delta_time());
            // Kept in -180..180, so the dump stays readable after long turns.
            yaw = static_cast<float>(std::remainder(static_cast<double>(yaw), 360.0));
        }
    SceneObject* t = target.get();
    if (t == nullptr) return;
    const glm::vec3 focus = t->place().position();
    // At yaw 0 with the default height and distance the offset is (0, 2, -5).
    const glm::vec3 offset = quat_from_euler({0.0f, yaw, 0.0f}) * glm::vec3(0.0f, height, -distance);
    object().place().set_position(focus + offset);
    object().place().look_at(focus);
}

}  // namespace vezu
