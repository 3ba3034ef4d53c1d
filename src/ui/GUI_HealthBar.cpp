/*
 * Shows health on two sliders from whole-number values. A setup call gives both the same range and
 * value; SetDamage then moves the final slider at once and starts a hold, and on_frame keeps the
 * change slider back until that hold runs out. int_value and int_valuewas carry the new and the
 * old value between the two.
 */
#include "ui/GUI_HealthBar.hpp"

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/PanelGroup.hpp"

namespace vezu {

void GUI_HealthBar::describe(Schema<GUI_HealthBar>& s) {
    s.field("bool_nofade", &GUI_HealthBar::bool_nofade)
        .field("rect_change", &GUI_HealthBar::rect_change)
        .field("rect_final", &GUI_HealthBar::rect_final)
        .field("sld_change", &GUI_HealthBar::sld_change)
        .field("sld_final", &GUI_HealthBar::sld_final)
        .field("time_change", &GUI_HealthBar::time_change)
        .op("SetInitial", &GUI_HealthBar::SetInitial)
        .op("SetInitialBoss", &GUI_HealthBar::SetInitialBoss)
        .op("SetDamage", &GUI_HealthBar::SetDamage);
}

void GUI_HealthBar::on_start() {
    can_group = object().get<PanelGroup>();
    if (can_group)
        can_group->set_opacity(bool_nofade ? 1.0f : 0.0f);
    else
        log().line("GUI_HealthBar: \"" + object().path() +
                   "\" has no panel group; its opacity stays as it is");
}

void GUI_HealthBar::SetInitial(int startIs) {
    const float length = static_cast<float>(startIs);
    // The width follows the health one to one: 120 gives a bar 120 wide and 10 high.
    if (rect_final) rect_final->size = {length, 10.0f, 0.0f};
    if (rect_change) rect_change->size = {length, 10.0f, 0.0f};
    SetInitialBoss(startIs);
}

void GUI_HealthBar::SetInitialBoss(int startIs) {
    const float start = static_cast<float>(startIs);
    if (sld_final) sld_final->set_max_value(start);
    if (sld_change) sld_change->set_max_value(start);
    if (sld_final) sld_final->set_value(start);
    if (sld_change) sld_change->set_value(start);
    int_value = startIs;
    int_valuewas = startIs;
}

// The first argument is the slider's new value, not an amount to subtract. A hit during a hold
// restarts the timer but leaves int_valuewas alone, so 100, then 80, then 60 in quick succession
// keeps the change slider at 100.
void GUI_HealthBar::SetDamage(int damage, int) {
    if (!bool_nofade && can_group) can_group->set_opacity(1.0f);
    time_changeIs = time_change;
    if (sld_final) sld_final->set_value(static_cast<float>(damage));
    int_value = damage;
    bool_change = true;
}

void GUI_HealthBar::SetMaximum(int maximum) {
    const auto top = static_cast<float>(maximum);
    if (sld_final) sld_final->set_max_value(top);
    if (sld_change) sld_change->set_max_value(top);
}

void GUI_HealthBar::on_frame() {
    // A time_change of 0.35 holds for about 35 frames.
    if (bool_change && time_changeIs > 0.0f) {
        if (sld_change) sld_change->set_value(static_cast<float>(int_valuewas));
        time_changeIs -= 0.01f;
        return;
    }
    int_valuewas = int_value;
    if (sld_change) sld_change->set_value(static_cast<float>(int_value));
    bool_change = false;
}

}  // namespace vezu
