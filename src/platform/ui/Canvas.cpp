/*
 * Ties a canvas to the current screen size and to its world's CanvasSystem. Enabling a canvas
 * registers it there for hit testing and disabling takes it out again. The scale and the screen
 * rectangle are worked out anew on every call, so nothing here has to be updated when the screen
 * changes size.
 */
#include "platform/ui/Canvas.hpp"

#include "platform/camera/CameraViews.hpp"
#include "platform/content/Schema.hpp"
#include "platform/ui/CanvasSystem.hpp"

namespace vezu {

void Canvas::describe(Schema<Canvas>& s) {
    s.field("design_width", &Canvas::design_width)
        .range(1, 100000)
        .field("design_height", &Canvas::design_height)
        .range(1, 100000)
        .field("sort_order", &Canvas::sort_order)
        .field("world_scale", &Canvas::world_scale)
        .range(0, 1000);
}

float Canvas::scale() const {
    const glm::ivec2 screen = CameraViews::screen_size_of(world());
    // The width plays no part: a screen 540 pixels high with a design height of 1080 gives 0.5.
    // The check keeps a height of 0 out of the division.
    return design_height > 0.0f ? static_cast<float>(screen.y) / design_height : 1.0f;
}

ScreenRect Canvas::screen_rect() const {
    const glm::ivec2 screen = CameraViews::screen_size_of(world());
    return {{0.0f, 0.0f}, {static_cast<float>(screen.x), static_cast<float>(screen.y)}};
}

Canvas* Canvas::of(const SceneObject& o) {
    for (const SceneObject* at = &o; at != nullptr; at = at->parent())
        if (Canvas* c = at->get<Canvas>()) return c;
    return nullptr;
}

void Canvas::on_enabled() {
    if (CanvasSystem* canvas = world().service<CanvasSystem>()) canvas->add_canvas(*this);
}

void Canvas::on_disabled() {
    if (CanvasSystem* canvas = world().service<CanvasSystem>()) canvas->remove_canvas(*this);
}

}  // namespace vezu
