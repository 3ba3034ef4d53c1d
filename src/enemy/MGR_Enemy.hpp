#pragma once

#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/content/EnumNames.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/SceneObject.hpp"

namespace vezu {

class AnimationController;
class GUI_HealthBar;
class ITM_Melee;
class ITM_Ranged;
class NavAgent;
class PhysicsBody;
class TOL_SightCast;
class TOL_WanderRoot;
class TriggerVolume;

// An enemy or boss on its body object (tagged "Enemy", one level below the root that is removed
// with it). Each frame it thinks: until any enemy has seen the heroine it only looks for her; from
// then on it decides between pursuing, backing off, striking and shooting, moves on the nav mesh,
// and counts down its attack cooldown. Strikes of the heroine's weapon cost it health; at none it
// dies and its body is removed, or, as the final Boss, it wins the level for her.
class MGR_Enemy : public Behaviour {
    VEZU_COMPONENT(MGR_Enemy)
public:
    enum class state {
        None = 0,
        Idle = 1,
        Wander = 2,
        Patrol = 3,
        Pursue = 4,
        Melee = 5,
        Ranged = 6,
        Distance = 7,
        Damage = 8,
        Die = 9,
        DieBoss = 10,
        Stop = 11
    };
    // MeleeRanged matches no decision: such an enemy only pursues.
    enum class attack { None = 0, Melee = 1, Ranged = 2, MeleeRanged = 3 };

    // Once any enemy has seen the heroine every enemy decides and attacks; nothing clears it, so
    // it holds across restarts and later levels for the rest of the run.
    static inline bool bool_targetseen = false;
    // The heroine's place as CheckTarget last found it; the enemies' decisions use their own target.
    static inline Ref<SceneObject> targetStatic;

    int score = 0;
    bool bool_judy = false;
    bool bool_lenny = false;
    bool bool_boss = false;
    // The think step runs only while this is set; a boss waits for the level director to set it.
    bool think = false;
    int stat_health = 75;
    float stat_xspeed = 6.0f;
    int stat_yspeed = 270;
    Ref<TriggerVolume> healthCore;
    Ref<SceneObject> fx_impact;
    state state_initial = state::Idle;
    state stateIs = state::None;
    attack attack_initial = attack::None;
    std::string sfx_melee;
    std::string sfx_ranged;
    float time_betweenattacks = 2.0f;
    int stat_damage = 10;
    float stat_accuracy = 1.5f;
    int stat_rounds = 1;
    float time_firerate = 0.0f;
    float time_tillfx = 0.25f;
    // Moved to the point the enemy backs off to.
    Ref<SceneObject> fleeTarget;
    int dist_sight = 10;
    float dist_melee = 3.0f;
    float dist_ranged = 15.0f;
    int dist_wander = 30;
    // Patrol waypoints, visited in order, round and round.
    std::vector<Ref<SceneObject>> points;
    Ref<TOL_WanderRoot> tran_wanderroot;
    // The heroine's place, the only target.
    Ref<SceneObject> target;

    static void describe(Schema<MGR_Enemy>& s);
    // An enemy lacking what its states need (an eye point, a wander centre, waypoints, a flee
    // marker and a ranged weapon) is refused with the content, not found out in play.
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // Sight test: within dist_sight and a clear line from the eye point to the heroine's.
    bool targetVisible();
    bool targetRanged() const;
    bool targetMelee() const;
    // A random point of the nav mesh near `origin`: where the sampling lands, found or not.
    glm::vec3 wanderRandom(glm::vec3 origin, float dist, int layermask);
    // Stores the place of the object tagged "Player" in targetStatic. Static code has no world of
    // its own, so the caller passes the one it lives in.
    static void CheckTarget(World& world);

    // Clears the animation parameters, stores the state, traces it and runs its entry.
    void State(state s);
    // Clears the booleans "Idle", "Move" and "Die", then the triggers "Melee", "Ranged" and "Damage".
    void ResetAnimAttributes();
    void State_Damage();
    // Halted for good: sequences end, "Move" false and "Idle" true, the agent and this behaviour off.
    void State_Stop();
    // Applies a strike and returns the health left (which may go below 0).
    int checkHealth(int damage);

    int start_health() const { return stat_starthealth; }
    attack attack_kind() const { return attackIs; }
    bool cooling() const { return bool_coolattack; }
    float cooldown() const { return time_cooldown; }
    int next_point() const { return destPoint; }
    const glm::vec3& flee_point() const { return fleeDirection; }

    // The contact rule, for a volume that entered one of the enemy's contact volumes (those on
    // its body and its healthCore). It hears them through the volumes themselves, so a dying,
    // dead or halted enemy, whose behaviour is switched off, still disarms the striking weapon.
    void Contact(TriggerVolume& other);
    void on_would_move() override;

protected:
    void on_created() override;
    void on_destroyed() override;
    void on_enabled() override;
    void on_start() override;
    void on_frame() override;
    void Think();

private:
    enum class variant { Enemy, Judy, Lenny, Boss };
    variant Variant() const;

    void StateAction();
    void StateMovement();
    void Attack(attack a) { attackIs = a; }
    void FaceTarget();
    void StopAgent();
    // Subscribes the contact rule to the body's volumes and the health core, once each.
    void ListenToContactVolumes();

    void State_Idle();
    void State_Move();
    void State_Melee();
    void State_Ranged();
    void State_Die();
    void State_DieBoss();

    Sequence SFX_Sound(std::string sfx);
    Sequence Ranged(glm::vec3 targetPoint, int rounds, float rate, int damage, float accuracy);
    Sequence Reset();
    Sequence RemoveBody();

    // Where the sight line ends on the heroine; false (after a log line) when it cannot be had.
    bool SightPoint(glm::vec3& out);
    void note_once(bool& noted, const std::string& text);
    void trigger(const char* name);
    void set_bool(const char* name, bool value);

    int stat_starthealth = 0;
    Ref<GUI_HealthBar> ui_healthbar;
    attack attackIs = attack::None;
    Ref<ITM_Melee> itm_melee;
    Ref<ITM_Ranged> itm_ranged;
    float time_cooldown = 0.0f;
    bool bool_coolattack = false;
    float fleeDistance = 0.0f;
    glm::vec3 fleeDirection{0.0f};
    int destPoint = 0;
    Ref<AnimationController> anim;
    Ref<NavAgent> agent;
    Ref<PhysicsBody> body;
    Ref<TOL_SightCast> tran_sightcast;
    std::vector<Ref<TriggerVolume>> contact_volumes_;

    // Whether the heroine was ever its target: one placed in the level before she came takes her
    // once she is there; one whose heroine has gone stays idle.
    bool had_target_ = false;
    bool noted_eye_ = false;
    bool noted_sight_ = false;
    bool noted_agent_ = false;
    bool noted_anim_ = false;
};

}  // namespace vezu

VEZU_ENUM(vezu::MGR_Enemy::state, {"None", 0}, {"Idle", 1}, {"Wander", 2}, {"Patrol", 3}, {"Pursue", 4},
          {"Melee", 5}, {"Ranged", 6}, {"Distance", 7}, {"Damage", 8}, {"Die", 9}, {"DieBoss", 10},
          {"Stop", 11});
VEZU_ENUM(vezu::MGR_Enemy::attack, {"None", 0}, {"Melee", 1}, {"Ranged", 2}, {"MeleeRanged", 3});
