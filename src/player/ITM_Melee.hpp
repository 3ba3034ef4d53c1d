#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// A melee weapon: a hit volume and the damage one hit deals. The side that is hit reads `damg`
// and switches the volume off, so one arming hits once.
class ITM_Melee : public Behaviour {
    VEZU_COMPONENT(ITM_Melee)
public:
    int damg = 0;
    Ref<TriggerVolume> coll;
    Ref<SceneObject> fx;

    static void describe(Schema<ITM_Melee>& s);

    // Arms or disarms the hit volume; without one it changes nothing.
    void Collider(bool on);

protected:
    // Every weapon starts disarmed.
    void on_created() override { Collider(false); }

private:
    float time_off = 1.5f;
};

}  // namespace vezu
