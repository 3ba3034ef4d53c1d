#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"

namespace vezu {

// Carried by enemy hit objects in the scenes; it has no fields and does nothing.
class MGR_EnemyHit : public Behaviour {
    VEZU_COMPONENT(MGR_EnemyHit)
public:
    static void describe(Schema<MGR_EnemyHit>& s);
};

}  // namespace vezu
