#pragma once

#include <vector>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

// A set of strobe lights, each with a clip player holding "ani_strobe".
class ITM_Strobe : public Behaviour {
    VEZU_COMPONENT(ITM_Strobe)
public:
    std::vector<Ref<SceneObject>> lights;

    static void describe(Schema<ITM_Strobe>& s);

    // Plays "ani_strobe" on every light, in list order.
    void StrobeOn();
};

}  // namespace vezu
