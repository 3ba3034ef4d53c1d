#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"

namespace vezu {

// Switches its object off, or destroys it, a count after it was switched on. The count runs down
// by 0.02 each frame, whatever the frame's length.
class TOL_OffTimer : public Behaviour {
    VEZU_COMPONENT(TOL_OffTimer)
public:
    float time_tillOff = 2.0f;
    bool destroy = false;

    static void describe(Schema<TOL_OffTimer>& s);

protected:
    void on_enabled() override;
    void on_frame() override;

private:
    bool bool_on = false;
    float time_timer = 0.0f;
};

}  // namespace vezu
