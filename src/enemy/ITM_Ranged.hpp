#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Template.hpp"

namespace vezu {

// A ranged enemy's weapon, below its body. Fire starts a burst: copies of `obj_projectile` leave
// the weapon one after another, each aimed at a point scattered around the aim point, with the
// muzzle effect and the shot's cue. The weapon knows nothing of enemies; Fire is all it offers.
class ITM_Ranged : public Behaviour {
    VEZU_COMPONENT(ITM_Ranged)
public:
    Ref<SceneObject> fx_fire;
    TemplateRef obj_projectile;
    std::string sfx_audio;

    static void describe(Schema<ITM_Ranged>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // Aims `heightadjustment` above `targetIs`. A running burst reads these figures at every
    // shot, so a later call changes what it fires next as well.
    void Fire(glm::vec3 targetIs, int roundsIs, float rateIs, int damageIs, float accuracyIs);

protected:
    void on_enabled() override;

private:
    Sequence Fire();

    glm::vec3 target{0.0f};
    int rounds = 0;
    float rate = 0.0f;
    int damage = 0;
    float accuracy = 0.0f;
    glm::vec3 heightadjustment{0.0f, 1.5f, 0.0f};
};

}  // namespace vezu
