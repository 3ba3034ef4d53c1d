/*
 * Drives an enemy from spawn to removal as a state machine. While `think` is on, each frame Think
 * looks for the heroine, lets StateAction choose between attacking and moving, and has
 * StateMovement steer the nav agent for the state that is then current. Changes of state go
 * through State, which clears the animation flags, records `stateIs` and runs the entry code;
 * attacks and flinches start timed sequences, and Reset brings them back to Idle. Blows arrive
 * apart from this loop: subscribed trigger volumes call Contact, which enters Damage and then
 * takes the health off in checkHealth, where death is decided. on_start must have run first,
 * because it finds the eye point and weapons and records full health.
 */
#include "enemy/MGR_Enemy.hpp"

#include <climits>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "enemy/ITM_Ranged.hpp"
#include "enemy/TOL_ExtraDrop.hpp"
#include "enemy/TOL_SightCast.hpp"
#include "enemy/TOL_WanderRoot.hpp"
#include "level/MGR_Level.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/content/Schema.hpp"
#include "platform/nav/NavAgent.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/World.hpp"
#include "player/ITM_Melee.hpp"
#include "player/MGR_Character.hpp"
#include "ui/GUI_HealthBar.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {

namespace {

using S = MGR_Enemy::state;
using A = MGR_Enemy::attack;

// Falls through to "Boss" when neither flag is set, so it suits only callers that have already
// ruled out an ordinary enemy, as checkHealth has.
const char* variant_name(bool judy, bool lenny) {
    return judy ? "Judy" : lenny ? "Lenny" : "Boss";
}

}  // namespace

// Loaded values of `stateIs` and `target` do not outlast start-up either: on_start enters
// `state_initial` and looks the heroine up by her tag.
void MGR_Enemy::describe(Schema<MGR_Enemy>& s) {
    s.field("score", &MGR_Enemy::score)
        .field("bool_judy", &MGR_Enemy::bool_judy)
        .field("bool_lenny", &MGR_Enemy::bool_lenny)
        .field("bool_boss", &MGR_Enemy::bool_boss)
        .field("think", &MGR_Enemy::think)
        .field("stat_health", &MGR_Enemy::stat_health)
        .range(0, 500)
        .field("stat_xspeed", &MGR_Enemy::stat_xspeed)
        .range(0, 12)
        .field("stat_yspeed", &MGR_Enemy::stat_yspeed)
        .range(0, 360)
        .field("healthCore", &MGR_Enemy::healthCore)
        .field("fx_impact", &MGR_Enemy::fx_impact)
        .field("state_initial", &MGR_Enemy::state_initial)
        .field("stateIs", &MGR_Enemy::stateIs)
        .field("attack_initial", &MGR_Enemy::attack_initial)
        .field("sfx_melee", &MGR_Enemy::sfx_melee)
        .cue()
        .field("sfx_ranged", &MGR_Enemy::sfx_ranged)
        .cue()
        .field("time_betweenattacks", &MGR_Enemy::time_betweenattacks)
        .range(1, 8)
        .field("stat_damage", &MGR_Enemy::stat_damage)
        .range(1, 40)
        .field("stat_accuracy", &MGR_Enemy::stat_accuracy)
        .range(0, 3)
        .field("stat_rounds", &MGR_Enemy::stat_rounds)
        .range(0, 8)
        .field("time_firerate", &MGR_Enemy::time_firerate)
        .range(0, 1)
        .field("time_tillfx", &MGR_Enemy::time_tillfx)
        .range(0, 1)
        .field("fleeTarget", &MGR_Enemy::fleeTarget)
        .field("dist_sight", &MGR_Enemy::dist_sight)
        .range(0, 40)
        .field("dist_melee", &MGR_Enemy::dist_melee)
        .range(1, 15)
        .field("dist_ranged", &MGR_Enemy::dist_ranged)
        .range(0, 25)
        .field("dist_wander", &MGR_Enemy::dist_wander)
        .range(0, 40)
        .field("points", &MGR_Enemy::points)
        .field("tran_wanderroot", &MGR_Enemy::tran_wanderroot)
        .field("target", &MGR_Enemy::target)
        // Read for the dump and the runner; start-up overwrites what content would give them.
        .field("stat_starthealth", &MGR_Enemy::stat_starthealth)
        .field("attackIs", &MGR_Enemy::attackIs)
        .field("time_cooldown", &MGR_Enemy::time_cooldown)
        .field("bool_coolattack", &MGR_Enemy::bool_coolattack)
        .field("destPoint", &MGR_Enemy::destPoint)
        .op("State", &MGR_Enemy::State)
        .op("State_Damage", &MGR_Enemy::State_Damage)
        .op("State_Stop", &MGR_Enemy::State_Stop)
        .op("checkHealth", &MGR_Enemy::checkHealth)
        .op("ResetAnimAttributes", &MGR_Enemy::ResetAnimAttributes)
        .op("targetVisible", &MGR_Enemy::targetVisible);
}

