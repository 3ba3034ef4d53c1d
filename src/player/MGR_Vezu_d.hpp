#pragma once

#include <string>
#include <vector>

#include "platform/content/EnumNames.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

class AnimationController;
class ITM_Melee;
class MGR_Game;
class OrbitCamera;
class PhysicsBody;
class Turner;
class Walker;

// A simpler heroine body: the movement kit walks and turns her and steers the camera; this only
// holds the kit still around her kick, her slash, her staggers and her death. One health number,
// no regeneration, attacks from the keyboard alone.
class MGR_Vezu_d : public Behaviour {
    VEZU_COMPONENT(MGR_Vezu_d)
public:
    enum class state { Idle = 0, Move = 1, Attack_Light = 2, Attack_Heavy = 3, Damage = 4, Die = 5 };

    bool bool_takedamage = false;
    int stat_health = 100;
    float stat_speed = 0.0f;
    float stat_rotation = 0.0f;
    Ref<SceneObject> healthcore;
    // Crosswise: the slash (heavy attack) arms this one...
    int stat_damage_light = 0;
    // ...and the kick (light attack) this one.
    int stat_damage_heavy = 0;
    Ref<SceneObject> tran_sightTarget;
    float time_coolattack_light = 2.0f;
    float time_coolattack_heavy = 2.0f;
    Ref<SceneObject> tran_sightcast;
    std::string key_light = "space";
    std::string key_heavy = "space";
    state state_initial = state::Idle;
    state stateIs = state::Idle;

    static void describe(Schema<MGR_Vezu_d>& s);

    // Applies a hit and returns the health left.
    int checkHealth(int damage);
    // Tells the health bar the present health.
    void Init();
    bool moveLock(bool freeze);

    void on_trigger_enter(TriggerVolume& other) override;
    void on_trigger_exit(TriggerVolume& other) override;

protected:
    void on_created() override;
    void on_start() override;
    void on_frame() override;

private:
    void State(state s);
    void State_Idle();
    void State_Move();
    void State_Attack_Light();
    void State_Attack_Heavy();
    void State_Damage();
    void State_Die();
    void ResetAnimAttributes();
    Sequence Reset(float pause);

    // Sets stateIs and traces the entry.
    void enter(state s);
    bool key_held(const std::string& key);
    void set_walk(float walk, float turn);
    void report_once(const std::string& what);

    Ref<ITM_Melee> itm_melee;
    float time_cool_light = 0.0f;
    float time_cool_heavy = 0.0f;
    bool bool_coollight = false;
    bool bool_coolheavy = false;
    Ref<MGR_Game> game;
    Ref<AnimationController> anim;
    Ref<PhysicsBody> rb;
    Ref<Walker> walker;
    Ref<Turner> turn;
    Ref<OrbitCamera> controller;
    std::vector<std::string> reported_;
};

}  // namespace vezu

VEZU_ENUM(vezu::MGR_Vezu_d::state, {"Idle", 0}, {"Move", 1}, {"Attack_Light", 2}, {"Attack_Heavy", 3},
          {"Damage", 4}, {"Die", 5});
