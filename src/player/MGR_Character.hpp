#pragma once

#include <string>
#include <vector>

#include "game/DAT_Enums.hpp"
#include "platform/content/EnumNames.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

class AnimationController;
class CTL_Controller;
class ITM_Melee;
class MGR_Game;

// The heroine's fighter: her health and its regeneration, the light and heavy attack chains with
// their frame-counted cool-downs and effects, the stagger and death from enemy hits, the action
// buttons' entry points and her statistics by difficulty. Walking and turning belong to the
// movement controller on the same object, which reads `canDo`.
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

    bool bool_takedamage = false;
    int stat_health = 100;
    float stat_regen = 0.1f;
    float stat_speed = 8.0f;
    // Input key names; holding one requests that attack.
    std::string key_light = "space";
    int stat_dmg_light = 0;
    float time_fx_light_a = 0.6f;
    Ref<SceneObject> tran_fx_light_a;
    float time_fx_light_b = 0.6f;
    Ref<SceneObject> tran_fx_light_b;
    float time_fx_light_c = 0.6f;
    Ref<SceneObject> tran_fx_light_c;
    // Cool-downs count 0.02 a frame, not seconds.
    float time_coolattack_light = 2.0f;
    std::string key_heavy = "space";
    int stat_dmg_heavy = 0;
    float time_fx_heavy_a = 0.75f;
    Ref<SceneObject> tran_fx_heavy_a;
    float time_fx_heavy_c = 0.75f;
    Ref<SceneObject> tran_fx_heavy_b;
    float time_fx_heavy_b = 0.75f;
    // Switched off at start; no blow shows it.
    Ref<SceneObject> tran_fx_heavy_c;
    float time_coolattack_heavy = 2.0f;
    Ref<SceneObject> healthcore;
    Ref<SceneObject> tran_sightTarget;
    // Where an enemy's line of sight to her ends.
    Ref<SceneObject> tran_sightCast;
    Ref<SceneObject> facecore;
    Ref<SceneObject> fx_impact;
    Ref<SceneObject> fx_impact_special;
    bool canDo = true;
    state stateIs = state::Idle;
    int l_swings = 0;

    static void describe(Schema<MGR_Character>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // Applies a hit and returns the health it leaves (at 0 or below she dies and keeps her last
    // health).
    int checkHealth(int damage);
    void SetStats(DAT_Enums::difficulty difficulty);
    // Records the state, traced as `state`, and runs what it starts.
    void State(state s);
    void State_Win() {}
    // Fire "Slide_Left" / "Slide_Right"; the movement controller calls them as a sidestep starts.
    void State_SlideLeft();
    void State_SlideRight();
    void btn_AttackLight() { bool_attacklight = true; }
    void btn_AttackHeavy() { bool_attackheavy = true; }
    // Requests for the movement controller on the same object.
    void btn_Sidestep_Left();
    void btn_Sidestep_Right();
    void btn_Sidesetp();

    int health() const { return healthIs; }

    void on_trigger_enter(TriggerVolume& other) override;
    void on_trigger_exit(TriggerVolume& other) override;

protected:
    void on_created() override;
    void on_start() override;
    void on_frame() override;

    void State_Idle() {}
    Sequence State_Attack_Light();
    Sequence State_Attack_Heavy();
    // The stagger.
    void State_Damage();
    void State_Die();
    Sequence Reset(float pause);

    bool bool_attacklight = false;
    bool bool_attackheavy = false;
    float time_cool_light = 0.0f;
    float time_cool_heavy = 0.0f;
    bool bool_coollight = false;
    bool bool_coolheavy = false;
    bool bool_flip = false;
    float time_heal = 0.0f;
    Ref<MGR_Game> game;
    Ref<AnimationController> animator;
    Ref<CTL_Controller> controller;
    state state_initial = state::Idle;

private:
    // Tells the heroine's fixed health bar a value to show.
    void UpdateHealthbar(int value);
    void show(const Ref<SceneObject>& effect, const char* field);
    void switch_off(const Ref<SceneObject>& effect);
    void fire(const char* trigger);
    bool key_held(const std::string& key);
    void report_once(const std::string& what);

    int healthIs = 100;
    Ref<ITM_Melee> itm_melee;
    int light_attack_is = 0;
    int heavy_attack_is = 0;
    // Set at death: her frame work stays stopped whatever state is recorded later. She stays
    // enabled so that hits on her body are still heard.
    bool bool_dead = false;
    std::vector<std::string> reported_;
};

}  // namespace vezu

VEZU_ENUM(vezu::MGR_Character::state, {"Idle", 0}, {"Move", 1}, {"Flip", 2}, {"Attack_Light", 3},
          {"Attack_Heavy", 4}, {"Damage", 5}, {"Win", 6}, {"Die", 7});
