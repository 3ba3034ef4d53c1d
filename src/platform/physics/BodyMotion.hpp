#pragma once

#include <glm/vec3.hpp>

namespace vezu {

class SceneObject;

// Moves an object's body by a world-space displacement: through its character mover when it has
// a running one (so walls stop it), else by its place. Shared by the movement kit and root motion.
void move_body(SceneObject& object, const glm::vec3& displacement);

}  // namespace vezu