// Refuses content that the states below could not work with. `refuse` throws, so the first problem
// ends the check, and the error points at the field to mend.
void MGR_Enemy::after_load(LoadContext& ctx, const std::string& pointer) {
    auto refuse = [&](const std::string& field, const std::string& what) {
        throw ContentError(ctx.file(), pointer + "/" + field, what);
    };
    if (object().get_in_children<TOL_SightCast>(true) == nullptr)
        refuse("tran_sightcast",
               "an enemy needs an eye point: an object with a TOL_SightCast at or below \"" +
                   object().name() + "\"");
    if (state_initial == S::Wander && !tran_wanderroot)
        refuse("tran_wanderroot",
               "an enemy that starts in Wander needs tran_wanderroot, the centre it wanders about");
    if (state_initial == S::Patrol && points.empty())
        refuse("points", "an enemy that starts in Patrol needs at least one waypoint");
    // Checked for every enemy, not just those that start in Patrol, since State can enter Patrol
    // later. The index becomes part of the pointer: a null third waypoint is reported at points/2.
    for (std::size_t k = 0; k < points.size(); ++k)
        if (!points[k]) refuse("points/" + std::to_string(k), "a waypoint must name an object, not null");
    // A Ranged attacker is the kind that StateAction sends into Distance, and that state moves the
    // `fleeTarget` marker about; hence both the marker and the weapon are demanded here.
    if (attack_initial == A::Ranged) {
        if (!fleeTarget) refuse("fleeTarget", "a Ranged enemy needs fleeTarget, the marker it backs off to");
        if (object().get_in_children<ITM_Ranged>(true) == nullptr)
            refuse("attack_initial",
                   "a Ranged enemy needs an ITM_Ranged weapon at or below \"" + object().name() + "\"");
    }
}

// ---- life cycle -----------------------------------------------------------------------------

void MGR_Enemy::on_created() {
    anim = object().get<AnimationController>();
    agent = object().get<NavAgent>();
    body = object().get<PhysicsBody>();
    ui_healthbar = object().get_in_children<GUI_HealthBar>(true);
    if (SceneObject* player = world().find_with_tag("Player")) target = player;
    ListenToContactVolumes();
}

// Volumes may be destroyed before the enemy, the health core in particular, so each reference is
// tested before unsubscribing.
void MGR_Enemy::on_destroyed() {
    for (const Ref<TriggerVolume>& volume : contact_volumes_)
        if (volume) volume->entered.unsubscribe(this);
    contact_volumes_.clear();
}

// May be called repeatedly: on_created and on_start both do. The `subscribed` test keeps a volume
// from being joined twice, which would deliver a single contact to Contact twice.
void MGR_Enemy::ListenToContactVolumes() {
    auto listen = [this](TriggerVolume& volume) {
        if (volume.entered.subscribed(this)) return;
        // The handler holds a Ref instead of a bare `this`, so a contact delivered once the enemy
        // is gone finds null and does nothing.
        Ref<MGR_Enemy> self(this);
        volume.entered.subscribe(this, [self](TriggerVolume& other) {
            if (MGR_Enemy* enemy = self.get()) enemy->Contact(other);
        });
        contact_volumes_.emplace_back(&volume);
    };
    // Looks at the components of this object alone, not its children. The health core may sit
    // elsewhere, so it is added by its own reference; if it is also on this object, the
    // `subscribed` test drops the repeat.
    for (const auto& component : object().components())
        if (auto* volume = dynamic_cast<TriggerVolume*>(component.get());
            volume != nullptr && volume->alive())
            listen(*volume);
    if (healthCore) listen(*healthCore);
}

