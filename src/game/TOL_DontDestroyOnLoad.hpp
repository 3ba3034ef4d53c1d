#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"

namespace vezu {

// Lets its object survive scene loads. It makes no check for copies: a scene holding one adds a
// surviving copy each time it loads.
class TOL_DontDestroyOnLoad : public Behaviour {
    VEZU_COMPONENT(TOL_DontDestroyOnLoad)
public:
    static void describe(Schema<TOL_DontDestroyOnLoad>&) {}

protected:
    void on_created() override;
};

}  // namespace vezu
