#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"

namespace vezu {

// Marks a foot's strike volume on a body; it carries no logic of its own.
class ITM_FootStrike : public Behaviour {
    VEZU_COMPONENT(ITM_FootStrike)
public:
    static void describe(Schema<ITM_FootStrike>& s) { (void)s; }
};

}  // namespace vezu