void MGR_Enemy::on_enabled() {
    // From here on a death restarts the level at its outro or boss fight.
    if (bool_boss) store().set_int("rpl", 2);
}

void MGR_Enemy::on_start() {
    if (agent) {
        agent->set_speed(stat_xspeed);
        agent->set_angular_speed(static_cast<float>(stat_yspeed));
    }
    time_cooldown = time_betweenattacks;
    // Taken before any blow lands: checkHealth passes this to the bars as the full amount against
    // which the remaining health is shown.
    stat_starthealth = stat_health;
    if (fx_impact) fx_impact->set_active(false);
    // Judy, Lenny and the Boss have their health shown by MGR_UI, from checkHealth, so a missing
    // bar is worth a log line for ordinary enemies alone.
    if (!bool_judy && !bool_lenny && !bool_boss) {
        if (ui_healthbar)
            ui_healthbar->SetInitial(stat_health);
        else
            log().line(fmt::format("MGR_Enemy: \"{}\" has no GUI_HealthBar below it; its health is not shown",
                                   object().path()));
    }
    // A health core set after creation (by a tool or the runner) is heard as well.
    ListenToContactVolumes();
    // These lookups must come before State below: an enemy whose `state_initial` is Melee arms
    // `itm_melee` as it enters that state.
    tran_sightcast = object().get_in_children<TOL_SightCast>(true);
    itm_melee = object().get_in_children<ITM_Melee>(true);
    itm_ranged = object().get_in_children<ITM_Ranged>(true);
    // The body follows the agent only when the animation says it moves (on_would_move).
    if (agent) agent->set_update_position(false);
    State(state_initial);
    Attack(attack_initial);
    // Replaces whatever on_created or content put in `target`, and empties it when no object has
    // the tag; Think then goes on looking.
    if (SceneObject* player = world().find_with_tag("Player"))
        target = player;
    else
        target.reset();
    // A Boss keeps the `think` value it already has, so it can stand waiting until something else
    // turns thinking on.
    if (!bool_boss) think = true;
}

void MGR_Enemy::on_frame() {
    if (think) Think();
}

void MGR_Enemy::on_would_move() {
    if (agent) object().place().set_position(agent->next_position());
}

// ---- perception -----------------------------------------------------------------------------

void MGR_Enemy::note_once(bool& noted, const std::string& text) {
    // The caller's flag decides what counts as once. Messages that share a flag silence each
    // other: after "no MGR_Character" is logged, the line about an unset `tran_sightCast` stays
    // unwritten, as both use `noted_sight_`.
    if (noted) return;
    noted = true;
    log().line(text);
}

// Writes `out` only when it returns true, so callers must test the result before using the point.
bool MGR_Enemy::SightPoint(glm::vec3& out) {
    SceneObject* heroine = target.get();
    if (heroine == nullptr) return false;
    const MGR_Character* fighter = heroine->get<MGR_Character>();
    // The tagged object need not carry the character component itself; the shared instance stands
    // in for it.
    if (fighter == nullptr) fighter = MGR_Character::i.get();
    if (fighter == nullptr) {
        note_once(noted_sight_,
                  fmt::format("MGR_Enemy: \"{}\" finds no MGR_Character on \"{}\"; it cannot see her",
                              object().path(), heroine->path()));
        return false;
    }
    SceneObject* point = fighter->tran_sightCast.get();
    if (point == nullptr) {
        note_once(noted_sight_,
                  fmt::format("MGR_Enemy: the heroine's tran_sightCast is not set; \"{}\" cannot see her",
                              object().path()));
        return false;
    }
    out = point->place().position();
    return true;
}

// The cheap tests come first and the line cast last. Distance is measured between the two objects'
// positions and a distance equal to `dist_sight` still counts, while the line runs from the eye
// point to her sight point. Any hit on that line means she is hidden.
bool MGR_Enemy::targetVisible() {
    if (!target) return false;
    const float distance = glm::distance(object().place().position(), target->place().position());
    if (distance > static_cast<float>(dist_sight)) return false;
    if (!tran_sightcast) {
        note_once(noted_eye_, fmt::format("MGR_Enemy: \"{}\" has no eye point (TOL_SightCast); it cannot see",
                                          object().path()));
        return false;
    }
    glm::vec3 to;
    if (!SightPoint(to)) return false;
    // Without physics nothing can stand in the way.
    Physics* physics = world().service<Physics>();
    return physics == nullptr || !physics->line_cast(tran_sightcast->object().place().position(), to);
}

