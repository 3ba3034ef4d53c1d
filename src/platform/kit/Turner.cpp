/*
 * Turns an object's heading gradually toward its horizontal motion, once per fixed step. Each step
 * takes the motion from an enabled Walker on the object, or else from the position stored by the
 * step before, and rotates by a capped angle. The stored position is refreshed in both cases, so
 * switching between the two sources causes no jump.
 */
#include "platform/kit/Turner.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "platform/content/Schema.hpp"
#include "platform/kit/Walker.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void Turner::describe(Schema<Turner>& s) {
    s.field("speed", &Turner::speed);
}

void Turner::on_start() {
    last_position_ = object().place().position();
    has_last_ = true;
}

void Turner::on_fixed_step() {
    const double dt = clock().fixed_delta_time();
    const glm::vec3 position = object().place().position();
    glm::vec3 motion{0.0f};
    if (const Walker* walker = object().get<Walker>(); walker != nullptr && walker->is_enabled())
        motion = walker->motion();
    else if (has_last_)
        motion = (position - last_position_) / static_cast<float>(dt);
    last_position_ = position;
    has_last_ = true;

    // Only ground motion gives a heading, and below this length the atan2 result would be noise.
    motion.y = 0.0f;
    if (speed <= 0.0f || glm::length(motion) < 1e-4f) return;
    // Headings about +Y: 0 faces +Z, 90 faces +X.
    const glm::vec3 facing = object().place().forward();
    const double want =
        glm::degrees(std::atan2(static_cast<double>(motion.x), static_cast<double>(motion.z)));
    const double have =
        glm::degrees(std::atan2(static_cast<double>(facing.x), static_cast<double>(facing.z)));
    double turn = std::remainder(want - have, 360.0);  // the short way, -180..180
    // At speed 360 and a step of 0.02 s the cap is 7.2 degrees; wanting 170 while facing -170
    // gives -20, clamped to -7.2.
    const double most = static_cast<double>(speed) * dt;
    turn = std::clamp(turn, -most, most);
    if (turn != 0.0) object().place().rotate_world({0.0f, static_cast<float>(turn), 0.0f});
}

}  // namespace vezu
