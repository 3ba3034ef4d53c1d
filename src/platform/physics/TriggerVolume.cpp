/*
 * Ties a volume component to the content loader and to the physics world. Loading checks the
 * shape's figures and fails at the offending field; enabling, disabling and destroying add the
 * volume to physics or take it out. Queries go through the stored physics pointer and give an
 * empty answer without one.
 */
#include "platform/physics/TriggerVolume.hpp"

#include <cmath>

#include <fmt/format.h>

#include "platform/content/Schema.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void TriggerVolume::describe(Schema<TriggerVolume>& s) {
    s.field("shape", &TriggerVolume::shape)
        .field("size", &TriggerVolume::size)
        .field("radius", &TriggerVolume::radius)
        .range(0, 10000)
        .field("height", &TriggerVolume::height)
        .range(0, 10000)
        .field("center", &TriggerVolume::center)
        .field("is_trigger", &TriggerVolume::is_trigger);
}

// Reports the first problem found and looks only at the figures the chosen shape uses, so a sphere
// with a negative `size` passes. `field` may be null, and is left alone when there is no problem.
std::string TriggerVolume::shape_problem(std::string* field) const {
    auto problem = [&](const char* name, std::string text) {
        if (field != nullptr) *field = name;
        return text;
    };
    // Infinity fails the finite test, as does a value that is not a number.
    auto positive = [](float x) { return std::isfinite(x) && x > 0.0f; };
    switch (shape) {
        case VolumeShape::box:
            if (!positive(size.x) || !positive(size.y) || !positive(size.z))
                return problem("size", fmt::format("a box needs every side above 0, got [{}, {}, {}]", size.x,
                                                   size.y, size.z));
            break;
        case VolumeShape::sphere:
            if (!positive(radius))
                return problem("radius", fmt::format("a sphere needs a radius above 0, got {}", radius));
            break;
        case VolumeShape::capsule:
            if (!positive(radius))
                return problem("radius", fmt::format("a capsule needs a radius above 0, got {}", radius));
            // Unlike the radius, a height of 0 is accepted; -1 is not.
            if (!std::isfinite(height) || height < 0.0f)
                return problem("height",
                               fmt::format("a capsule needs a height of 0 or more, got {}", height));
            break;
    }
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z))
        return problem("center", "the centre must be three numbers");
    return {};
}

void TriggerVolume::after_load(LoadContext& ctx, const std::string& pointer) {
    std::string field;
    const std::string problem = shape_problem(&field);
    // The field's name is added to the component's place in the content, so the error points at
    // the figure itself: a bad radius ends in "/radius".
    if (!problem.empty()) schema_detail::fail(ctx, pointer + "/" + field, problem);
}

PhysicsBody* TriggerVolume::attached_body() const {
    return physics_ != nullptr ? physics_->body_of(*this) : nullptr;
}

bool TriggerVolume::contains_point(const glm::vec3& world_point) const {
    return physics_ != nullptr && physics_->volume_contains(*this, world_point);
}

// Without a physics service the volume stays out, and is_in_physics stays false.
void TriggerVolume::on_enabled() {
    // Figures that make no shape keep it registered but touching nothing; the physics world says
    // so once, and takes the volume in when they are mended.
    if (Physics* physics = world().service<Physics>()) physics->add_volume(*this);
}

void TriggerVolume::on_disabled() {
    if (physics_ != nullptr) physics_->remove_volume(*this);
}

// The pointer is cleared only here, after the removal that needs it, so later queries find no
// physics.
void TriggerVolume::on_destroyed() {
    if (physics_ != nullptr) physics_->remove_volume(*this);
    physics_ = nullptr;
}

}  // namespace vezu
