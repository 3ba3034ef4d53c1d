#pragma once

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// Eases its object toward a target in world coordinates at every fixed step, closing the share
// `smoothfollow` x step of the gap, and keeps it looking at the target.
class CTL_CameraFollow : public Behaviour {
    VEZU_COMPONENT(CTL_CameraFollow)
public:
    Ref<SceneObject> target;
    float smoothfollow = 0.125f;
    glm::vec3 offset{0.0f};

    static void describe(Schema<CTL_CameraFollow>& s);

protected:
    void on_fixed_step() override;

private:
    // So that a lost target writes one log line, not fifty a second.
    bool reported_missing_target_ = false;
};

}  // namespace vezu
