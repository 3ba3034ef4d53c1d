#include "level/SpawnGroup.hpp"

#include "platform/content/Schema.hpp"

namespace vezu {

void SpawnGroup::describe(Schema<SpawnGroup>& s) {
    s.field("waveEnemies", &SpawnGroup::waveEnemies);
}

void SpawnGroup::after_load(LoadContext& ctx, const std::string& pointer) {
    // A hole in the list would spawn nothing and still hold a place in the wave's timing.
    for (std::size_t k = 0; k < waveEnemies.size(); ++k)
        if (!waveEnemies[k])
            ctx.fail(pointer + "/waveEnemies/" + std::to_string(k),
                     "expected the name of an enemy template, got null");
}

}  // namespace vezu
