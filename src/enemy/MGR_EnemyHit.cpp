/*
 * Gives the content schema a marker type without fields.
 */
#include "enemy/MGR_EnemyHit.hpp"

#include "platform/content/Schema.hpp"

namespace vezu {

void MGR_EnemyHit::describe(Schema<MGR_EnemyHit>& s) {
    (void)s;
}

}  // namespace vezu
