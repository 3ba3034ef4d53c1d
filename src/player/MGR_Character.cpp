#include "player/MGR_Character.hpp"

#include "platform/World.hpp"

namespace vezu {

Ref<MGR_Character> MGR_Character::i;

void MGR_Character::describe(Schema<MGR_Character>& s) {
    s.field("stat_health", &MGR_Character::stat_health)
        .field("stat_regen", &MGR_Character::stat_regen)
        .field("canDo", &MGR_Character::canDo)
        .op("SetStats", &MGR_Character::SetStats)
        .op("btn_AttackLight", &MGR_Character::btn_AttackLight)
        .op("btn_AttackHeavy", &MGR_Character::btn_AttackHeavy)
        .op("btn_Sidestep_Left", &MGR_Character::btn_Sidestep_Left)
        .op("btn_Sidestep_Right", &MGR_Character::btn_Sidestep_Right)
        .op("btn_Sidesetp", &MGR_Character::btn_Sidesetp);
}

void MGR_Character::on_created() {
    if (!i) i = this;
}

void MGR_Character::SetStats(DAT_Enums::difficulty difficulty) {
    log().line("SetStats");
    switch (difficulty) {
        case DAT_Enums::difficulty::normal:
            stat_health = 100;
            stat_regen = 0.1f;
            break;
        case DAT_Enums::difficulty::easier:
            stat_health = 200;
            stat_regen = 0.1f;
            break;
        case DAT_Enums::difficulty::casual:
            stat_health = 200;
            stat_regen = 0.2f;
            break;
        default:
            break;
    }
}

}  // namespace vezu
