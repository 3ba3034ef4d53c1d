/*
 * Runs the heroine's fight: the frame work turns held keys and button requests into attacks and
 * heals her, tagged contacts hurt her, and timed sequences carry a blow to its effect and back to
 * Idle. State records a state and starts what belongs to it; Reset is the shared way back after a
 * blow or a stagger. Blows, staggers and death clear canDo, which the movement controller reads,
 * and Reset sets it again. The start fills the health, cool-downs and references that the frame
 * work and the blows use. Death stops the running sequences and sets bool_dead, which ends the
 * frame work.
 */
#include "player/MGR_Character.hpp"

#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "enemy/ITM_Projectile.hpp"
#include "enemy/MGR_Enemy.hpp"
#include "game/MGR_Game.hpp"
#include "level/MGR_Level.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/content/Schema.hpp"
#include "platform/io/AudioCues.hpp"
#include "platform/io/Input.hpp"
#include "platform/scene/World.hpp"
#include "player/CTL_Controller.hpp"
#include "player/ITM_Melee.hpp"
#include "ui/GUI_HealthBar.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {

namespace {

// The cool-downs and the heal accumulator count frames: this much goes each frame.
constexpr float kFrameStep = 0.02f;
// A hit of this much or more sounds heavy.
constexpr int kHeavyImpact = 25;
// The heal accumulator gives a point once it is past this.
constexpr float kHealAt = 2.0f;
// After a reset's pause, the heroine may act again this much later.
constexpr float kRecover = 0.5f;

}  // namespace

Ref<MGR_Character> MGR_Character::i;

