#pragma once

#include <vector>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// A cutscene's shots: every time its object is switched on, the shots go on one after the other,
// 2 seconds apart, and stay on.
class MGR_Set : public Behaviour {
    VEZU_COMPONENT(MGR_Set)
public:
    std::vector<Ref<SceneObject>> shots;

    static void describe(Schema<MGR_Set>& s);

protected:
    void on_enabled() override;

private:
    Sequence RunShots();
};

}  // namespace vezu
