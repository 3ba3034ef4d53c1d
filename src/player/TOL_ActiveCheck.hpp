#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// Arms and disarms a weapon's hit volume by contact with volumes tagged "ActiveCheck": off while
// one enters, on again when one leaves. The latest such event decides.
class TOL_ActiveCheck : public Behaviour {
    VEZU_COMPONENT(TOL_ActiveCheck)
public:
    Ref<TriggerVolume> weapon;

    static void describe(Schema<TOL_ActiveCheck>& s);

    void on_trigger_enter(TriggerVolume& other) override;
    void on_trigger_exit(TriggerVolume& other) override;

protected:
    void on_start() override;

private:
    void set_weapon(bool on);

    Ref<TriggerVolume> col;
};

}  // namespace vezu