void MGR_Character::describe(Schema<MGR_Character>& s) {
    // The strings are the names the members are registered under, apart from the C++ identifiers,
    // so renaming a member must leave its string alone, the spelling of "btn_Sidesetp" included.
    s.field("bool_takedamage", &MGR_Character::bool_takedamage)
        .field("stat_health", &MGR_Character::stat_health)
        .field("stat_regen", &MGR_Character::stat_regen)
        .field("stat_speed", &MGR_Character::stat_speed)
        .field("key_light", &MGR_Character::key_light)
        .field("stat_dmg_light", &MGR_Character::stat_dmg_light)
        .field("time_fx_light_a", &MGR_Character::time_fx_light_a)
        .field("tran_fx_light_a", &MGR_Character::tran_fx_light_a)
        .field("time_fx_light_b", &MGR_Character::time_fx_light_b)
        .field("tran_fx_light_b", &MGR_Character::tran_fx_light_b)
        .field("time_fx_light_c", &MGR_Character::time_fx_light_c)
        .field("tran_fx_light_c", &MGR_Character::tran_fx_light_c)
        .field("time_coolattack_light", &MGR_Character::time_coolattack_light)
        .field("key_heavy", &MGR_Character::key_heavy)
        .field("stat_dmg_heavy", &MGR_Character::stat_dmg_heavy)
        .field("time_fx_heavy_a", &MGR_Character::time_fx_heavy_a)
        .field("tran_fx_heavy_a", &MGR_Character::tran_fx_heavy_a)
        .field("time_fx_heavy_c", &MGR_Character::time_fx_heavy_c)
        .field("tran_fx_heavy_b", &MGR_Character::tran_fx_heavy_b)
        .field("time_fx_heavy_b", &MGR_Character::time_fx_heavy_b)
        .field("tran_fx_heavy_c", &MGR_Character::tran_fx_heavy_c)
        .field("time_coolattack_heavy", &MGR_Character::time_coolattack_heavy)
        .field("healthcore", &MGR_Character::healthcore)
        .field("tran_sightTarget", &MGR_Character::tran_sightTarget)
        .field("tran_sightCast", &MGR_Character::tran_sightCast)
        .field("facecore", &MGR_Character::facecore)
        .field("fx_impact", &MGR_Character::fx_impact)
        .field("fx_impact_special", &MGR_Character::fx_impact_special)
        .field("canDo", &MGR_Character::canDo)
        .field("stateIs", &MGR_Character::stateIs)
        .field("l_swings", &MGR_Character::l_swings)
        .op("checkHealth", &MGR_Character::checkHealth)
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

void MGR_Character::after_load(LoadContext& ctx, const std::string& pointer) {
    // A key that no keyboard has would leave that attack to the buttons without a word.
    if (!Input::is_key_name(key_light))
        ctx.fail(pointer + "/key_light", fmt::format("\"{}\" is no key name", key_light));
    if (!Input::is_key_name(key_heavy))
        ctx.fail(pointer + "/key_heavy", fmt::format("\"{}\" is no key name", key_heavy));
}

void MGR_Character::report_once(const std::string& what) {
    // The whole text is the key and the list belongs to this fighter, so a lack met in every
    // frame, such as a missing input facility, gives one log line, while two different unset
    // effects give one each.
    if (std::find(reported_.begin(), reported_.end(), what) != reported_.end()) return;
    reported_.push_back(what);
    log().line("MGR_Character: \"" + object().path() + "\": " + what);
}

// ---- life cycle -----------------------------------------------------------------------------

void MGR_Character::on_created() {
    // The first fighter created takes the shared reference; a later one leaves it alone while it
    // is set.
    if (!i) i = this;
}

void MGR_Character::on_start() {
    game = MGR_Game::i;
    animator = object().get_in_children<AnimationController>();
    controller = object().get<CTL_Controller>();
    if (!animator) report_once("no AnimationController; her animation parameters are not written");
    if (!controller) report_once("no CTL_Controller on the object; speed and sidesteps go nowhere");

    // Current health is taken from the maximum here, so a SetStats call before the start decides
    // what she begins with; a later call changes only the maximum.
    healthIs = stat_health;
    if (MGR_UI* ui = MGR_UI::i.get()) {
        if (GUI_HealthBar* bar = ui->hea_groups.empty() ? nullptr : ui->hea_groups.front().get())
            bar->SetInitialBoss(stat_health);
        else
            report_once("MGR_UI has no heroine's bar (hea_groups entry 0); her bar is not set");
    } else {
        report_once("no MGR_UI; her health bar is not set");
    }

    switch_off(fx_impact);
    switch_off(fx_impact_special);
    time_heal = 0.0f;
    canDo = true;

    MGR_Enemy::CheckTarget(world());

    for (const Ref<SceneObject>* fx : {&tran_fx_heavy_a, &tran_fx_heavy_b, &tran_fx_heavy_c, &tran_fx_light_a,
                                       &tran_fx_light_b, &tran_fx_light_c})
        switch_off(*fx);

    if (controller) controller->speed = stat_speed;

    // The weapon is looked up once and kept; each blow writes its damage into this one before the
    // swing.
    itm_melee = object().get_in_children<ITM_Melee>();
    if (!itm_melee) report_once("no active ITM_Melee among her children; her blows set no damage");

    time_cool_light = time_coolattack_light;
    time_cool_heavy = time_coolattack_heavy;
    // Comes last because State may start a blow, and a blow uses the animator, the weapon and the
    // cool-down counts set above.
    State(state_initial);
}

void MGR_Character::on_frame() {
    if (bool_dead || stateIs == state::Die) return;

    // With the default 2.0 the count lasts about 100 frames at 0.02 each. A button press during
    // that time stays in bool_attacklight and starts the blow once the count is over, at the
    // earliest in the frame after it ends. The state test also holds back a second light blow
    // until Reset has put her in Idle.
    if (bool_coollight) {
        time_cool_light -= kFrameStep;
        if (time_cool_light <= 0.0f) {
            bool_coollight = false;
            time_cool_light = time_coolattack_light;
        }
    } else if ((key_held(key_light) || bool_attacklight) && stateIs != state::Attack_Light) {
        bool_coollight = true;
        bool_attacklight = false;
        State(state::Attack_Light);
    }

    // The heavy attack has its own count and tests only for its own state, so a light cool-down
    // does not hold it back.
    if (bool_coolheavy) {
        time_cool_heavy -= kFrameStep;
        if (time_cool_heavy <= 0.0f) {
            bool_coolheavy = false;
            time_cool_heavy = time_coolattack_heavy;
        }
    } else if ((key_held(key_heavy) || bool_attackheavy) && stateIs != state::Attack_Heavy) {
        bool_coolheavy = true;
        bool_attackheavy = false;
        State(state::Attack_Heavy);
    }

    // With a stat_regen of 0.1 a point comes after about 20 frames, with 0.2 after about 10. The
    // accumulator goes back to zero, not down by kHealAt, so what is over is dropped and one frame
    // heals one point at most.
    if (healthIs < stat_health) {
        time_heal += stat_regen;
        if (time_heal > kHealAt) {
            healthIs += 1;
            UpdateHealthbar(healthIs);
            time_heal = 0.0f;
        }
    }
}

bool MGR_Character::key_held(const std::string& key) {
    // This asks whether the key is held, not newly pressed, so keeping it down starts the next
    // blow as soon as on_frame allows one.
    if (Input* input = world().service<Input>()) return input->key(key);
    report_once("no input facility; no key is held");
    return false;
}

// ---- states ---------------------------------------------------------------------------------

void MGR_Character::State(state s) {
    // Recorded before the action runs, so whatever the action calls, such as the level's
    // VezuDeath, already finds the new state.
    stateIs = s;
    trace_state(kTypeName, enum_info<state>().name_of(static_cast<int>(s)));
    switch (s) {
        case state::Idle:
            State_Idle();
            break;
        case state::Attack_Light:
            // The blow is a sequence: State returns while it still waits for its effect, and
            // stop_all_sequences can end it part way.
            start_sequence(State_Attack_Light());
            break;
        case state::Attack_Heavy:
            start_sequence(State_Attack_Heavy());
            break;
        case state::Damage:
            State_Damage();
            break;
        case state::Die:
            State_Die();
            break;
        case state::Win:
            State_Win();
            break;
        // These two are recorded and traced but start nothing; on_frame lets an attack begin from
        // them as it does from Idle.
        case state::Move:
        case state::Flip:
            break;
    }
}

void MGR_Character::fire(const char* trigger) {
    // Without an animator the trigger is dropped silently here, because on_start has already
    // reported the lack.
    if (animator) animator->set_trigger(trigger);
}

void MGR_Character::show(const Ref<SceneObject>& effect, const char* field) {
    // The field's name is passed along because the reference cannot tell which member it is; it
    // also keeps the reports of different effects apart in report_once.
    if (SceneObject* o = effect.get())
        o->set_active(true);
    else
        report_once(fmt::format("{} is not set; that effect is not shown", field));
}

void MGR_Character::switch_off(const Ref<SceneObject>& effect) {
    // An unset effect is passed over without a report, unlike in show: there is nothing to turn
    // off, and the lack matters only when the effect is due.
    if (SceneObject* o = effect.get()) o->set_active(false);
}

// Plays the next of three blows; five in a row go A, B, C, A, B. The chain moves on before the
// wait, so a blow cut short by a stagger still counts, and the next one is its successor.
Sequence MGR_Character::State_Attack_Light() {
    canDo = false;
    if (itm_melee) itm_melee->damg = stat_dmg_light;
    // Effect, name and delay are chosen together and used after the wait; light_attack_is already
    // points to the next blow by then, so it can't be used to choose them there.
    const Ref<SceneObject>* fx = &tran_fx_light_a;
    const char* field = "tran_fx_light_a";
    float delay = time_fx_light_a;
    // Each chain goes on where it stopped, however long ago that was.
    switch (light_attack_is) {
        case 0:
            fire("Attack_Light_A");
            light_attack_is = 1;
            break;
        case 1:
            fire("Attack_Light_B");
            light_attack_is = 2;
            fx = &tran_fx_light_b;
            field = "tran_fx_light_b";
            delay = time_fx_light_b;
            break;
        default:
            fire("Attack_Light_C");
            light_attack_is = 0;
            fx = &tran_fx_light_c;
            field = "tran_fx_light_c";
            delay = time_fx_light_c;
            break;
    }
    co_await wait(delay);
    audio().play("sfx_swing_light");
    show(*fx, field);
    // Passes what is left of the cool-down, not its full length: if 36 frames went by during the
    // wait, 2.0 has dropped by 0.72 and the pause is 1.28.
    start_sequence(Reset(time_cool_light));
}

Sequence MGR_Character::State_Attack_Heavy() {
    canDo = false;
    if (itm_melee) itm_melee->damg = stat_dmg_heavy;
    // Two blows alternate here, A then B, and as in the light chain the switch to the other comes
    // before the wait.
    if (heavy_attack_is == 0) {
        fire("Attack_Heavy_A");
        heavy_attack_is = 1;
        co_await wait(time_fx_heavy_a);
        audio().play("sfx_swing_heavy");
        show(tran_fx_heavy_a, "tran_fx_heavy_a");
    } else {
        fire("Attack_Heavy_B");
        heavy_attack_is = 0;
        co_await wait(time_fx_heavy_b);
        // Blow B swings without a cue.
        show(tran_fx_heavy_b, "tran_fx_heavy_b");
    }
    start_sequence(Reset(time_cool_heavy));
}

Sequence MGR_Character::Reset(float pause) {
    // The way back has two steps: Idle after the pause, which lets on_frame repeat the same
    // attack, then canDo after kRecover, which lets her move and be staggered again.
    co_await wait(pause);
    if (animator) {
        // A "Damage" trigger that the animator has not used yet is withdrawn, so no stagger plays
        // after she has recovered.
        animator->reset_trigger("Damage");
        animator->set_bool("Die", false);
    }
    // Idle must not overwrite a recorded death, since on_frame, the contacts and others read
    // stateIs.
    if (stateIs != state::Die) State(state::Idle);
    co_await wait(kRecover);
    canDo = true;
}

void MGR_Character::State_Damage() {
    // Contacts call this directly and not through State, so stateIs keeps its former value until
    // Reset records Idle.
    canDo = false;
    // A running chain and any pending reset end here; the stagger's own reset takes over.
    stop_all_sequences();
    fire("Damage");
    // Must follow stop_all_sequences, which would otherwise end this reset too and leave canDo
    // false.
    start_sequence(Reset(0.0f));
}

void MGR_Character::State_Die() {
    canDo = false;
    // A pending Reset would keep out of Idle by its own check, but would still clear the
    // animator's "Die" and set canDo for a dead heroine.
    stop_all_sequences();
    // The level and the enemies look for "Player"; the level removes the body by this tag.
    object().set_tag("dead");
    fire("Die");
    if (SceneObject* core = healthcore.get()) {
        core->set_tag("Untagged");
        core->set_active(false);
    } else {
        report_once("healthcore is not set; nothing to switch off at her death");
    }
    audio().play("sfx_death_vezu");
    audio().play("mus_death_Vezu");
    if (MGR_Level* level = MGR_Level::i.get()) level->VezuDeath();
    bool_dead = true;
}

void MGR_Character::State_SlideLeft() {
    // Only the animation starts here; the slide itself is the controller's. Its Sidestep takes a
    // pointer to a member with no parameters and no result, so this signature and that of
    // State_SlideRight must stay as they are.
    fire("Slide_Left");
}

void MGR_Character::State_SlideRight() {
    fire("Slide_Right");
}

// ---- buttons --------------------------------------------------------------------------------

// Before her start the controller is not kept yet; the one on her object is meant all the same.
void MGR_Character::btn_Sidestep_Left() {
    if (CTL_Controller* c = controller ? controller.get() : object().get<CTL_Controller>())
        c->bool_sidestep_left = true;
    else
        report_once("no CTL_Controller on the object; the sidestep is not asked for");
}

void MGR_Character::btn_Sidestep_Right() {
    if (CTL_Controller* c = controller ? controller.get() : object().get<CTL_Controller>())
        c->bool_sidestep_right = true;
    else
        report_once("no CTL_Controller on the object; the sidestep is not asked for");
}

void MGR_Character::btn_Sidesetp() {
    if (CTL_Controller* c = controller ? controller.get() : object().get<CTL_Controller>()) {
        // Unlike the left and right buttons, which only leave a request, this moves her at once
        // and then sets its flag.
        c->do_Sidewas();
        c->bool_sidestep = true;
    } else {
        report_once("no CTL_Controller on the object; the sidestep is not asked for");
    }
}

// ---- statistics -----------------------------------------------------------------------------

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
        // An unlisted difficulty changes neither the statistics nor the bar.
        default:
            return;
    }
    // Her bar was prepared with the maximum she had before her first frame; it follows the new
    // one, or a hurt heroine on a larger maximum would show a full bar.
    if (MGR_UI* ui = MGR_UI::i.get())
        if (GUI_HealthBar* bar = ui->hea_groups.empty() ? nullptr : ui->hea_groups.front().get())
            bar->SetMaximum(stat_health);
}

