#include "camera/CAM_SmoothFollow.hpp"

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void CAM_SmoothFollow::describe(Schema<CAM_SmoothFollow>& s) {
    s.field("target", &CAM_SmoothFollow::target)
        .field("target_Offset", &CAM_SmoothFollow::target_Offset)
        .field("smoothing", &CAM_SmoothFollow::smoothing);
}

void CAM_SmoothFollow::on_after_frame() {
    SceneObject* t = target.get();
    if (t == nullptr) return;
    // A per-frame factor, not a rate: the designers tuned it at the device's frame rate.
    Place& place = object().place();
    const glm::vec3 goal = t->place().local_position() + target_Offset;
    place.set_local_position(lerp_clamped(place.local_position(), goal, smoothing));
}

}  // namespace vezu
