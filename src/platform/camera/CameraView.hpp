#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

// Marks a view object: while it is switched on (and it is the one switched on last), the main
// camera takes its world position and rotation. It has no fields; its object's place is the view.
class CameraView : public Component {
    VEZU_COMPONENT(CameraView)
public:
    static void describe(Schema<CameraView>& s) { (void)s; }

protected:
    void on_enabled() override;
    void on_disabled() override;
};

}  // namespace vezu
