#pragma once

#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// A rectangle in screen pixels, origin at the bottom left, y up. Half-open: a point on the edge
// shared by two neighbours belongs to one of them only.
struct ScreenRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};

    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    bool contains(const glm::vec2& p) const {
        return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y;
    }
};

// The layout rectangle of a canvas element, relative to its parent's rectangle. Vectors use x and
// y; z is unused. Lengths are in canvas units (the canvas's design pixels).
//
// - anchor_min, anchor_max: corners of the anchor area as fractions (0..1) of the parent's
//   rectangle; equal anchors pin a point, different ones stretch with the parent.
// - size: added to the anchor area's size (so with equal anchors it is the element's size).
// - pivot: the element's own reference point, as a fraction of its size.
// - position: where the pivot sits, from the pivot's point in the anchor area.
// An object without a UiRect below a canvas fills its parent's rectangle.
class UiRect : public Component {
    VEZU_COMPONENT(UiRect)
public:
    glm::vec3 anchor_min{0.5f, 0.5f, 0.0f};
    glm::vec3 anchor_max{0.5f, 0.5f, 0.0f};
    glm::vec3 pivot{0.5f, 0.5f, 0.0f};
    glm::vec3 position{0.0f};
    glm::vec3 size{100.0f, 100.0f, 0.0f};

    static void describe(Schema<UiRect>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // This rectangle inside a parent's, both in screen pixels; `canvas_scale` is screen pixels per
    // canvas unit. A UiFit on the same object (the safe area, a least size) has its say; a
    // rectangle outside any object is placed as it is.
    ScreenRect rect_in(const ScreenRect& parent, float canvas_scale) const;
    // The element's rectangle on the screen, through its parents up to the nearest canvas; empty
    // when no canvas is above it.
    std::optional<ScreenRect> screen_rect() const { return screen_rect_of(object()); }
    // The same for any object, with or without a UiRect of its own.
    static std::optional<ScreenRect> screen_rect_of(const SceneObject& o);
};

}  // namespace vezu