// ---- health and contact ---------------------------------------------------------------------

void MGR_Character::UpdateHealthbar(int value) {
    if (MGR_UI* ui = MGR_UI::i.get())
        ui->UpdateHealthbar(MGR_UI::iconcharacter::Vezu, value, stat_health);
    else
        report_once("no MGR_UI; her health bar is not told");
}

int MGR_Character::checkHealth(int damage) {
    // With bool_takedamage off, h stays at the maximum, so the call stores, shows and returns full
    // health whatever the damage was.
    int h = stat_health;
    if (bool_takedamage) {
        show(fx_impact, "fx_impact");
        // A damage of 25 sounds heavy, 24 light, and 0 or less makes no impact sound.
        if (damage >= kHeavyImpact)
            audio().play("sfx_impact_heavy");
        else if (damage > 0)
            audio().play("sfx_impact_light");
        // Held at the 32-bit limits, as the enemy's is: a damage near the limit must not wrap round.
        const long long left = static_cast<long long>(healthIs) - damage;
        // For example, 100 health and a damage of INT_MIN leave 2147483748, which is held at
        // 2147483647.
        h = static_cast<int>(std::clamp<long long>(left, INT_MIN, INT_MAX));
    }
    // A lethal hit leaves her last health as it was; the bar still gets what the hit left.
    if (h <= 0)
        State(state::Die);
    else
        healthIs = h;
    // With 10 health and a damage of 25 the bar and the caller get -15, while healthIs stays 10.
    UpdateHealthbar(h);
    return h;
}

