#pragma once

#include "game/DAT_Enums.hpp"
#include "platform/Schema.hpp"

namespace vezu {

// The heroine's fighter. For now: her statistics by difficulty and the action-button requests.
class MGR_Character : public Behaviour {
    VEZU_COMPONENT(MGR_Character)
public:
    static Ref<MGR_Character> i;

    int stat_health = 100;
    float stat_regen = 0.1f;
    bool canDo = true;
    bool bool_attacklight = false;
    bool bool_attackheavy = false;

    static void describe(Schema<MGR_Character>& s);

    void SetStats(DAT_Enums::difficulty difficulty);
    void btn_AttackLight() { bool_attacklight = true; }
    void btn_AttackHeavy() { bool_attackheavy = true; }
    void btn_Sidestep_Left() {}
    void btn_Sidestep_Right() {}
    void btn_Sidesetp() {}

protected:
    void on_created() override;
};

}  // namespace vezu