// Pure distance, with the limit included and no regard to walls. It is also true within melee
// reach, so StateAction has to ask targetMelee first.
bool MGR_Enemy::targetRanged() const {
    return target && glm::distance(object().place().position(), target->place().position()) <= dist_ranged;
}

bool MGR_Enemy::targetMelee() const {
    return target && glm::distance(object().place().position(), target->place().position()) <= dist_melee;
}

// `dist` serves twice, as the radius of the random sphere and as the distance given to the nav
// mesh query. `hit` starts out as the raw point, so a query that writes nothing still yields a
// usable goal; without a nav mesh the raw point is returned as it is.
glm::vec3 MGR_Enemy::wanderRandom(glm::vec3 origin, float dist, int layermask) {
    const glm::vec3 point = random().inside_unit_sphere() * dist + origin;
    NavMesh* nav = world().service<NavMesh>();
    if (nav == nullptr) return point;
    glm::vec3 hit = point;
    nav->sample_position(point, dist, layermask, hit);
    return hit;
}

// Refreshes `targetStatic` alone; the `target` that this enemy chases is left untouched.
void MGR_Enemy::CheckTarget(World& world) {
    if (SceneObject* player = world.find_with_tag("Player"))
        targetStatic = player;
    else
        targetStatic.reset();
}

// ---- think step -----------------------------------------------------------------------------

void MGR_Enemy::Think() {
    // The search goes on until a target has been held once. After that a destroyed heroine is not
    // replaced by another object with the tag, and Think returns at the next line.
    if (!target && !had_target_)
        if (SceneObject* player = world().find_with_tag("Player")) target = player;
    // Without a target nothing further runs: wandering and patrolling get no new goals, and the
    // attack cooldown stands still.
    if (!target) return;
    had_target_ = true;
    // Sight is a latch: nothing in Think clears it, so hiding later does not make the enemy forget
    // her. The frame that first sees her merely sets the flag; the first StateAction comes a frame
    // later.
    if (bool_targetseen)
        StateAction();
    else if (targetVisible())
        bool_targetseen = true;
    StateMovement();
    if (bool_coolattack) {
        // Each call takes a fixed 0.02, so with `time_betweenattacks` at 3 the next attack opens
        // after about 150 calls. The clock is refilled on reaching zero, ready for the next attack
        // to set the flag.
        time_cooldown -= 0.02f;
        if (time_cooldown <= 0.0f) {
            bool_coolattack = false;
            time_cooldown = time_betweenattacks;
        }
    }
}

// The agent's velocity is zeroed first, so that it does not go on sliding along its path while it
// turns to strike.
void MGR_Enemy::FaceTarget() {
    if (agent) agent->set_velocity(glm::vec3(0.0f));
    if (target) object().place().look_at(target->place().position());
}

// Decides by distance, nearest case first. Take a Ranged attacker with `dist_melee` 3 and
// `dist_ranged` 10: at 2 it backs off, at 8 it shoots if it sees her and pursues if it does not,
// and at 15 it pursues. A Melee attacker at 8 pursues too. While the cooldown runs, or during a
// flinch, no decision is made and the state stays with whoever set it.
void MGR_Enemy::StateAction() {
    if (stateIs == S::Damage || attackIs == A::None || bool_coolattack) return;
    const bool melee = targetMelee();
    if (melee && attackIs == A::Melee) {
        FaceTarget();
        // The state test keeps an attack in progress from being started again, with its sound,
        // trigger and Reset, on each frame she stays in reach.
        if (stateIs != S::Melee) State(S::Melee);
    } else if (melee && attackIs == A::Ranged) {
        State(S::Distance);
    } else if (targetRanged() && attackIs == A::Ranged) {
        if (targetVisible()) {
            FaceTarget();
            if (stateIs != S::Ranged) State(S::Ranged);
        } else {
            State(S::Pursue);
        }
    } else if (stateIs != S::Pursue) {
        State(S::Pursue);
    }
}

