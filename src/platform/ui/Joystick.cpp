/*
 * Turns a held touch into values for two input axes. press() and drag() set the deflection,
 * release() and disabling reset it, and each change is written to Input at once. While held_ is
 * false nothing is written.
 */
#include "platform/ui/Joystick.hpp"

#include <glm/common.hpp>

#include "platform/content/Schema.hpp"
#include "platform/io/Input.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "platform/ui/UiFit.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {

void Joystick::describe(Schema<Joystick>& s) {
    s.field("horizontal_axis", &Joystick::horizontal_axis)
        .field("vertical_axis", &Joystick::vertical_axis)
        .field("radius", &Joystick::radius)
        .range(1, 100000)
        .field("interactable", &Joystick::interactable)
        .field("base_colour", &Joystick::base_colour)
        .field("base_opacity", &Joystick::base_opacity)
        .range(0, 1)
        .field("base_ring", &Joystick::base_ring)
        .range(0, 100000)
        .field("knob_colour", &Joystick::knob_colour)
        .field("knob_opacity", &Joystick::knob_opacity)
        .range(0, 1)
        .field("knob_size", &Joystick::knob_size)
        .range(0, 100000);
}

void Joystick::after_load(LoadContext& ctx, const std::string& pointer) {
    if (horizontal_axis.empty())
        schema_detail::fail(ctx, pointer + "/horizontal_axis", "an axis name is needed");
    if (vertical_axis.empty()) schema_detail::fail(ctx, pointer + "/vertical_axis", "an axis name is needed");
}

bool Joystick::takes_input() const {
    return interactable && is_active_and_enabled() && PanelGroup::effective_interactable(object());
}

// held_ has to be set first, because drag() returns at once without it. A press away from the
// centre deflects the stick immediately.
void Joystick::press(const glm::vec2& screen_pos) {
    held_ = true;
    drag(screen_pos);
}

void Joystick::drag(const glm::vec2& screen_pos) {
    if (!held_) return;
    const auto rect = UiRect::screen_rect_of(object());
    // A stick grown to fit a phone, or inside a grown element, reaches full travel further out.
    const float scale = UiFit::scale_inside(object());
    // Written as negated comparisons so that a NaN is refused along with zero and below; the last
    // deflection then stays.
    if (!rect || !(scale > 0.0f) || !(radius > 0.0f)) return;
    // With radius 100 and scale 0.5, full travel is 50 pixels: a touch 75 right and 10 up gives
    // (1.5, 0.2), clamped to (1, 0.2).
    const glm::vec2 offset = (screen_pos - rect->center()) / (radius * scale);
    deflection_ = glm::clamp(offset, glm::vec2(-1.0f), glm::vec2(1.0f));
    write_axes();
}

void Joystick::release() {
    // Disabling calls this on sticks nobody holds too; without the test they would zero axes that
    // another stick of the same names is driving.
    if (!held_) return;
    held_ = false;
    deflection_ = glm::vec2(0.0f);
    write_axes();
}

void Joystick::on_disabled() {
    release();
}

void Joystick::write_axes() {
    if (Input* input = world().service<Input>()) {
        input->set_axis(horizontal_axis, deflection_.x);
        input->set_axis(vertical_axis, deflection_.y);
    }
}

}  // namespace vezu
