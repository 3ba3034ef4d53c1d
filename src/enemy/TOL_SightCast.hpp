#pragma once

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"

namespace vezu {

// Marks the point below an enemy's body from which it looks for the heroine.
class TOL_SightCast : public Behaviour {
    VEZU_COMPONENT(TOL_SightCast)
public:
    static void describe(Schema<TOL_SightCast>& s);
};

}  // namespace vezu
