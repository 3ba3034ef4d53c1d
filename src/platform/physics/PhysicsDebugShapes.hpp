#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/physics/TriggerVolume.hpp"

namespace vezu {

// One volume as the physics world last placed it, for tools that draw over the game.
struct DebugVolume {
    // A solid that stands still, a solid part of a moving or kinematic body, or a trigger.
    enum class Kind { solid, body, trigger };
    Kind kind = Kind::solid;
    VolumeShape shape = VolumeShape::box;
    glm::vec3 position{0.0f};  // the shape's centre in the world
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // With the object's scale: box half extents; sphere (radius, 0, 0); upright capsule (radius,
    // the length of its straight part, 0).
    glm::vec3 dims{0.0f};
};

}  // namespace vezu
