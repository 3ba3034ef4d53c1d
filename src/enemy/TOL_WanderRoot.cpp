/*
 * Empty schema for a marker; TOL_EnemyGui reads its object's position.
 */
#include "enemy/TOL_WanderRoot.hpp"

#include "platform/content/Schema.hpp"

namespace vezu {

void TOL_WanderRoot::describe(Schema<TOL_WanderRoot>& s) {
    (void)s;
}

}  // namespace vezu
