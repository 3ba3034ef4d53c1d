#pragma once

#include <string>
#include <vector>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/Template.hpp"

namespace vezu {

// One wave of a level: the enemy templates it brings, in spawn order. A wave is a small object
// below the level director (Level/Waves/Wave1, ...) carrying this component, and the director's
// `waves` lists those objects in fight order, so a designer reads and reorders waves as objects.
// Each template is a root object whose child is tagged "Enemy" and carries the MGR_Enemy.
class SpawnGroup : public Component {
    VEZU_COMPONENT(SpawnGroup)
public:
    std::vector<TemplateRef> waveEnemies;

    static void describe(Schema<SpawnGroup>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;
};

}  // namespace vezu
