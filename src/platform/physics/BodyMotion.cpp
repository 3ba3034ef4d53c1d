/*
 * Picks at call time who carries out a displacement, so an object with a switched-off mover moves
 * unswept instead of standing still.
 */
#include "platform/physics/BodyMotion.hpp"

#include "platform/physics/CharacterMover.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

void move_body(SceneObject& object, const glm::vec3& displacement) {
    if (CharacterMover* mover = object.get<CharacterMover>();
        mover != nullptr && mover->is_active_and_enabled())
        mover->move(displacement);
    else
        object.place().translate(displacement);
}

}  // namespace vezu