void MGR_Character::on_trigger_enter(TriggerVolume& other) {
    SceneObject& o = other.object();
    if (o.compare_tag("Damage_Vezu_Ranged")) {
        // The stagger comes before the damage, so that on a lethal hit State_Die also ends the
        // reset the stagger has just started. During a blow or a stagger canDo is normally false,
        // and the hit then costs health without interrupting her.
        if (canDo) State_Damage();
        ITM_Projectile* shot = o.get<ITM_Projectile>();
        if (shot == nullptr)
            log().line("MGR_Character: the projectile \"" + o.path() +
                       "\" has no ITM_Projectile; it deals nothing");
        // Hurt only while alive; a state recorded after her death does not bring her back.
        if (shot != nullptr && !bool_dead && stateIs != state::Die) {
            checkHealth(shot->damg);
            audio().play("sfx_impact_vezu");
        }
        // checkHealth shows this only when damage is taken; here it appears for the contact
        // itself, also when she is dead or the shot has no ITM_Projectile.
        show(fx_impact, "fx_impact");
        if (shot != nullptr && shot->special) show(fx_impact_special, "fx_impact_special");
        // At the end of the frame, so the shot still hears this contact and plays its impact.
        world().destroy(o);
    } else if (o.compare_tag("Damage_Vezu_Melee")) {
        // Same order as for a shot: stagger, then damage, then the effect.
        if (canDo) State_Damage();
        ITM_Melee* weapon = o.get<ITM_Melee>();
        if (weapon == nullptr)
            log().line("MGR_Character: the weapon \"" + o.path() + "\" has no ITM_Melee; it deals nothing");
        if (weapon != nullptr && !bool_dead && stateIs != state::Die) {
            checkHealth(weapon->damg);
            audio().play("sfx_impact_vezu");
        }
        show(fx_impact, "fx_impact");
        // One arming of an enemy weapon hits once.
        if (weapon != nullptr) weapon->Collider(false);
    } else if (o.compare_tag("aud_inside")) {
        log().line("aud_inside");
        if (audio().exists()) {
            // Going in swaps the rain for the warehouse sound and on_trigger_exit swaps them back.
            // No count of volumes is kept, so with overlapping ones the latest contact decides.
            audio().stop("aud_amb_rain", 1.0);
            audio().play("aud_amb_warehouse");
        }
    }
}

void MGR_Character::on_trigger_exit(TriggerVolume& other) {
    if (!other.object().compare_tag("aud_inside")) return;
    log().line("aud_outside");
    if (audio().exists()) {
        audio().play("aud_amb_rain");
        audio().stop("aud_amb_warehouse", 1.0);
    }
}

}  // namespace vezu
