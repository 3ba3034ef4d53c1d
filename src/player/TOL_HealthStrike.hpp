#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"

namespace vezu {

// Marks a health-strike volume on a body; it does nothing before its first frame or in any frame.
class TOL_HealthStrike : public Behaviour {
    VEZU_COMPONENT(TOL_HealthStrike)
public:
    static void describe(Schema<TOL_HealthStrike>& s) { (void)s; }
};

}  // namespace vezu
