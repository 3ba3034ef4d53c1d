/*
 * Runs a fighter whose walking, turning and camera are separate components that she looks up and
 * steers. on_created finds those parts and on_start the weapon; each frame then feeds the
 * animation her speed, counts the cool-downs and turns held keys into attacks. An attack or a
 * stagger sets the walking and turning speeds to zero and starts Reset, which gives them back and
 * returns to Idle. Damage comes in through tagged contacts, goes through checkHealth and at zero
 * or below ends in State_Die, which stops pending resets and switches the parts and this component
 * off.
 */
#include "player/MGR_Vezu_d.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "enemy/ITM_Projectile.hpp"
#include "enemy/MGR_Enemy.hpp"
#include "game/MGR_Game.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/content/Schema.hpp"
#include "platform/io/Input.hpp"
#include "platform/kit/OrbitCamera.hpp"
#include "platform/kit/Turner.hpp"
#include "platform/kit/Walker.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/scene/World.hpp"
#include "player/ITM_Melee.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {

void MGR_Vezu_d::describe(Schema<MGR_Vezu_d>& s) {
    s.field("bool_takedamage", &MGR_Vezu_d::bool_takedamage)
        .field("stat_health", &MGR_Vezu_d::stat_health)
        .field("stat_speed", &MGR_Vezu_d::stat_speed)
        .field("stat_rotation", &MGR_Vezu_d::stat_rotation)
        .field("healthcore", &MGR_Vezu_d::healthcore)
        .field("stat_damage_light", &MGR_Vezu_d::stat_damage_light)
        .field("stat_damage_heavy", &MGR_Vezu_d::stat_damage_heavy)
        .field("tran_sightTarget", &MGR_Vezu_d::tran_sightTarget)
        .field("time_coolattack_light", &MGR_Vezu_d::time_coolattack_light)
        .field("time_coolattack_heavy", &MGR_Vezu_d::time_coolattack_heavy)
        .field("tran_sightcast", &MGR_Vezu_d::tran_sightcast)
        .field("key_light", &MGR_Vezu_d::key_light)
        .field("key_heavy", &MGR_Vezu_d::key_heavy)
        .field("state_initial", &MGR_Vezu_d::state_initial)
        .field("stateIs", &MGR_Vezu_d::stateIs)
        .op("checkHealth", &MGR_Vezu_d::checkHealth)
        .op("Init", &MGR_Vezu_d::Init)
        .op("moveLock", &MGR_Vezu_d::moveLock);
}

void MGR_Vezu_d::report_once(const std::string& what) {
    if (std::find(reported_.begin(), reported_.end(), what) != reported_.end()) return;
    reported_.push_back(what);
    log().line("MGR_Vezu_d: \"" + object().path() + "\": " + what);
}

// ---- life cycle -----------------------------------------------------------------------------

void MGR_Vezu_d::on_created() {
    game = MGR_Game::i;
    rb = object().get_in_children<PhysicsBody>();
    anim = object().get_in_children<AnimationController>();
    walker = object().get_in_children<Walker>();
    turn = object().get_in_children<Turner>();
    controller = object().get_in_children<OrbitCamera>();
    if (!anim) report_once("no AnimationController; its parameters are not written");
    if (!walker) report_once("no Walker; nothing to hold still");
    if (!turn) report_once("no Turner; nothing to hold still");
    // The tuned speeds are written over the parts' own; Reset writes the same two back after a
    // hold.
    if (walker) walker->speed = stat_speed;
    if (turn) turn->speed = stat_rotation;
}

void MGR_Vezu_d::on_start() {
    MGR_Enemy::CheckTarget(world());
    itm_melee = object().get_in_children<ITM_Melee>();
    if (itm_melee)
        itm_melee->Collider(false);
    else
        report_once("no ITM_Melee; her attacks arm nothing");
    time_cool_light = time_coolattack_light;
    time_cool_heavy = time_coolattack_heavy;
    // A damage of 0 changes no health but sends the bar its starting value.
    checkHealth(0);
    // An attack as the first state needs itm_melee, so this comes last.
    State(state_initial);
}

