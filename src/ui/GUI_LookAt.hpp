#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// Keeps its object turned toward the main camera, found two seconds after it is enabled.
class GUI_LookAt : public Behaviour {
    VEZU_COMPONENT(GUI_LookAt)
public:
    static void describe(Schema<GUI_LookAt>& s);

    bool has_target() const { return static_cast<bool>(target); }
    bool searching() const { return is_repeating(&GUI_LookAt::FindTarget); }

protected:
    void on_enabled() override;
    void on_fixed_step() override;

private:
    void FindTarget();

    Ref<SceneObject> target;
};

}  // namespace vezu
