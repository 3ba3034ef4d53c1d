/*
 * Starts the strobe clip on the lights that content lists; MGR_Level calls StrobeOn as level 3
 * enters its SceneEnd stage.
 */
#include "level/ITM_Strobe.hpp"

#include <fmt/format.h>

#include "platform/anim/ClipPlayer.hpp"
#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void ITM_Strobe::describe(Schema<ITM_Strobe>& s) {
    s.field("lights", &ITM_Strobe::lights).op("StrobeOn", &ITM_Strobe::StrobeOn);
}

void ITM_Strobe::StrobeOn() {
    for (std::size_t k = 0; k < lights.size(); ++k) {
        SceneObject* light = lights[k].get();
        ClipPlayer* player = light != nullptr ? light->get<ClipPlayer>() : nullptr;
        // An empty or destroyed entry and a light without a clip player both end up null here; the
        // rest still play.
        if (player == nullptr) {
            log().line(fmt::format(
                "ITM_Strobe.StrobeOn: lights entry {} {}; skipped", k,
                light == nullptr ? "is empty or destroyed" : "\"" + light->path() + "\" has no clip player"));
            continue;
        }
        player->play("ani_strobe");
    }
}

}  // namespace vezu
