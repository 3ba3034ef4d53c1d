#include "enemy/MGR_EnemyHit.hpp"

namespace vezu {

void MGR_EnemyHit::describe(Schema<MGR_EnemyHit>& s) {
    (void)s;
}

}  // namespace vezu
