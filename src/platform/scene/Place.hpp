#pragma once

#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace vezu {

class SceneObject;

// Axes: +Y up, +Z forward, +X right. A positive turn about +Y turns forward toward +X, so a
// heading of 0 degrees faces +Z ("north") and 90 faces +X ("east").
namespace axes {
inline constexpr glm::vec3 up{0.0f, 1.0f, 0.0f};
inline constexpr glm::vec3 forward{0.0f, 0.0f, 1.0f};
inline constexpr glm::vec3 right{1.0f, 0.0f, 0.0f};
}  // namespace axes

// Rotation from Euler angles in degrees: roll about z, then pitch about x, then yaw about y.
glm::quat quat_from_euler(const glm::vec3& degrees);
// Inverse of quat_from_euler, each angle in [0, 360).
glm::vec3 euler_from_quat(const glm::quat& q);
// Rotation whose forward axis points along `direction`, keeping `up` as near up as it can.
glm::quat look_rotation(const glm::vec3& direction, const glm::vec3& up = axes::up);
// Linear interpolation with the factor clamped to 0..1.
glm::vec3 lerp_clamped(const glm::vec3& a, const glm::vec3& b, float t);
float lerp_clamped(float a, float b, float t);
// Angle in degrees between two vectors (0 when either is zero).
float angle_between(const glm::vec3& a, const glm::vec3& b);

// An object's place: local position, rotation and scale relative to its parent, and the world
// queries derived from them.
//
// The world matrix, position and rotation are kept once worked out. A local change (or a new
// parent) only moves the place's local serial on; a read first brings the parent up to date, then
// works the place out again if its serial or its parent's world version is not the one it was
// worked out at. So a write costs nothing below it, and a read of an unmoved place compares two
// numbers per level up. The world version moves on each time the place is worked out again, so
// that a reader who noted it can tell whether the world place may have changed.
class Place {
public:
    explicit Place(SceneObject& owner) : owner_(owner) {}

    const glm::vec3& local_position() const { return local_position_; }
    const glm::quat& local_rotation() const { return local_rotation_; }
    const glm::vec3& local_scale() const { return local_scale_; }
    void set_local_position(const glm::vec3& p) {
        local_position_ = p;
        changed();
    }
    void set_local_rotation(const glm::quat& q) {
        local_rotation_ = glm::normalize(q);
        changed();
    }
    void set_local_scale(const glm::vec3& s) {
        local_scale_ = s;
        changed();
    }
    glm::vec3 local_euler_angles() const { return euler_from_quat(local_rotation_); }
    void set_local_euler_angles(const glm::vec3& degrees) {
        local_rotation_ = quat_from_euler(degrees);
        changed();
    }

    // Moves on whenever the world place may have changed (this place, a parent's, or the parent
    // itself); the same number means the same world place. Reading it brings the kept world place
    // up to date.
    std::uint64_t world_version() const;
    // The object's parent changed: its world place may have, and all below it.
    void parent_changed() { changed(); }

    glm::vec3 position() const;
    glm::quat rotation() const;
    void set_position(const glm::vec3& world_position);
    void set_rotation(const glm::quat& world_rotation);
    glm::vec3 euler_angles() const { return euler_from_quat(rotation()); }
    void set_euler_angles(const glm::vec3& degrees) { set_rotation(quat_from_euler(degrees)); }

    glm::mat4 local_matrix() const;
    glm::mat4 world_matrix() const;

    glm::vec3 forward() const { return transform_direction(axes::forward); }
    glm::vec3 right() const { return transform_direction(axes::right); }
    glm::vec3 up() const { return transform_direction(axes::up); }
    // A direction from the object's own axes to world axes (rotation only, no scale).
    glm::vec3 transform_direction(const glm::vec3& local) const { return rotation() * local; }
    glm::vec3 inverse_transform_direction(const glm::vec3& world) const;
    glm::vec3 transform_point(const glm::vec3& local) const;
    glm::vec3 inverse_transform_point(const glm::vec3& world) const;

    void translate(const glm::vec3& world_offset) { set_position(position() + world_offset); }
    // Turns by Euler angles about the object's own axes.
    void rotate(const glm::vec3& degrees) { set_rotation(rotation() * quat_from_euler(degrees)); }
    // Turns by Euler angles about the world axes.
    void rotate_world(const glm::vec3& degrees) { set_rotation(quat_from_euler(degrees) * rotation()); }
    // Points forward at the target with world up; a target at our own position changes nothing.
    void look_at(const glm::vec3& target, const glm::vec3& up = axes::up);

private:
    glm::quat parent_rotation() const;
    void changed() { ++local_serial_; }
    // Brings the kept world place up to date with the locals here and above.
    void refresh() const;

    SceneObject& owner_;
    std::uint64_t local_serial_ = 1;
    glm::vec3 local_position_{0.0f};
    glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 local_scale_{1.0f};
    // The world place as last worked out, at this local serial and this parent's world version
    // (0: never).
    mutable std::uint64_t kept_serial_ = 0;
    mutable std::uint64_t kept_parent_version_ = 0;
    mutable std::uint64_t world_version_ = 0;
    mutable glm::mat4 world_matrix_{1.0f};
    mutable glm::vec3 world_position_{0.0f};
    mutable glm::quat world_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace vezu
