#pragma once

#include "game/DAT_Enums.hpp"
#include "platform/Schema.hpp"

namespace vezu {

// The heroine's fighter. For now: her statistics by difficulty, the action-button requests and
// the state she is in (the level enters Win).
class MGR_Character : public Behaviour {
    VEZU_COMPONENT(MGR_Character)
public:
    enum class state {
        Idle = 0,
        Move = 1,
        Flip = 2,
        Attack_Light = 3,
        Attack_Heavy = 4,
        Damage = 5,
        Win = 6,
        Die = 7
    };

    static Ref<MGR_Character> i;

    int stat_health = 100;
    float stat_regen = 0.1f;
    bool canDo = true;
    bool bool_attacklight = false;
    bool bool_attackheavy = false;
    state stateIs = state::Idle;

    static void describe(Schema<MGR_Character>& s);

    void SetStats(DAT_Enums::difficulty difficulty);
    // Records the state, traced as `state`.
    void State(state s);
    void State_Win() {}
    void btn_AttackLight() { bool_attacklight = true; }
    void btn_AttackHeavy() { bool_attackheavy = true; }
    // Fire "Slide_Left" / "Slide_Right"; the movement controller calls them as a sidestep starts.
    void State_SlideLeft();
    void State_SlideRight();
    // Requests for the movement controller on the same object.
    void btn_Sidestep_Left();
    void btn_Sidestep_Right();
    void btn_Sidesetp();

protected:
    void on_created() override;
};

}  // namespace vezu

VEZU_ENUM(vezu::MGR_Character::state, {"Idle", 0}, {"Move", 1}, {"Flip", 2}, {"Attack_Light", 3},
          {"Attack_Heavy", 4}, {"Damage", 5}, {"Win", 6}, {"Die", 7});
