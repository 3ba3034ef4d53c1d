/*
 * Turns the object a little each frame through the place pointer fetched in on_start.
 */
#include "tools/Rotator.hpp"

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void Rotator::describe(Schema<Rotator>& s) {
    s.field("eulersPerSecond", &Rotator::eulersPerSecond);
}

void Rotator::on_start() {
    myTransform = &object().place();
}

void Rotator::on_frame() {
    if (myTransform == nullptr) return;
    // Frame time makes this a per-second rate: 50 over 0.02 s turns by 1.
    myTransform->rotate(eulersPerSecond * static_cast<float>(clock().delta_time()));
}

}  // namespace vezu
