#pragma once

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// Eases its object toward a target after every frame, in local coordinates: the share
// `smoothing` of the remaining gap each frame (0 never moves, 1 or more lands at once).
class CAM_SmoothFollow : public Behaviour {
    VEZU_COMPONENT(CAM_SmoothFollow)
public:
    Ref<SceneObject> target;  // may be empty: then it stays where it is
    glm::vec3 target_Offset{0.0f};
    float smoothing = 0.125f;

    static void describe(Schema<CAM_SmoothFollow>& s);

protected:
    void on_after_frame() override;
};

}  // namespace vezu
