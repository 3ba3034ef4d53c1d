/*
 * Each fixed step moves the object part of the way toward the target's world position plus offset,
 * then turns it to face the target itself.
 */
#include "camera/CTL_CameraFollow.hpp"

#include "platform/content/Schema.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/DevLog.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void CTL_CameraFollow::describe(Schema<CTL_CameraFollow>& s) {
    s.field("target", &CTL_CameraFollow::target)
        .field("smoothfollow", &CTL_CameraFollow::smoothfollow)
        .field("offset", &CTL_CameraFollow::offset);
}

void CTL_CameraFollow::on_fixed_step() {
    SceneObject* t = target.get();
    if (t == nullptr) {
        // The rig needs its target; hold still rather than follow nothing.
        if (!reported_missing_target_)
            log().line("CTL_CameraFollow on " + ref_path(&object()) + ": no target; holding still");
        reported_missing_target_ = true;
        return;
    }
    // Re-arms the log line, so a target lost again is reported again.
    reported_missing_target_ = false;

    const glm::vec3 focus = t->place().position();
    const glm::vec3 desired = focus + offset;
    Place& place = object().place();
    // At fifty steps a second, the default 0.125 closes 0.125 x 0.02 = 0.0025 of the gap per step.
    const float share = smoothfollow * static_cast<float>(clock().fixed_delta_time());
    place.set_position(lerp_clamped(place.position(), desired, share));
    // Must follow the move, so that the aim is taken from the new position.
    place.look_at(focus, axes::up);
}

}  // namespace vezu
