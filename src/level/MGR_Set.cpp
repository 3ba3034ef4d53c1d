#include "level/MGR_Set.hpp"

#include <fmt/format.h>

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void MGR_Set::describe(Schema<MGR_Set>& s) {
    s.field("shots", &MGR_Set::shots);
}

void MGR_Set::on_enabled() {
    // Enabling again starts over; a run still going would otherwise switch shots under the new one.
    stop_all_sequences();
    start_sequence(RunShots());
}

Sequence MGR_Set::RunShots() {
    for (std::size_t k = 0; k < shots.size(); ++k)
        if (SceneObject* shot = shots[k].get()) shot->set_active(false);
    for (std::size_t k = 0; k < shots.size(); ++k) {
        if (SceneObject* shot = shots[k].get())
            shot->set_active(true);
        else
            log().line(fmt::format("MGR_Set \"{}\": shots entry {} is empty or destroyed; skipped",
                                   object().path(), k));
        co_await wait(2.0);
    }
}

}  // namespace vezu
