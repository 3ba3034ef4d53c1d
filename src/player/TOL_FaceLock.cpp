#include "player/TOL_FaceLock.hpp"

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void TOL_FaceLock::on_start() {
    col = object().get<TriggerVolume>();
}

void TOL_FaceLock::on_trigger_enter(TriggerVolume& other) {
    // The facing lock on an enemy was never finished: the test stays, its answer is unused.
    const bool is_enemy = other.object().compare_tag("Enemy");
    (void)is_enemy;
}

}  // namespace vezu