// Reads `stateIs` after StateAction may have changed it, so a pursuit decided in this frame gets
// its destination in the same frame.
void MGR_Enemy::StateMovement() {
    if (stateIs != S::Wander && stateIs != S::Patrol && stateIs != S::Pursue && stateIs != S::Distance)
        return;
    if (!agent) {
        note_once(noted_agent_,
                  fmt::format("MGR_Enemy: \"{}\" has no NavAgent; it cannot move", object().path()));
        return;
    }
    switch (stateIs) {
        case S::Wander:
            // A new goal is drawn once the route is ready and less than 1 unit of it is left.
            // Waiting out a pending path keeps a fresh goal from being replaced before the agent
            // has set off.
            if (!agent->path_pending() && agent->remaining_distance() < 1.0f) {
                if (!tran_wanderroot) {
                    log().line(fmt::format("MGR_Enemy: \"{}\" wanders without tran_wanderroot; it stays",
                                           object().path()));
                    return;
                }
                agent->set_speed(stat_xspeed);
                // A mask of -1 has every bit set, so no nav mesh layer is left out.
                agent->set_destination(wanderRandom(tran_wanderroot->object().place().position(),
                                                    static_cast<float>(dist_wander), -1));
            }
            break;
        case S::Patrol:
            if (!agent->path_pending() && agent->remaining_distance() < 1.0f) {
                // `destPoint` can be set from content and a waypoint can be destroyed in play, so
                // both are tested. The order matters: the list is indexed only after the range has
                // been checked, which also covers an empty list.
                if (destPoint < 0 || static_cast<std::size_t>(destPoint) >= points.size() ||
                    !points[static_cast<std::size_t>(destPoint)]) {
                    log().line(fmt::format("MGR_Enemy: \"{}\" has no waypoint {} of {}; it stays",
                                           object().path(), destPoint, points.size()));
                    return;
                }
                agent->set_speed(stat_xspeed);
                agent->set_destination(points[static_cast<std::size_t>(destPoint)]->place().position());
                // Wraps to the start: three waypoints are visited as 0, 1, 2, 0. The list cannot
                // be empty here, so the remainder is well defined.
                destPoint = (destPoint + 1) % static_cast<int>(points.size());
            }
            break;
        case S::Pursue:
            agent->set_speed(stat_xspeed);
            // Set anew on every frame because she moves; a goal set once would lead to where she
            // used to be.
            if (target && agent->is_active_and_enabled()) agent->set_destination(target->place().position());
            break;
        case S::Distance: {
            if (!target) return;
            const glm::vec3 here = object().place().position();
            const glm::vec3 there = target->place().position();
            fleeDistance = glm::distance(here, there);
            if (!agent->path_pending() && fleeDistance < dist_ranged) {
                // The scaled offset itself is the point backed off to, not the enemy's place plus it.
                fleeDirection = (here - there) * 4.0f;
                if (!fleeTarget) {
                    log().line(fmt::format("MGR_Enemy: \"{}\" backs off without fleeTarget; it stays",
                                           object().path()));
                    return;
                }
                fleeTarget->place().set_position(fleeDirection);
                // Retreat is a quarter faster than walking, for instance 5 at a `stat_xspeed` of
                // 4. The other moving states set the plain speed again when they next choose a
                // goal.
                agent->set_speed(stat_xspeed * 1.25f);
                agent->set_destination(fleeTarget->place().position());
            } else {
                State(S::Ranged);
            }
            break;
        }
        default:
            break;
    }
}

// ---- states ---------------------------------------------------------------------------------

MGR_Enemy::variant MGR_Enemy::Variant() const {
    if (bool_judy) return variant::Judy;
    if (bool_lenny) return variant::Lenny;
    if (bool_boss) return variant::Boss;
    return variant::Enemy;
}

// An enemy without an AnimationController still runs its states. This and set_bool share one flag,
// so the lack is logged once between them.
void MGR_Enemy::trigger(const char* name) {
    if (anim)
        anim->set_trigger(name);
    else
        note_once(noted_anim_, fmt::format("MGR_Enemy: \"{}\" has no AnimationController", object().path()));
}

