#pragma once

#include <string>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {

// How an element of a screen canvas fits the phone it is shown on; it sits beside the element's
// UiRect and changes only where and how large the rectangle is laid out.
//
// - safe_area: the element is anchored inside its parent's rectangle less the screen's safe-area
//   insets (a notch, rounded corners, a system bar), so it stays where a thumb can reach and an
//   eye can read.
// - min_mm: where the display tells its pixels per inch, the element's shorter side is at least
//   this many millimetres on the glass; min_short: where it does not, at least this share of the
//   screen's shorter side. The element's size and its position from its anchor grow by one factor,
//   so a growing button moves away from its corner instead of over its neighbours.
// Whatever lies inside a grown element (its label, its corners, a stick's knob and travel) grows
// with it.
// - group: the elements of one canvas that share a group grow by the largest factor any of them
//   needs; a cluster anchored to one corner keeps its shape and its gaps.
class UiFit : public Component {
    VEZU_COMPONENT(UiFit)
public:
    bool safe_area = true;
    float min_mm = 0.0f;
    float min_short = 0.0f;
    std::string group;

    static void describe(Schema<UiFit>& s);
    // It needs a UiRect on its own object, pinned at a point (equal anchors) for a least size.
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // The parent's rectangle the element is anchored in: the safe part of it when safe_area is set.
    ScreenRect area_in(const ScreenRect& parent) const;
    // The factor (1 or more) this element's size and position grow by, its group's included.
    float grow() const;
    // The grow of the enabled UiFit on an object, 1 without one.
    static float grow_of(const SceneObject& o);
    // Screen pixels per canvas unit inside an object: its canvas's scale times the grow of the
    // object and of every object above it, so a grown button's label, corners and a grown stick's
    // knob and travel grow with it. 0 when no canvas is above it.
    static float scale_inside(const SceneObject& o);

private:
    // What this element alone needs.
    float own_need() const;
};

}  // namespace vezu
