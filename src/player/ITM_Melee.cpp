/*
 * Publishes a melee weapon's damage, hit volume and effect to the schema, and switches that volume
 * on or off.
 */
#include "player/ITM_Melee.hpp"

#include "platform/content/Schema.hpp"

namespace vezu {

void ITM_Melee::describe(Schema<ITM_Melee>& s) {
    s.field("damg", &ITM_Melee::damg)
        .field("coll", &ITM_Melee::coll)
        .field("fx", &ITM_Melee::fx)
        .op("Collider", &ITM_Melee::Collider);
}

void ITM_Melee::Collider(bool on) {
    if (coll) coll->set_enabled(on);
}

}  // namespace vezu
