#pragma once

#include "platform/content/Schema.hpp"

namespace vezu {

// Carried by enemy hit objects in the scenes; it has no fields and does nothing.
class MGR_EnemyHit : public Behaviour {
    VEZU_COMPONENT(MGR_EnemyHit)
public:
    static void describe(Schema<MGR_EnemyHit>& s);
};

}  // namespace vezu