void MGR_Enemy::set_bool(const char* name, bool value) {
    if (anim)
        anim->set_bool(name, value);
    else
        note_once(noted_anim_, fmt::format("MGR_Enemy: \"{}\" has no AnimationController", object().path()));
}

// Wipes the previous state's flags, and any trigger not yet consumed, so that an old attack or
// flinch does not play inside the new state. The early return guards the direct calls below it;
// set_bool copes with a missing controller by itself.
void MGR_Enemy::ResetAnimAttributes() {
    set_bool("Idle", false);
    set_bool("Move", false);
    set_bool("Die", false);
    if (!anim) return;
    anim->reset_trigger("Melee");
    anim->reset_trigger("Ranged");
    anim->reset_trigger("Damage");
}

// Entering the current state again is not filtered out: its entry code runs anew, and an attack
// would start over. Nor is leaving a death state prevented here, so callers such as StateAction
// and Contact test `stateIs` beforehand. It is stored before the entry code runs, so that code
// already sees the new state.
void MGR_Enemy::State(state s) {
    ResetAnimAttributes();
    stateIs = s;
    trace_state(kTypeName, enum_info<state>().name_of(static_cast<int>(s)));
    switch (s) {
        case S::Idle:
            State_Idle();
            break;
        case S::Wander:
        case S::Patrol:
        case S::Pursue:
        case S::Distance:
            State_Move();
            break;
        case S::Melee:
            State_Melee();
            break;
        case S::Ranged:
            State_Ranged();
            break;
        case S::Damage:
            State_Damage();
            break;
        case S::Die:
            State_Die();
            break;
        case S::DieBoss:
            State_DieBoss();
            break;
        case S::Stop:
            State_Stop();
            break;
        case S::None:
            break;
    }
}

void MGR_Enemy::StopAgent() {
    if (agent && agent->is_enabled()) agent->set_stopped(true);
}

void MGR_Enemy::State_Idle() {
    StopAgent();
    set_bool("Idle", true);
}

void MGR_Enemy::State_Move() {
    if (agent && agent->is_enabled()) agent->set_stopped(false);
    set_bool("Move", true);
}

// The swing, its delayed sound and the return to Idle after 0.75 s start together.
void MGR_Enemy::State_Melee() {
    start_sequence(SFX_Sound(sfx_melee));
    // Bars StateAction from a further attack until Think has counted the cooldown down, which can
    // last well beyond the return to Idle.
    bool_coolattack = true;
    StopAgent();
    // Stays armed until it strikes the heroine (she disarms it) or the enemy dies.
    if (itm_melee) itm_melee->Collider(true);
    trigger("Melee");
    start_sequence(Reset());
}

// Sound and shots both wait `time_tillfx`, so they fall together: at 0.3 both come 0.3 s after the
// trigger, and Reset follows at 0.75 s.
void MGR_Enemy::State_Ranged() {
    start_sequence(SFX_Sound(sfx_ranged));
    bool_coolattack = true;
    StopAgent();
    trigger("Ranged");
    if (target) {
        // The aim is taken now, where she stands as the attack starts.
        const glm::vec3 aim = target->place().position();
        object().place().look_at(aim);
        start_sequence(Ranged(aim, stat_rounds, time_firerate, stat_damage, stat_accuracy));
    } else {
        log().line(
            fmt::format("MGR_Enemy: \"{}\" shoots with no heroine to aim at; no shot", object().path()));
    }
    start_sequence(Reset());
}

// Plays the flinch and takes no health; that is checkHealth's part. Entered through State, it
// holds StateAction back until Reset leaves Damage.
void MGR_Enemy::State_Damage() {
    if (agent && agent->is_active_and_enabled()) agent->set_stopped(true);
    trigger("Damage");
    start_sequence(Reset());
}

