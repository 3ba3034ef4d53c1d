#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

// The camera on the main camera object (tagged "MainCamera"). Its aspect ratio is not a field:
// it is read from the screen, so nothing can set it out of step with the screen.
class Camera : public Component {
    VEZU_COMPONENT(Camera)
public:
    // Vertical, in degrees.
    float field_of_view = 60.0f;

    static void describe(Schema<Camera>& s);

    // Width divided by height of the screen the camera draws on.
    float aspect() const;
};

}  // namespace vezu
