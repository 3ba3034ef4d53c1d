/*
 * Keeps a slider's value inside its range and tells a listener when the value moves. Each setter
 * refuses NaN, remembers the old value, updates the fields and ends in changed, which compares old
 * and new. drag_to turns a pointer position into a value and hands it to set_value, so drags
 * follow the same path. It does not ask takes_input itself.
 */
#include "platform/ui/Slider.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {

void Slider::describe(Schema<Slider>& s) {
    s.field("min_value", &Slider::min_value)
        .field("max_value", &Slider::max_value)
        .field("value", &Slider::value)
        .field("interactable", &Slider::interactable)
        .field("back_colour", &Slider::back_colour)
        .field("back_opacity", &Slider::back_opacity)
        .range(0, 1)
        .field("fill_colour", &Slider::fill_colour)
        .field("fill_opacity", &Slider::fill_opacity)
        .range(0, 1)
        .op("set_value", &Slider::set_value)
        .op("set_min_value", &Slider::set_min_value)
        .op("set_max_value", &Slider::set_max_value);
}

void Slider::after_load(LoadContext& ctx, const std::string& pointer) {
    if (min_value > max_value)
        schema_detail::fail(ctx, pointer + "/max_value",
                            fmt::format("max_value {} is below min_value {}", max_value, min_value));
    if (value < min_value || value > max_value)
        schema_detail::fail(
            ctx, pointer + "/value",
            fmt::format("value {} is outside min_value..max_value {}..{}", value, min_value, max_value));
}

bool Slider::refuse_nan(float v, const char* what) const {
    if (!std::isnan(v)) return false;
    world().log().line(fmt::format("Slider \"{}\": {} NaN refused", object().path(), what));
    return true;
}

void Slider::set_value(float v) {
    if (refuse_nan(v, "value")) return;
    const float before = value;
    // The fields are public, so the minimum can stand above the maximum here, and std::clamp is
    // undefined for swapped bounds. With min_value 10 and max_value 0, a set of 12 gives 10.
    value = std::clamp(v, std::min(min_value, max_value), std::max(min_value, max_value));
    changed(before);
}

void Slider::set_min_value(float v) {
    if (refuse_nan(v, "min_value")) return;
    const float before = value;
    min_value = v;
    // The other end moves before the clamp, which needs ordered bounds. From 0..1 with value 0.5,
    // a new minimum of 3 gives the range 3..3 and value 3.
    max_value = std::max(max_value, v);
    value = std::clamp(value, min_value, max_value);
    changed(before);
}

void Slider::set_max_value(float v) {
    if (refuse_nan(v, "max_value")) return;
    const float before = value;
    max_value = v;
    // From 2..5 with value 4, a new maximum of 1 gives the range 1..1 and value 1.
    min_value = std::min(min_value, v);
    value = std::clamp(value, min_value, max_value);
    changed(before);
}

float Slider::normalized_value() const {
    const float span = max_value - min_value;
    // Written as a negation so that a NaN span also returns 0 instead of reaching the division.
    if (!(span > 0.0f)) return 0.0f;
    return std::clamp((value - min_value) / span, 0.0f, 1.0f);
}

bool Slider::takes_input() const {
    return interactable && is_active_and_enabled() && PanelGroup::effective_interactable(object());
}

void Slider::drag_to(const glm::vec2& screen_pos) {
    const auto rect = UiRect::screen_rect_of(object());
    if (!rect || !(rect->size().x > 0.0f)) return;
    // Only x counts, and a pointer beyond an edge gives that end. On a rectangle from x 100 to 300
    // with range 0..10, x 150 gives 0.25 and so value 2.5.
    const float f = std::clamp((screen_pos.x - rect->min.x) / rect->size().x, 0.0f, 1.0f);
    set_value(min_value + (max_value - min_value) * f);
}

void Slider::changed(float before) {
    if (value != before && on_change_) {
        // The copy keeps the running function alive if the listener calls set_on_change and
        // replaces itself.
        auto fn = on_change_;
        fn(value);
    }
}

}  // namespace vezu
