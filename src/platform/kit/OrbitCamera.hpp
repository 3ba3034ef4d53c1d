#pragma once

#include <string>

#include "platform/content/SchemaFwd.hpp"
#include "platform/core/Ref.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// A third-person camera: after every frame it sits `distance` behind and `height` above its
// target, at the orbit angle `yaw` (0: behind it looking toward +Z), and looks at the target.
// The input axis `axis` turns the orbit at `speed` degrees per second of game time. Without a
// target it stays where it is.
class OrbitCamera : public Behaviour {
    VEZU_COMPONENT(OrbitCamera)
public:
    Ref<SceneObject> target;
    float speed = 90.0f;  // degrees per second at full push
    float distance = 5.0f;
    float height = 2.0f;
    float yaw = 0.0f;  // degrees
    std::string axis = "Orbit";

    static void describe(Schema<OrbitCamera>& s);

protected:
    void on_after_frame() override;
};

}  // namespace vezu