void MGR_Vezu_d::on_frame() {
    if (anim) {
        const glm::vec3 v = rb ? rb->velocity : glm::vec3(0.0f);
        // Speed is the squared length of the velocity: (3, 0, 4) gives 25, not 5. Animation
        // thresholds have to be set in squared units. Without a body the value is 0.
        anim->set_float("Speed", glm::dot(v, v));
    }
    if (stateIs == state::Die) return;

    // The counter falls by 0.02 a frame, not by elapsed time: 1.0 lasts about 50 frames. The flag
    // is raised in State_Attack_Light, so an attack entered through State cools down too.
    if (bool_coollight) {
        time_cool_light -= 0.02f;
        if (time_cool_light <= 0.0f) {
            bool_coollight = false;
            time_cool_light = time_coolattack_light;
        }
    } else if (key_held(key_light) && stateIs != state::Attack_Light) {
        ResetAnimAttributes();
        enter(state::Attack_Light);
        State_Attack_Light();
    }

    if (bool_coolheavy) {
        time_cool_heavy -= 0.02f;
        if (time_cool_heavy <= 0.0f) {
            bool_coolheavy = false;
            time_cool_heavy = time_coolattack_heavy;
        }
    } else if (key_held(key_heavy) && stateIs != state::Attack_Heavy) {
        ResetAnimAttributes();
        enter(state::Attack_Heavy);
        State_Attack_Heavy();
    }
}

bool MGR_Vezu_d::key_held(const std::string& key) {
    if (Input* input = world().service<Input>()) return input->key(key);
    report_once("no input facility; no key is held");
    return false;
}

// ---- states ---------------------------------------------------------------------------------

void MGR_Vezu_d::enter(state s) {
    // Records and traces only; the caller clears the animation parameters before this and runs the
    // state's method after it.
    stateIs = s;
    trace_state(kTypeName, enum_info<state>().name_of(static_cast<int>(s)));
}

void MGR_Vezu_d::State(state s) {
    // Cleared before the state's method runs, because that method sets the new state's own
    // parameter; the other way round, Idle or Move would be wiped at once.
    ResetAnimAttributes();
    enter(s);
    switch (s) {
        case state::Idle:
            State_Idle();
            break;
        case state::Move:
            State_Move();
            break;
        case state::Attack_Light:
            State_Attack_Light();
            break;
        case state::Attack_Heavy:
            State_Attack_Heavy();
            break;
        case state::Damage:
            State_Damage();
            break;
        case state::Die:
            State_Die();
            break;
    }
}

// Both speeds are set together so that she is held or freed in one step; a pair of zeros holds her
// until a Reset.
void MGR_Vezu_d::set_walk(float walk, float turn_speed) {
    if (walker) walker->speed = walk;
    if (turn) turn->speed = turn_speed;
}

void MGR_Vezu_d::State_Idle() {
    // Only walking is restored here; the turning speed comes back in Reset.
    if (walker) walker->speed = stat_speed;
    if (anim) anim->set_bool("Idle", true);
}

void MGR_Vezu_d::State_Move() {
    if (walker) walker->speed = stat_speed;
    if (anim) anim->set_bool("Move", true);
}

void MGR_Vezu_d::State_Attack_Light() {
    set_walk(0.0f, 0.0f);
    // The kick carries the heavy figure: the designers tuned the two attacks that way round.
    if (itm_melee) {
        // The damage is written before the volume is armed, so the first contact reads this
        // attack's figure.
        itm_melee->damg = stat_damage_heavy;
        itm_melee->Collider(true);
    }
    bool_coollight = true;
    if (anim) anim->set_bool("Melee_Kick", true);
    // Without this Reset she would stay held at speed 0 and in the attack state, which also blocks
    // the next light attack.
    start_sequence(Reset(1.0f));
}

void MGR_Vezu_d::State_Attack_Heavy() {
    set_walk(0.0f, 0.0f);
    if (itm_melee) {
        itm_melee->damg = stat_damage_light;
        itm_melee->Collider(true);
    }
    bool_coolheavy = true;
    if (anim) anim->set_trigger("Melee_Slash");
    start_sequence(Reset(1.0f));
}

void MGR_Vezu_d::State_Damage() {
    // A stagger leaves the state and any running reset alone.
    ResetAnimAttributes();
    set_walk(0.0f, 0.0f);
    if (anim) anim->set_trigger("Damage");
    // Runs beside a Reset already pending, and whichever ends first brings back the speeds and
    // Idle. Hit 0.9 into an attack, she is free again after 0.1, not 0.15, as the attack's own
    // pause of 1.0 ends first.
    start_sequence(Reset(0.15f));
}

