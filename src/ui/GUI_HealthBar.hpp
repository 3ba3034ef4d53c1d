#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/ui/Slider.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {

class PanelGroup;

// A fighter's health as two sliders: the final one jumps to the new value, the change one keeps
// the value from before a series of hits for a short hold, counted in frames.
class GUI_HealthBar : public Behaviour {
    VEZU_COMPONENT(GUI_HealthBar)
public:
    bool bool_nofade = false;
    Ref<UiRect> rect_change;
    Ref<UiRect> rect_final;
    Ref<Slider> sld_change;
    Ref<Slider> sld_final;
    float time_change = 0.35f;

    static void describe(Schema<GUI_HealthBar>& s);

    void SetInitial(int startIs);
    void SetInitialBoss(int startIs);
    void SetDamage(int damage, int health);
    // A new maximum for both sliders, their values kept: the heroine's bar when a difficulty
    // changes her maximum health after the bar was prepared.
    void SetMaximum(int maximum);

    int value() const { return int_value; }
    int value_was() const { return int_valuewas; }

protected:
    void on_start() override;
    void on_frame() override;

private:
    bool bool_change = false;
    float time_changeIs = 0.0f;
    Ref<PanelGroup> can_group;
    int int_value = 0;
    int int_valuewas = 0;
};

}  // namespace vezu
