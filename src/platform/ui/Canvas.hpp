#pragma once

#include <glm/vec2.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {

// The root of a user interface: it fills the screen and is laid out at its design size, scaled
// to the screen by height (a 1920x1080 design on a 2400x1080 screen is 2400/1080*1080 = 2400
// units wide, one unit per pixel; on a 1280x720 screen one unit is 2/3 of a pixel). Canvases
// overlap in order of sort_order, then of creation: a later one lies above.
class Canvas : public Component {
    VEZU_COMPONENT(Canvas)
public:
    float design_width = 1920.0f;
    float design_height = 1080.0f;
    int sort_order = 0;
    // 0: on the screen. Above 0: placed in the world at its object (an enemy's health bar), this
    // many world units per canvas unit, its design rectangle centred on the object's position and
    // read from the side its forward axis points to. Such a canvas takes no touches.
    float world_scale = 0.0f;

    static void describe(Schema<Canvas>& s);
    bool in_world() const { return world_scale > 0.0f; }

    // Screen pixels per canvas unit.
    float scale() const;
    // The whole screen.
    ScreenRect screen_rect() const;
    // The canvas on this object or nearest above it, or nullptr.
    static Canvas* of(const SceneObject& o);

protected:
    void on_enabled() override;
    void on_disabled() override;
};

}  // namespace vezu
