#include "player/MGR_Character.hpp"

#include "platform/AnimationController.hpp"
#include "platform/World.hpp"
#include "player/CTL_Controller.hpp"

namespace vezu {

Ref<MGR_Character> MGR_Character::i;

void MGR_Character::describe(Schema<MGR_Character>& s) {
    s.field("stat_health", &MGR_Character::stat_health)
        .field("stat_regen", &MGR_Character::stat_regen)
        .field("canDo", &MGR_Character::canDo)
        .field("stateIs", &MGR_Character::stateIs)
        .op("State", &MGR_Character::State)
        .op("State_Win", &MGR_Character::State_Win)
        .op("SetStats", &MGR_Character::SetStats)
        .op("btn_AttackLight", &MGR_Character::btn_AttackLight)
        .op("btn_AttackHeavy", &MGR_Character::btn_AttackHeavy)
        .op("btn_Sidestep_Left", &MGR_Character::btn_Sidestep_Left)
        .op("btn_Sidestep_Right", &MGR_Character::btn_Sidestep_Right)
        .op("btn_Sidesetp", &MGR_Character::btn_Sidesetp)
        .op("State_SlideLeft", &MGR_Character::State_SlideLeft)
        .op("State_SlideRight", &MGR_Character::State_SlideRight);
}

void MGR_Character::on_created() {
    if (!i) i = this;
}

void MGR_Character::State(state s) {
    stateIs = s;
    trace().emit("state", {{"obj", object().path()},
                           {"id", object().id()},
                           {"of", std::string(kTypeName)},
                           {"state", enum_info<state>().name_of(static_cast<int>(s))}});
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

// Looked up at the call until the fighter keeps its animator and controller from its start.
void MGR_Character::State_SlideLeft() {
    if (auto* animator = object().get_in_children<AnimationController>()) animator->set_trigger("Slide_Left");
}

void MGR_Character::State_SlideRight() {
    if (auto* animator = object().get_in_children<AnimationController>())
        animator->set_trigger("Slide_Right");
}

void MGR_Character::btn_Sidestep_Left() {
    if (auto* controller = object().get<CTL_Controller>()) controller->bool_sidestep_left = true;
}

void MGR_Character::btn_Sidestep_Right() {
    if (auto* controller = object().get<CTL_Controller>()) controller->bool_sidestep_right = true;
}

void MGR_Character::btn_Sidesetp() {
    if (auto* controller = object().get<CTL_Controller>()) {
        controller->do_Sidewas();
        controller->bool_sidestep = true;
    }
}

}  // namespace vezu