// Pending sequences are stopped first. Otherwise a Reset left over from an attack or flinch would
// put the dying enemy back into Idle.
void MGR_Enemy::State_Die() {
    stop_all_sequences();
    set_bool("Move", false);
    trigger("Die");
    if (itm_melee) itm_melee->Collider(false);
    switch (Variant()) {
        case variant::Judy:
            audio().play("sfx_death_lucy");
            break;
        case variant::Lenny:
            audio().play("sfx_death_lenny");
            break;
        default:
            audio().play("sfx_death_enemy");
            break;
    }
    if (Variant() == variant::Judy || Variant() == variant::Lenny) {
        if (MGR_UI::i)
            MGR_UI::i->IconOff();
        else
            log().line("MGR_Enemy: no MGR_UI to fade the boss portraits");
    }
    if (agent) agent->set_enabled(false);
    set_enabled(false);
    // Only the endless mode scores kills.
    if (MGR_Level::i && MGR_Level::i->endless) {
        if (MGR_UI::i)
            MGR_UI::i->TallyScore(score);
        else
            log().line(fmt::format("MGR_Enemy: no MGR_UI to score {} points", score));
    }
    // Has to follow stop_all_sequences above, which would cancel it. It carries on although the
    // component has just been disabled.
    start_sequence(RemoveBody());
}

// Unlike State_Die it starts no RemoveBody and scores nothing: the body stays where it fell and
// the level is won at once.
void MGR_Enemy::State_DieBoss() {
    stop_all_sequences();
    set_bool("Move", false);
    trigger("Die");
    if (agent) agent->set_enabled(false);
    set_enabled(false);
    audio().play("sfx_death_boss");
    if (MGR_Level::i)
        MGR_Level::i->Win();
    else
        log().line("MGR_Enemy: the Boss died with no level director to win the level");
}

// Halts the enemy alive, standing in Idle. Sequences are stopped first so that no delayed shot or
// Reset follows, and nothing in this class enables the agent again.
void MGR_Enemy::State_Stop() {
    stop_all_sequences();
    set_bool("Move", false);
    set_bool("Idle", true);
    if (agent) agent->set_enabled(false);
    set_enabled(false);
}

// ---- health ---------------------------------------------------------------------------------

int MGR_Enemy::checkHealth(int damage) {
    // Held at the 32-bit limits rather than wrapping round to full health.
    const long long left = static_cast<long long>(stat_health) - damage;
    // Health is not held at zero: 10 less a blow of 25 gives -15, which is what the bars receive
    // and the caller gets back. A negative `damage` adds health, with no cap at the starting
    // amount.
    stat_health = static_cast<int>(left < INT_MIN ? INT_MIN : left > INT_MAX ? INT_MAX : left);
    const variant v = Variant();
    if (v == variant::Enemy) {
        if (ui_healthbar)
            ui_healthbar->SetDamage(stat_health, stat_starthealth);
        else
            log().line(fmt::format("MGR_Enemy: \"{}\" has no GUI_HealthBar; health {} not shown",
                                   object().path(), stat_health));
    } else {
        const auto who = v == variant::Judy    ? MGR_UI::iconcharacter::Judy
                         : v == variant::Lenny ? MGR_UI::iconcharacter::Lenny
                                               : MGR_UI::iconcharacter::Boss;
        if (MGR_UI* ui = MGR_UI::i.get())
            ui->UpdateHealthbar(who, stat_health, stat_starthealth);
        else
            log().line(
                fmt::format("MGR_Enemy: no MGR_UI to show {}'s health", variant_name(bool_judy, bool_lenny)));
        audio().play(v == variant::Judy    ? "sfx_impact_lucy"
                     : v == variant::Lenny ? "sfx_impact_lenny"
                                           : "sfx_impact_boss");
    }
    // Plays for every variant, on top of the cue above. A blow of 24 still sounds light, one of 25
    // heavy.
    audio().play(damage <= 24 ? "sfx_impact_light" : "sfx_impact_heavy");
    // Comes after the bars are updated, so the killing blow shows on them. It does not ask whether
    // the enemy is already dead: each further call at zero or below enters the death state again,
    // which Contact prevents by its own test.
    if (stat_health <= 0) State(bool_boss ? S::DieBoss : S::Die);
    return stat_health;
}

