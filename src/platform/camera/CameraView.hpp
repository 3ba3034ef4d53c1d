#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

// Marks a view object: while it is switched on (and it is the one switched on last), the main
// camera takes its world position and rotation. Its object's place is the view.
class CameraView : public Component {
    VEZU_COMPONENT(CameraView)
public:
    // Seconds the main camera takes to turn into this view from the one it showed before, eased at
    // both ends; 0 cuts. A switch between two views that both blend turns, any other cuts.
    float blend = 0.0f;
    // How far ahead, along its forward, the view frames what it shows (metres); 0 for the camera's
    // own place. The sound is heard from there, and a blend turns about it.
    float focus = 0.0f;

    static void describe(Schema<CameraView>& s);

protected:
    void on_enabled() override;
    void on_disabled() override;
};

}  // namespace vezu
