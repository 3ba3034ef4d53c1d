#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"

namespace vezu {

// Marks the centre of the area an enemy wanders about.
class TOL_WanderRoot : public Behaviour {
    VEZU_COMPONENT(TOL_WanderRoot)
public:
    static void describe(Schema<TOL_WanderRoot>& s);
};

}  // namespace vezu