// Called for the body's volumes and the health core alike. The tag picks out weapons meant to hurt
// enemies, and the amount comes from the weapon that struck.
void MGR_Enemy::Contact(TriggerVolume& other) {
    SceneObject& striker = other.object();
    if (!striker.compare_tag("Damage_Enemy")) return;
    ITM_Melee* weapon = striker.get<ITM_Melee>();
    if (weapon == nullptr) {
        log().line(fmt::format("MGR_Enemy: \"{}\" is tagged \"Damage_Enemy\" but has no ITM_Melee; no strike",
                               striker.path()));
        return;
    }
    // Only the dying are past harm. A halted enemy still takes blows; a dead Boss has won the level
    // already, and further strikes would win it again.
    if (stateIs != S::Die && stateIs != S::DieBoss) {
        // Damage first: a killing blow's return to Idle is then cancelled by the death at once.
        State(S::Damage);
        // In the reverse order a death would be overwritten: `stateIs` would go from Die back to
        // Damage, and later strikes would count again.
        checkHealth(weapon->damg);
        if (fx_impact) fx_impact->set_active(true);
    }
    // One swing strikes at most once.
    weapon->Collider(false);
}

// ---- timed sequences ------------------------------------------------------------------------

Sequence MGR_Enemy::SFX_Sound(std::string sfx) {
    // The cue name is taken by value because the sequence outlives the call that started it. The
    // sound may in turn outlast the enemy, so its anchor asks a Ref whether the object still
    // exists before reading its position.
    co_await wait(time_tillfx);
    if (!audio().exists()) co_return;
    Ref<SceneObject> self(&object());
    audio().play_at(sfx, CueAnchor{object().path(), [self] { return static_cast<bool>(self); },
                                   [self] { return self ? self->place().position() : glm::vec3(0.0f); }});
}

// The aim point was fixed when the attack began, so she can step out of it during the wait. Dying
// within the wait cancels the shot, since that stops this enemy's sequences; a mere flinch does
// not.
Sequence MGR_Enemy::Ranged(glm::vec3 targetPoint, int rounds, float rate, int damage, float accuracy) {
    co_await wait(time_tillfx);
    // From here on the shots belong to the weapon.
    if (itm_ranged)
        itm_ranged->Fire(targetPoint, rounds, rate, damage, accuracy);
    else
        log().line(fmt::format("MGR_Enemy: \"{}\" has no ITM_Ranged; no shot leaves", object().path()));
}

// The return is not tied to the state that started it: it enters Idle whatever the state is by
// then, unless the sequences have been stopped.
Sequence MGR_Enemy::Reset() {
    co_await wait(0.75);
    State(S::Idle);
}

// Timeline from the moment of death: own contact volume off at 0 s, health bar and core off at 1
// s, drop released and body falling at 2.5 s, objects destroyed at 4.5 s.
Sequence MGR_Enemy::RemoveBody() {
    // The body's own contact volume goes at once, the health core a second later.
    for (const auto& component : object().components())
        if (auto* volume = dynamic_cast<TriggerVolume*>(component.get());
            volume != nullptr && volume->alive() && volume != healthCore.get()) {
            volume->set_enabled(false);
            break;
        }
    // Holds the body in place against physics during the death animation, until gravity takes over
    // 2.5 s later.
    if (body) body->is_kinematic = true;
    co_await wait(1.0);
    if (bool_judy || bool_lenny || bool_boss) {
        if (MGR_UI::i)
            MGR_UI::i->IconOff();
        else
            log().line("MGR_Enemy: no MGR_UI to fade the boss portraits");
    } else if (GUI_HealthBar* bar = object().get_in_children<GUI_HealthBar>(true)) {
        bar->object().set_active(false);
    }
    if (healthCore) healthCore->set_enabled(false);
    co_await wait(1.5);
    if (TOL_ExtraDrop* drop = object().get<TOL_ExtraDrop>()) drop->ExtraDrop();
    // With its contact volumes off the body sinks through the floor.
    if (body) {
        body->is_kinematic = false;
        body->use_gravity = true;
    }
    co_await wait(2.0);
    cancel_repeats();
    stop_all_sequences();
    // The direct parent is destroyed together with what lies below it, so an enemy needs a root of
    // its own; siblings placed under the same parent would vanish with it.
    if (SceneObject* root = object().parent()) {
        world().destroy(*root);
    } else {
        log().line(fmt::format("MGR_Enemy: \"{}\" has no root above it; the body is removed alone",
                               object().path()));
        world().destroy(object());
    }
}

}  // namespace vezu
