#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// Notices enemies entering its volume; nothing acts on it yet.
class TOL_FaceLock : public Behaviour {
    VEZU_COMPONENT(TOL_FaceLock)
public:
    static void describe(Schema<TOL_FaceLock>& s) { (void)s; }

    void on_trigger_enter(TriggerVolume& other) override;

protected:
    void on_start() override;

private:
    Ref<TriggerVolume> col;
};

}  // namespace vezu
