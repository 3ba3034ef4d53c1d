/*
 * Searches for the tagged camera on a repeating call, then turns the object toward it on each
 * fixed step.
 */
#include "ui/GUI_LookAt.hpp"

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void GUI_LookAt::describe(Schema<GUI_LookAt>&) {}

void GUI_LookAt::on_enabled() {
    repeat(&GUI_LookAt::FindTarget, 2.0, 1.0);
}

void GUI_LookAt::FindTarget() {
    // The repeat is cancelled by the call after the one that found the camera.
    if (target) {
        cancel_repeats();
        return;
    }
    if (SceneObject* camera = world().find_with_tag("MainCamera")) target = camera;
}

void GUI_LookAt::on_fixed_step() {
    if (!target) return;
    object().place().look_at(target->place().position(), axes::up);
}

}  // namespace vezu
