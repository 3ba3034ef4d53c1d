#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// An enemy's shot, the root of the projectile template (tagged "Damage_Vezu_Ranged"). Physics
// pushes it along its forward axis; for its first few fixed steps it turns toward `target` again;
// it ends itself on its first contact (1.5 s later) or when its flight time runs out. Both counts
// take 0.02 per fixed step. The heroine reads `damg` and `special` when it strikes her.
class ITM_Projectile : public Behaviour {
    VEZU_COMPONENT(ITM_Projectile)
public:
    int damg = 0;
    glm::vec3 target{0.0f};
    Ref<SceneObject> fx_impact;
    Ref<TriggerVolume> coll;
    Ref<PhysicsBody> rb;
    int velocity = 250;
    std::string sfx_impact;
    bool special = false;

    static void describe(Schema<ITM_Projectile>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    void on_trigger_enter(TriggerVolume& other) override;

    // In flight: pushing itself and counting down its flight time.
    bool is_fired() const { return fired; }

protected:
    void on_enabled() override;
    void on_fixed_step() override;

private:
    Sequence Terminate();

    bool fired = false;
    float time_terminate = 2.0f;
    float time_stopwatch = 0.1f;
    bool bool_nobody_logged = false;
};

}  // namespace vezu
