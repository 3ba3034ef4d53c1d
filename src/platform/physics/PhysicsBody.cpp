/*
 * Binds a body's settings to content fields, enters the body in the world's Physics service while
 * it is enabled, and sums up forces for the next step.
 */
#include "platform/physics/PhysicsBody.hpp"

#include <cmath>

#include <fmt/format.h>

#include "platform/content/Schema.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void PhysicsBody::describe(Schema<PhysicsBody>& s) {
    s.field("mass", &PhysicsBody::mass)
        .range(0, 1000000)
        .field("drag", &PhysicsBody::drag)
        .range(0, 1000000)
        .field("is_kinematic", &PhysicsBody::is_kinematic)
        .field("use_gravity", &PhysicsBody::use_gravity)
        .field("freeze_rotation", &PhysicsBody::freeze_rotation)
        .field("force", &PhysicsBody::force)
        .field("velocity", &PhysicsBody::velocity);
}

void PhysicsBody::after_load(LoadContext& ctx, const std::string& pointer) {
    // Written as a negated test so that NaN fails too, as does 0.
    if (!(mass > 0.0f))
        schema_detail::fail(ctx, pointer + "/mass", fmt::format("a body needs a mass above 0, got {}", mass));
}

void PhysicsBody::add_force(const glm::vec3& f) {
    // One NaN or infinite component drops the whole vector, since adding it would spoil the sum
    // for good.
    if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z)) {
        world().log().line(fmt::format(
            "physics: add_force on \"{}\" with a force that is not a number; ignored", object().path()));
        return;
    }
    // Calls add up: (1,0,0) then (2,0,0) leaves (3,0,0).
    pending_force_ += f;
}

void PhysicsBody::on_enabled() {
    // In a world without Physics the body stays unregistered.
    if (Physics* physics = world().service<Physics>()) physics->add_body(*this);
}

void PhysicsBody::on_disabled() {
    if (physics_ != nullptr) physics_->remove_body(*this);
}

void PhysicsBody::on_destroyed() {
    if (physics_ != nullptr) physics_->remove_body(*this);
    physics_ = nullptr;
}

}  // namespace vezu