void MGR_Vezu_d::State_Die() {
    // Comes first, since a pending Reset would give the walking and turning speeds back.
    stop_all_sequences();
    if (anim) anim->set_trigger("Die");
    if (healthcore) healthcore->set_tag("Untagged");
    object().set_tag("Untagged");
    if (healthcore) healthcore->set_active(false);
    if (controller) controller->set_enabled(false);
    if (walker) walker->set_enabled(false);
    if (turn) turn->set_enabled(false);
    set_walk(0.0f, 0.0f);
    set_enabled(false);
}

void MGR_Vezu_d::ResetAnimAttributes() {
    // Speed is not among the parameters below, as on_frame writes it anew.
    if (!anim) return;
    anim->set_bool("Idle", false);
    anim->set_bool("Move", false);
    anim->reset_trigger("Melee_Kick");
    anim->reset_trigger("Melee_Slash");
    anim->reset_trigger("Damage");
    anim->set_bool("Die", false);
}

Sequence MGR_Vezu_d::Reset(float pause) {
    co_await wait(pause);
    ResetAnimAttributes();
    set_walk(stat_speed, stat_rotation);
    if (stateIs != state::Die) {
        ResetAnimAttributes();
        enter(state::Idle);
        State_Idle();
    }
}

// ---- health and contact ---------------------------------------------------------------------

int MGR_Vezu_d::checkHealth(int damage) {
    // stat_health is itself the running health, so hits eat into the tuned value: 30 less 40
    // leaves -10, she dies, and the bar and the caller get -10.
    if (bool_takedamage) stat_health = stat_health - damage;
    if (stat_health <= 0) {
        ResetAnimAttributes();
        enter(state::Die);
        State_Die();
    }
    // She keeps no maximum, so the bar gets the health left twice.
    if (MGR_UI* ui = MGR_UI::i.get())
        ui->UpdateHealthbar(MGR_UI::iconcharacter::Vezu, stat_health, stat_health);
    else
        log().line(fmt::format("no MGR_UI in the scene; health bar {} not set to {}",
                               static_cast<int>(MGR_UI::iconcharacter::Vezu), stat_health));
    return stat_health;
}

void MGR_Vezu_d::Init() {
    checkHealth(0);
}

bool MGR_Vezu_d::moveLock(bool freeze) {
    return freeze;
}

void MGR_Vezu_d::on_trigger_enter(TriggerVolume& other) {
    SceneObject& o = other.object();
    if (o.compare_tag("Damage_Vezu_Ranged")) {
        // Comes before the damage, so that on a lethal hit State_Die stops the Reset started here.
        State_Damage();
        // Destroyed at the end of the frame, so its damage can still be read.
        world().destroy(o);
        ITM_Projectile* shot = o.get<ITM_Projectile>();
        if (shot == nullptr) {
            log().line("MGR_Vezu_d: the projectile \"" + o.path() +
                       "\" has no ITM_Projectile; its hit is skipped");
            return;
        }
        if (stateIs != state::Die) checkHealth(shot->damg);
    } else if (o.compare_tag("Damage_Vezu_Melee")) {
        State_Damage();
        ITM_Melee* weapon = o.get<ITM_Melee>();
        if (weapon == nullptr) {
            log().line("MGR_Vezu_d: the weapon \"" + o.path() + "\" has no ITM_Melee; its hit is skipped");
            return;
        }
        // Switching the volume off leaves damg as it was, so the read below still gets this hit's
        // figure.
        weapon->Collider(false);
        if (stateIs != state::Die) checkHealth(weapon->damg);
    } else if (o.compare_tag("aud_inside")) {
        log().line("aud_inside");
        // on_trigger_exit swaps the same two cues back, so their names must agree in both.
        if (audio().exists()) {
            audio().stop("aud_amb_rain", 1.0);
            audio().play("aud_amb_warehouse");
        }
    }
}

void MGR_Vezu_d::on_trigger_exit(TriggerVolume& other) {
    if (!other.object().compare_tag("aud_inside")) return;
    log().line("aud_outside");
    if (audio().exists()) {
        audio().play("aud_amb_rain");
        audio().stop("aud_amb_warehouse", 1.0);
    }
}

}  // namespace vezu
