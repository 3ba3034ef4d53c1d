/*
 * Turns local positions, rotations and scales into world ones, and converts between Euler angles,
 * quaternions and directions. World reads go through refresh(), which climbs to the root first and
 * then recomputes, on the way down, the levels whose local serial or parent version has moved.
 * World setters convert their value into the parent's space, store it as a local one and move the
 * serial on, so descendants notice at their next read. The kept world fields are mutable, so a
 * const read may write them.
 */
#include "platform/scene/Place.hpp"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "platform/scene/SceneObject.hpp"

namespace vezu {

namespace {

float wrap_degrees(float d) {
    float w = std::fmod(d, 360.0f);
    // fmod keeps the sign of its input: -90 stays -90 and needs the added turn to become 270,
    // while 725 is already 5.
    if (w < 0.0f) w += 360.0f;
    // Values that round to 360 read as 0, so that dumps stay stable.
    if (w >= 359.9995f) w = 0.0f;
    return w;
}

}  // namespace

glm::quat quat_from_euler(const glm::vec3& degrees) {
    glm::vec3 r = glm::radians(degrees);
    return glm::angleAxis(r.y, axes::up) * glm::angleAxis(r.x, axes::right) *
           glm::angleAxis(r.z, axes::forward);
}

glm::vec3 euler_from_quat(const glm::quat& q) {
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    // The YXZ order mirrors the product in quat_from_euler; angles taken in another order would
    // not rebuild the same rotation.
    glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(q)), yaw, pitch, roll);
    return {wrap_degrees(glm::degrees(pitch)), wrap_degrees(glm::degrees(yaw)),
            wrap_degrees(glm::degrees(roll))};
}

glm::quat look_rotation(const glm::vec3& direction, const glm::vec3& up) {
    // Compares the squared length, so the limit is a length of 1e-6. Normalizing a zero vector
    // would divide by zero, hence the identity.
    if (glm::dot(direction, direction) < 1e-12f) return glm::quat{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 f = glm::normalize(direction);
    glm::vec3 u = up;
    // Looking straight up or down: any horizontal up will do.
    if (std::abs(glm::dot(f, glm::normalize(u))) > 0.9999f) u = axes::forward;
    // The operand order keeps the basis right-handed: up (0,1,0) cross forward (0,0,1) gives right
    // (1,0,0). Swapped, it would be a mirror image, which no quaternion can express.
    glm::vec3 r = glm::normalize(glm::cross(u, f));
    glm::vec3 true_up = glm::cross(f, r);
    glm::mat3 basis{r, true_up, f};
    return glm::normalize(glm::quat_cast(basis));
}

glm::vec3 lerp_clamped(const glm::vec3& a, const glm::vec3& b, float t) {
    t = glm::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
}

float lerp_clamped(float a, float b, float t) {
    t = glm::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
}

float angle_between(const glm::vec3& a, const glm::vec3& b) {
    float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-15f || lb < 1e-15f) return 0.0f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN.
    float c = glm::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f);
    return glm::degrees(std::acos(c));
}

glm::mat4 Place::local_matrix() const {
    // A point is scaled first, then rotated, then moved, since the rightmost factor acts first.
    glm::mat4 m = glm::translate(glm::mat4{1.0f}, local_position_);
    m *= glm::mat4_cast(local_rotation_);
    return glm::scale(m, local_scale_);
}

std::uint64_t Place::world_version() const {
    refresh();
    return world_version_;
}

void Place::refresh() const {
    const SceneObject* parent = owner_.parent();
    std::uint64_t parent_version = 0;
    if (parent != nullptr) {
        parent->place().refresh();
        parent_version = parent->place().world_version_;
    }
    // Version 0 means never worked out and forces the first pass. A refreshed parent has at least
    // version 1, so a parent version of 0 stands for no parent. Two different parents can share a
    // version number, which is why a new parent must also move the local serial on.
    if (world_version_ != 0 && kept_serial_ == local_serial_ && kept_parent_version_ == parent_version)
        return;
    // The same arithmetic as composing the parents' places afresh, so that a kept place equals a
    // computed one to the bit.
    if (parent == nullptr) {
        world_matrix_ = local_matrix();
        world_position_ = local_position_;
        world_rotation_ = glm::normalize(glm::quat{1.0f, 0.0f, 0.0f, 0.0f} * local_rotation_);
    } else {
        const Place& up = parent->place();
        world_matrix_ = up.world_matrix_ * local_matrix();
        // The parent's scale reaches the position but not the rotation, which is composed from
        // quaternions alone. Under an unrotated parent at x = 10 with scale 2, local x = 3 lands
        // at 16.
        world_position_ = glm::vec3(up.world_matrix_ * glm::vec4(local_position_, 1.0f));
        world_rotation_ = glm::normalize(up.world_rotation_ * local_rotation_);
    }
    kept_serial_ = local_serial_;
    kept_parent_version_ = parent_version;
    ++world_version_;
}

glm::mat4 Place::world_matrix() const {
    refresh();
    return world_matrix_;
}

glm::quat Place::parent_rotation() const {
    const SceneObject* parent = owner_.parent();
    return parent ? parent->place().rotation() : glm::quat{1.0f, 0.0f, 0.0f, 0.0f};
}

glm::vec3 Place::position() const {
    refresh();
    return world_position_;
}

glm::quat Place::rotation() const {
    refresh();
    return world_rotation_;
}

void Place::set_position(const glm::vec3& world_position) {
    const SceneObject* parent = owner_.parent();
    if (parent == nullptr) {
        local_position_ = world_position;
    } else {
        local_position_ =
            glm::vec3(glm::inverse(parent->place().world_matrix()) * glm::vec4(world_position, 1.0f));
    }
    changed();
}

void Place::set_rotation(const glm::quat& world_rotation) {
    // World rotation is parent times local, so the parent's inverse must multiply from the left.
    local_rotation_ = glm::normalize(glm::inverse(parent_rotation()) * world_rotation);
    changed();
}

glm::vec3 Place::inverse_transform_direction(const glm::vec3& world) const {
    return glm::inverse(rotation()) * world;
}

glm::vec3 Place::transform_point(const glm::vec3& local) const {
    return glm::vec3(world_matrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Place::inverse_transform_point(const glm::vec3& world) const {
    return glm::vec3(glm::inverse(world_matrix()) * glm::vec4(world, 1.0f));
}

void Place::look_at(const glm::vec3& target, const glm::vec3& up) {
    glm::vec3 direction = target - position();
    if (glm::dot(direction, direction) < 1e-12f) return;
    set_rotation(look_rotation(direction, up));
}

}  // namespace vezu
