#include "ui/GUI_Fade.hpp"

#include <algorithm>

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/PanelGroup.hpp"

namespace vezu {

Ref<GUI_Fade> GUI_Fade::i;

void GUI_Fade::describe(Schema<GUI_Fade>& s) {
    s.op("Fade", &GUI_Fade::Fade);
}

void GUI_Fade::on_created() {
    if (!i) i = this;
    can_group = object().get<PanelGroup>();
    if (can_group)
        can_group->set_opacity(1.0f);
    else
        log().line("GUI_Fade: \"" + object().path() + "\" has no panel group; the cover does nothing");
}

void GUI_Fade::Fade(bool dirIs, float time_fadeIs) {
    if (!can_group) {
        log().line("GUI_Fade.Fade: no panel group; the fade is skipped");
        return;
    }
    can_group->blocks_input = true;
    time_fade = time_fadeIs;
    if (dirIs) {
        can_group->set_opacity(1.0f);
        direction = -1;
    } else {
        can_group->set_opacity(0.0f);
        direction = 1;
    }
    time_fader = time_fade;
    // A length of 0 or less never applies its step: the timer is not above 0.
    step = time_fade > 0.0f ? static_cast<float>(direction) / (time_fade * 45.0f) : 0.0f;
    bool_fade = true;
}

void GUI_Fade::on_frame() {
    if (!bool_fade || !can_group) return;
    if (time_fader > 0.0f) {
        time_fader -= 0.02f;
        // Written directly, as an animation would: the trace shows the fade's start and end.
        can_group->opacity = std::clamp(can_group->opacity + step, 0.0f, 1.0f);
        return;
    }
    bool_fade = false;
    time_fader = time_fade;
    can_group->blocks_input = false;
    can_group->set_opacity(can_group->opacity);
}

}  // namespace vezu
