#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

class PanelGroup;

// A full-screen cover that starts opaque and fades out or in, blocking touches while it fades.
// The fade is counted in frames: 0.02 off the timer per frame, 1 / (length x 45) of opacity.
class GUI_Fade : public Behaviour {
    VEZU_COMPONENT(GUI_Fade)
public:
    static Ref<GUI_Fade> i;

    static void describe(Schema<GUI_Fade>& s);

    // dirIs true: opaque to transparent; false: transparent to opaque.
    void Fade(bool dirIs, float time_fadeIs);

    bool fading() const { return bool_fade; }

protected:
    void on_created() override;
    void on_frame() override;

private:
    Ref<PanelGroup> can_group;
    int direction = 0;
    bool bool_fade = false;
    float time_fade = 0.0f;
    float time_fader = 0.0f;
    float step = 0.0f;
};

}  // namespace vezu
