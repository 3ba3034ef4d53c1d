#include "app/Autoplay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "app/InputBridge.hpp"
#include "enemy/MGR_Enemy.hpp"
#include "game/DAT_Enums.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/content/Schema.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "platform/ui/UiRect.hpp"
#include "player/CTL_Controller.hpp"
#include "player/MGR_Character.hpp"

namespace vezu::app {

namespace {

// Close enough to strike: the heroine's blow reaches about this far from her centre to the
// enemy's, and within this angle of her heading.
constexpr float kStrikeRange = 1.6f;
constexpr float kStrikeAngle = 20.0f;
// Where she stops walking in, so that she does not push into the enemy.
constexpr float kStopRange = 1.1f;
// Turn at full stick beyond this angle, in proportion below it; walk only roughly facing.
constexpr float kFullTurnAngle = 20.0f;
constexpr float kWalkAngle = 45.0f;
constexpr float kSlowWalkAngle = 90.0f;
// A shot that will pass nearer than this within the look-ahead calls for a sidestep.
constexpr float kShotMiss = 1.2f;
constexpr float kShotLookAhead = 0.6f;
// Below this share of her health she backs off to regenerate, and fights again above the second.
constexpr float kRetreatBelow = 0.4f;
constexpr float kFightAbove = 0.9f;
// Enemies nearer than this count when she backs off; beyond it she drifts back to the middle.
constexpr float kThreatRange = 12.0f;
constexpr float kHomeRange = 10.0f;
// A player's pace between touches of the same kind, in game seconds.
constexpr double kAttackPause = 0.3;
constexpr double kSidestepPause = 0.6;
// A novice looks at the fight this often and acts on what it saw; its blows come slower and it
// swings when roughly facing.
constexpr double kNoviceLookPause = 0.35;
constexpr double kNoviceAttackPause = 0.6;
constexpr float kNoviceStrikeAngle = 35.0f;
// A human notices wind-ups within this distance, and sidesteps a melee one only while the enemy
// is still this close when it reacts.
constexpr float kWindupSight = 15.0f;
constexpr float kWindupReach = 3.0f;
// A competent player answers a fist's wind-up this long after it shows, well inside it, and starts
// no blow of her own until the fist has fallen, so that she is free to step.
constexpr double kCompetentReaction = 0.15;
constexpr double kWindupHold = 0.45;

const char* kTitlePanel = "UI/Panels/Title";
const char* kDifficultyButtons[] = {"UI/Panels/Difficulty/btn_Normal", "UI/Panels/Difficulty/btn_Easier",
                                    "UI/Panels/Difficulty/btn_Casual"};
const char* kGotItButton = "UI/Panels/Controls/Instructions/btn_GotIt";
const char* kInstructions = "UI/Panels/Controls/Instructions";
const char* kWinButton = "UI/Panels/Win/btn_HellYeah";
const char* kLightButton = "UI/Panels/Controls/btn_AttackLight";
const char* kHeavyButton = "UI/Panels/Controls/btn_AttackHeavy";
const char* kSidestepLeft = "UI/Panels/Controls/btn_SidestepLeft";
const char* kSidestepRight = "UI/Panels/Controls/btn_SidestepRight";

glm::vec3 flat(glm::vec3 v) {
    v.y = 0.0f;
    return v;
}

// Heading of a flat direction in degrees: 0 along +Z, positive toward +X, as a positive turn.
float heading_of(const glm::vec3& d) {
    return glm::degrees(std::atan2(d.x, d.z));
}

float wrap_degrees(float a) {
    while (a > 180.0f)
        a -= 360.0f;
    while (a < -180.0f)
        a += 360.0f;
    return a;
}

bool living(const MGR_Enemy& e) {
    return e.stateIs != MGR_Enemy::state::Die && e.stateIs != MGR_Enemy::state::DieBoss;
}

// The living enemy nearest `at` on the ground, with its distance; nullptr when none lives.
MGR_Enemy* nearest_living_enemy(World& world, const glm::vec3& at, float& distance) {
    MGR_Enemy* nearest = nullptr;
    distance = std::numeric_limits<float>::max();
    for (SceneObject* o : world.find_all_with_tag("Enemy")) {
        MGR_Enemy* e = o->get<MGR_Enemy>();
        if (e == nullptr || !living(*e)) continue;
        const float d = glm::length(flat(o->place().position() - at));
        if (d < distance) {
            distance = d;
            nearest = e;
        }
    }
    return nearest;
}

int int_of(const TraceFields& e, const char* key, int fallback) {
    auto it = e.find(key);
    if (it == e.end() || !it->is_number()) return fallback;
    return it->get<int>();
}

std::string text_of(const TraceFields& e, const char* key) {
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

MGR_Enemy* enemy_with_id(World& world, std::uint64_t id) {
    for (SceneObject* o : world.find_all_with_tag("Enemy"))
        if (o->id() == id) return o->get<MGR_Enemy>();
    return nullptr;
}

}  // namespace

// ---- the human's draws ------------------------------------------------------------------------

HumanModel::HumanModel(std::uint32_t seed) : engine_(seed ^ 0x9e3779b9u) {}

double HumanModel::uniform() {
    return static_cast<double>(engine_()) / 4294967296.0;
}

// Box-Muller: two uniforms, one standard normal.
double HumanModel::normal() {
    const double u = 1.0 - uniform();  // in (0, 1]
    const double v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.14159265358979323846 * v);
}

double HumanModel::reaction() {
    // A spread of 0.4 in the logarithm: one look in ten takes over 0.75 s, one in a hundred over 1.1 s.
    return std::clamp(kMedianReaction * std::exp(0.4 * normal()), 0.2, 2.5);
}

float HumanModel::facing_error() {
    const double size = 15.0 + 10.0 * uniform();
    return static_cast<float>(uniform() < 0.5 ? -size : size);
}

double HumanModel::tap_pause() {
    return 1.0 / (3.0 + 2.0 * uniform());
}

double HumanModel::retreat_chance(int retries) {
    return std::min(0.9, 0.3 + 0.2 * std::max(retries, 0));
}

bool HumanModel::retreats(int retries) {
    return uniform() < retreat_chance(retries);
}

// ---- the bot ----------------------------------------------------------------------------------

Autoplay::Autoplay(World& world, std::FILE* out, Skill skill, int difficulty, std::uint32_t seed)
    : world_(world), out_(out), skill_(skill), difficulty_(std::clamp(difficulty, 0, 2)), human_(seed) {
    // The bot follows the level's stages, loads and saved keys as the trace tells them: it takes
    // what was traced of those kinds since its last look.
    world_.trace().capture_kinds({"scene", "stage", "store", "state", "load"});
}

bool Autoplay::done() const {
    return goal_reached_ || world_.clock().time() >= kTimeLimit - Clock::kEpsilon;
}

void Autoplay::say(double t, const std::string& what) {
    std::fprintf(out_, "autoplay: %s at %.1f s\n", what.c_str(), t);
    std::fflush(out_);
}

std::string Autoplay::where() const {
    return scene_ == 0 ? std::string("title") : fmt::format("level {}", scene_);
}

void Autoplay::observe() {
    const std::vector<TraceFields> events = world_.trace().take_captured();
    for (const auto& e : events) {
        on_event(e);
        if (listener_) listener_(e);
    }
}

void Autoplay::on_event(const TraceFields& e) {
    const std::string ev = text_of(e, "ev");
    const double t = e.value("t", 0.0);
    if (ev == "scene") {
        scene_ = int_of(e, "index", -1);
        picked_ = false;
        won_ = false;
        stage_.clear();
        shots_.clear();
        turn_ = walk_ = 0.0f;
        retreating_ = false;
        target_.reset();
        next_target_.reset();
        low_decided_ = false;
        windups_.clear();
        hold_blows_ = 0.0;
        if (scene_ > 0 && !goal_level_) goal_level_ = scene_;
        say(t, scene_ == 0 ? std::string("title") : fmt::format("level {} loaded", scene_));
    } else if (ev == "stage") {
        stage_ = text_of(e, "stage");
        say(t, fmt::format("{} stage {}", where(), stage_));
    } else if (ev == "store") {
        const std::string key = text_of(e, "key");
        if (key == "lck") lck_ = int_of(e, "value", 0);
        if (key == "scr") scr_ = int_of(e, "value", 0);
    } else if (ev == "state") {
        const std::string of = text_of(e, "of");
        const std::string state = text_of(e, "state");
        if (of == "MGR_Character" && state == "Die") {
            ++deaths_;
            ++retries_[scene_];
            say(t, fmt::format("{}: the heroine died", where()));
        } else if (of == "MGR_Enemy" && (state == "Die" || state == "DieBoss")) {
            ++kills_;
            say(t, fmt::format("{}: an enemy down ({} so far)", where(), kills_));
        } else if (of == "MGR_Enemy" && (state == "Melee" || state == "Ranged")) {
            saw_windup(e, t);
        }
    } else if (ev == "load" && !goal_reached_ && goal_level_ && scene_ == *goal_level_ &&
               e.contains("index")) {
        // A restart after a death loads the scene by its name; the way on loads by number.
        const int next = int_of(e, "index", -1);
        if (stage_ == "LevelEnd" || (won_ && next == 0)) {
            goal_reached_ = true;
            goal_time_ = t;
            goal_how_ = stage_ == "LevelEnd"
                            ? fmt::format("\"lck\" {} stored, scene {} loading",
                                          lck_ ? std::to_string(*lck_) : std::string("not"), next)
                            : std::string("won, back to the title");
            say(t, fmt::format("{} finished", where()));
        }
    }
}

std::string Autoplay::result() const {
    const std::string tally = fmt::format("{} kills, {} deaths{}", kills_, deaths_,
                                          scr_ ? fmt::format(", \"scr\" {} stored", *scr_) : std::string());
    if (goal_reached_)
        return fmt::format("autoplay: result: level {} finished at {:.1f} s of game time ({}; {})",
                           *goal_level_, goal_time_, goal_how_, tally);
    const double t = world_.clock().time();
    if (!goal_level_) return fmt::format("autoplay: result: no level started by {:.1f} s of game time", t);
    return fmt::format("autoplay: result: level {} not finished at {:.1f} s of game time (stage {}; {})",
                       *goal_level_, t, stage_.empty() ? std::string("none") : stage_, tally);
}

void Autoplay::report() {
    observe();
    std::fprintf(out_, "%s\n", result().c_str());
    std::fflush(out_);
}

// ---- what the player does ---------------------------------------------------------------------

void Autoplay::on_input() {
    observe();
    if (scene_ == 0)
        play_title();
    else if (scene_ > 0)
        play_level();
}

void Autoplay::play_title() {
    if (picked_ || !panel_up(kTitlePanel)) return;
    // A locked level's overlay lies over its button and catches the touch.
    for (int n = 1; n <= 4; ++n) {
        if (click(fmt::format("{}/btn_Level{}", kTitlePanel, n))) {
            picked_ = true;
            if (!goal_level_) goal_level_ = n;
            say(world_.clock().time(), fmt::format("title: level {} picked", n));
            return;
        }
    }
}

void Autoplay::play_level() {
    const double t = world_.clock().time();
    if (click(kDifficultyButtons[difficulty_]))
        say(t, fmt::format("{}: difficulty {}", where(),
                           enum_info<DAT_Enums::difficulty>().name_of(difficulty_)));
    SceneObject* hint = world_.find(kInstructions);
    if (hint != nullptr && hint->active() && click(kGotItButton))
        say(t, fmt::format("{}: instructions closed", where()));
    if (!won_ && click(kWinButton)) {
        won_ = true;
        say(t, fmt::format("{}: win panel left", where()));
    }
    MGR_Character* heroine = MGR_Character::i.get();
    if (heroine == nullptr || !heroine->object().active() || heroine->object().tag() != "Player") {
        steer(0.0f, 0.0f);
        return;
    }
    if (skill_ == Skill::human)
        fight_as_human(*heroine);
    else
        fight(*heroine);
}

void Autoplay::saw_windup(const TraceFields& e, double t) {
    if (skill_ == Skill::novice) return;
    // The competent player steps out of blows only; its shots it dodges by their flight.
    const bool melee = text_of(e, "state") == "Melee";
    if (skill_ == Skill::competent && !melee) return;
    MGR_Character* heroine = MGR_Character::i.get();
    auto id = e.find("id");
    if (heroine == nullptr || id == e.end() || !id->is_number_integer()) return;
    const MGR_Enemy* enemy = enemy_with_id(world_, id->get<std::uint64_t>());
    if (enemy == nullptr) return;
    const float d =
        glm::length(flat(enemy->object().place().position() - heroine->object().place().position()));
    // Only what is on screen near her is seen.
    if (d > kWindupSight) return;
    if (skill_ == Skill::competent && d < kWindupReach) hold_blows_ = std::max(hold_blows_, t + kWindupHold);
    const double reaction = skill_ == Skill::human ? human_.reaction() : kCompetentReaction;
    windups_.push_back({t + reaction, id->get<std::uint64_t>(), melee});
}

// A wind-up seen a reaction time ago is answered now: out of the line of the blow or the shot.
void Autoplay::dodge_seen_windups(MGR_Character& heroine, double now, const glm::vec3& at,
                                  const glm::vec3& forward) {
    for (auto it = windups_.begin(); it != windups_.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        const MGR_Enemy* e = enemy_with_id(world_, it->enemy);
        if (e != nullptr && living(*e)) {
            const glm::vec3 from = flat(e->object().place().position() - at);
            if (!it->melee || glm::length(from) < kWindupReach) {
                // To the side the enemy is not on.
                const glm::vec3 right(forward.z, 0.0f, -forward.x);
                sidestep(heroine, glm::dot(from, right) > 0.0f ? -1.0f : 1.0f);
            }
        }
        it = windups_.erase(it);
    }
}

// The nearest living enemy becomes the target a reaction time after it became the nearest;
// nullptr while there is none or she is still taking in who is next.
MGR_Enemy* Autoplay::human_target(double now, const glm::vec3& at) {
    float distance = 0.0f;
    MGR_Enemy* nearest = nearest_living_enemy(world_, at, distance);
    if (nearest == nullptr) {
        target_.reset();
        next_target_.reset();
        return nullptr;
    }
    const std::uint64_t nearest_id = nearest->object().id();
    if (target_ != nearest_id) {
        if (next_target_ != nearest_id) {
            next_target_ = nearest_id;
            target_due_ = now + human_.reaction();
        }
        if (now >= target_due_) {
            target_ = nearest_id;
            next_target_.reset();
            aim_error_ = human_.facing_error();
        }
    }
    MGR_Enemy* target = target_ ? enemy_with_id(world_, *target_) : nullptr;
    return target != nullptr && living(*target) ? target : nullptr;
}

// As the competent player fights, but every new target and every wind-up is acted on a reaction
// time after it showed, the aim is off by the facing error, each button is tapped at its own
// pace, and backing off when low is a choice made once each time she runs low.
void Autoplay::fight_as_human(MGR_Character& heroine) {
    const double now = world_.clock().time();
    const glm::vec3 at = heroine.object().place().position();
    const glm::vec3 forward = flat(heroine.object().place().forward());
    dodge_seen_windups(heroine, now, at, forward);
    MGR_Enemy* target = human_target(now, at);
    if (target == nullptr) {
        steer(0.0f, 0.0f);
        return;
    }

    const float share =
        heroine.stat_health > 0 ? static_cast<float>(heroine.health()) / heroine.stat_health : 1.0f;
    if (share < kRetreatBelow && !low_decided_) {
        low_decided_ = true;
        retreating_ = human_.retreats(retries_[scene_]);
    }
    if (share >= kFightAbove) low_decided_ = retreating_ = false;
    if (retreating_) {
        backing_off_ += world_.clock().delta_time();
        back_off(at, forward);
        return;
    }

    const glm::vec3 to = flat(target->object().place().position() - at);
    const float distance = glm::length(to);
    const float off = glm::length(forward) > 0.0f && distance > 0.0f
                          ? wrap_degrees(heading_of(to) + aim_error_ - heading_of(forward))
                          : 0.0f;
    const float turn = std::abs(off) < 2.0f ? 0.0f : std::clamp(off / kFullTurnAngle, -1.0f, 1.0f);
    float walk = 0.0f;
    if (distance > kStopRange) {
        if (std::abs(off) < kWalkAngle)
            walk = 1.0f;
        else if (std::abs(off) < kSlowWalkAngle)
            walk = 0.3f;
    }
    steer(turn, walk);

    // She believes she faces the enemy when she faces her aim.
    if (distance >= kStrikeRange || std::abs(off) >= kStrikeAngle || !heroine.canDo) return;
    bool swung = false;
    if (now >= next_light_ && click(kLightButton)) {
        next_light_ = now + human_.tap_pause();
        swung = true;
    }
    if (now >= next_heavy_ && click(kHeavyButton)) {
        next_heavy_ = now + human_.tap_pause();
        swung = true;
    }
    if (swung) aim_error_ = human_.facing_error();
}

void Autoplay::sidestep(MGR_Character& heroine, float side) {
    const double t = world_.clock().time();
    CTL_Controller* mover = heroine.object().get<CTL_Controller>();
    const bool stepping = mover != nullptr && (mover->bool_sidestep_left || mover->bool_sidestep_right);
    if (!heroine.canDo || stepping || t < next_sidestep_) return;
    if (click(side < 0.0f ? kSidestepLeft : kSidestepRight)) next_sidestep_ = t + kSidestepPause;
}

void Autoplay::fight(MGR_Character& heroine) {
    const bool novice = skill_ == Skill::novice;
    const double now = world_.clock().time();
    if (novice) {
        if (now < next_look_) return;
        next_look_ = now + kNoviceLookPause;
    }
    const glm::vec3 at = heroine.object().place().position();
    const glm::vec3 forward = flat(heroine.object().place().forward());

    if (!novice) {
        dodge(heroine, at, forward);
        dodge_seen_windups(heroine, world_.clock().time(), at, forward);
    }

    float best = 0.0f;
    MGR_Enemy* target = nearest_living_enemy(world_, at, best);
    if (target == nullptr) {
        steer(0.0f, 0.0f);
        return;
    }

    const float share =
        heroine.stat_health > 0 ? static_cast<float>(heroine.health()) / heroine.stat_health : 1.0f;
    if (share < kRetreatBelow && !novice) retreating_ = true;
    if (share >= kFightAbove) retreating_ = false;
    if (retreating_) {
        backing_off_ += world_.clock().delta_time();
        back_off(at, forward);
        return;
    }

    const glm::vec3 to = flat(target->object().place().position() - at);
    const float off = glm::length(forward) > 0.0f && glm::length(to) > 0.0f
                          ? wrap_degrees(heading_of(to) - heading_of(forward))
                          : 0.0f;
    const float turn = std::abs(off) < 2.0f ? 0.0f : std::clamp(off / kFullTurnAngle, -1.0f, 1.0f);
    float walk = 0.0f;
    if (best > kStopRange) {
        if (std::abs(off) < kWalkAngle)
            walk = 1.0f;
        else if (std::abs(off) < kSlowWalkAngle)
            walk = 0.3f;
    }
    steer(turn, walk);

    const double t = world_.clock().time();
    const float angle = novice ? kNoviceStrikeAngle : kStrikeAngle;
    if (best < kStrikeRange && std::abs(off) < angle && heroine.canDo && t >= next_attack_ &&
        t >= hold_blows_) {
        if (novice) {
            if (click(nearest_attack_button())) next_attack_ = t + kNoviceAttackPause;
            return;
        }
        // Both thumbs at once: each blow holds her for as long as the pair does.
        const bool light = click(kLightButton);
        const bool heavy = click(kHeavyButton);
        if (light || heavy) next_attack_ = t + kAttackPause;
    }
}

const char* Autoplay::nearest_attack_button() const {
    const glm::vec2 thumb(static_cast<float>(CameraViews::screen_size_of(world_).x), 0.0f);
    const char* nearest = kLightButton;
    float best = std::numeric_limits<float>::max();
    for (const char* path : {kLightButton, kHeavyButton}) {
        const SceneObject* element = world_.find(path);
        if (element == nullptr) continue;
        const auto rect = UiRect::screen_rect_of(*element);
        if (!rect) continue;
        const float d = glm::length(rect->center() - thumb);
        if (d < best) {
            best = d;
            nearest = path;
        }
    }
    return nearest;
}

void Autoplay::back_off(const glm::vec3& at, const glm::vec3& forward) {
    glm::vec3 away(0.0f);
    for (SceneObject* o : world_.find_all_with_tag("Enemy")) {
        const MGR_Enemy* e = o->get<MGR_Enemy>();
        if (e == nullptr || !living(*e)) continue;
        const glm::vec3 from = flat(at - o->place().position());
        const float d = glm::length(from);
        if (d > 1e-3f && d < kThreatRange) away += from / (d * d);
    }
    // Away from the fight, but not into the walls: the middle of the level pulls once she is far.
    const glm::vec3 home = flat(-at);
    if (glm::length(home) > kHomeRange) away += glm::normalize(home) * (glm::length(away) + 0.05f);
    if (glm::length(away) < 1e-4f) {
        steer(0.0f, 0.0f);
        return;
    }
    const float off = wrap_degrees(heading_of(away) - heading_of(forward));
    steer(std::clamp(off / kFullTurnAngle, -1.0f, 1.0f), std::abs(off) < kSlowWalkAngle ? 1.0f : 0.3f);
}

void Autoplay::dodge(MGR_Character& heroine, const glm::vec3& at, const glm::vec3& forward) {
    const double dt = world_.clock().delta_time();
    std::map<std::uint64_t, glm::vec3> seen;
    float side = 0.0f;
    for (SceneObject* o : world_.find_all_with_tag("Damage_Vezu_Ranged")) {
        const glm::vec3 p = o->place().position();
        seen[o->id()] = p;
        auto last = shots_.find(o->id());
        if (last == shots_.end() || dt <= 0.0) continue;
        const glm::vec3 v = flat(p - last->second) / static_cast<float>(dt);
        const glm::vec3 r = flat(p - at);
        const float vv = glm::dot(v, v);
        if (vv < 1e-4f) continue;
        const float when = -glm::dot(r, v) / vv;
        if (when <= 0.0f || when > kShotLookAhead) continue;
        const glm::vec3 miss = r + v * when;
        if (glm::length(miss) > kShotMiss) continue;
        // Step away from the side the shot passes on; her right is forward turned a quarter.
        const glm::vec3 right(forward.z, 0.0f, -forward.x);
        side = glm::dot(miss, right) > 0.0f ? -1.0f : 1.0f;
    }
    shots_ = std::move(seen);
    if (side == 0.0f) return;

    sidestep(heroine, side);
}

void Autoplay::steer(float turn, float walk) {
    if (turn != turn_) {
        set_axis(world_, "Horizontal", turn);
        turn_ = turn;
    }
    if (walk != walk_) {
        set_axis(world_, "Vertical", walk);
        walk_ = walk;
    }
}

// ---- the screen -------------------------------------------------------------------------------

bool Autoplay::clickable(SceneObject* element) const {
    if (element == nullptr || !element->active()) return false;
    const Button* button = element->get<Button>();
    if (button == nullptr || !button->takes_clicks()) return false;
    const CanvasSystem* canvas = world_.service<CanvasSystem>();
    const auto rect = UiRect::screen_rect_of(*element);
    // Looked at as a player would: the button itself must be what lies on top at its centre.
    return canvas != nullptr && rect && canvas->pick(rect->center()) == element;
}

bool Autoplay::click(const std::string& path) {
    SceneObject* element = world_.find(path);
    if (!clickable(element)) return false;
    return click_element(world_, *element, 1).empty();
}

bool Autoplay::panel_up(const std::string& path) const {
    const SceneObject* panel = world_.find(path);
    if (panel == nullptr || !panel->active()) return false;
    return PanelGroup::effective_opacity(*panel) >= 0.999f && PanelGroup::effective_interactable(*panel);
}

}  // namespace vezu::app
