/*
 * Passes requests from the runner to the canvas, input and camera facilities, which are looked up
 * in the world on each call. The three actions answer with a text, empty when delivered, and use
 * different texts for a missing facility and for a refusal. The two screen setters answer nothing
 * and do nothing in a world without camera views.
 */
#include "app/InputBridge.hpp"

#include "platform/camera/CameraViews.hpp"
#include "platform/io/Input.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/CanvasSystem.hpp"

namespace vezu::app {

std::string click_element(World& world, SceneObject& element, int count) {
    CanvasSystem* canvas = world.service<CanvasSystem>();
    if (canvas == nullptr) return "this world has no canvas";
    // The canvas logs what caught the touch instead, or why nothing did.
    return canvas->click(element, count) ? "" : "not taken by the element";
}

std::string set_axis(World& world, const std::string& name, float value) {
    Input* input = world.service<Input>();
    if (input == nullptr) return "this world has no input";
    // A refusal is already in the log, with its reason.
    return input->set_axis(name, value) ? "" : "refused by the input";
}

std::string set_key(World& world, const std::string& name, bool down) {
    Input* input = world.service<Input>();
    if (input == nullptr) return "this world has no input";
    return input->set_key(name, down) ? "" : "refused by the input";
}

void set_screen_size(World& world, int width, int height) {
    if (CameraViews* views = world.service<CameraViews>()) views->set_screen_size(width, height);
}

void set_screen_shape(World& world, const std::optional<std::array<float, 4>>& safe_area,
                      const std::optional<float>& dpi) {
    CameraViews* views = world.service<CameraViews>();
    if (views == nullptr) return;
    // The two parts are applied separately: a call that gives only a dpi skips this setter, so the
    // insets are not reset to zero.
    if (safe_area)
        views->set_safe_insets({(*safe_area)[0], (*safe_area)[1], (*safe_area)[2], (*safe_area)[3]});
    if (dpi) views->set_dpi(*dpi);
}

}  // namespace vezu::app
