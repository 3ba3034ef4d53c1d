/*
 * Enabling loads the countdown, and on_frame runs it down and then acts once.
 */
#include "tools/TOL_OffTimer.hpp"

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void TOL_OffTimer::describe(Schema<TOL_OffTimer>& s) {
    s.field("time_tillOff", &TOL_OffTimer::time_tillOff).field("destroy", &TOL_OffTimer::destroy);
}

void TOL_OffTimer::on_enabled() {
    bool_on = true;
    time_timer = time_tillOff;
}

void TOL_OffTimer::on_frame() {
    if (!bool_on) return;
    // Zero still counts as running, so a length of 0 spends one frame here; a negative one acts at
    // once.
    if (time_timer >= 0.0f) {
        time_timer -= 0.02f;
        return;
    }
    bool_on = false;
    if (destroy)
        world().destroy(object());
    else
        object().set_active(false);
}

}  // namespace vezu
