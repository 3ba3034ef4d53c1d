#include "platform/BodyMotion.hpp"

#include "platform/CharacterMover.hpp"
#include "platform/SceneObject.hpp"

namespace vezu {

void move_body(SceneObject& object, const glm::vec3& displacement) {
    if (CharacterMover* mover = object.get<CharacterMover>();
        mover != nullptr && mover->is_active_and_enabled())
        mover->move(displacement);
    else
        object.place().translate(displacement);
}

}  // namespace vezu
