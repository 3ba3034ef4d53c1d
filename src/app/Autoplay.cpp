#include "app/Autoplay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "app/InputBridge.hpp"
#include "enemy/MGR_Enemy.hpp"
#include "platform/camera/CameraViews.hpp"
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

const char* kTitlePanel = "UI/Panels/Title";
const char* kDifficultyButtons[] = {"UI/Panels/Difficulty/btn_Normal", "UI/Panels/Difficulty/btn_Easier",
                                    "UI/Panels/Difficulty/btn_Casual"};
const char* kDifficultyNames[] = {"normal", "easier", "casual"};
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

int int_of(const TraceFields& e, const char* key, int fallback) {
    auto it = e.find(key);
    if (it == e.end() || !it->is_number()) return fallback;
    return it->get<int>();
}

std::string text_of(const TraceFields& e, const char* key) {
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Autoplay::Autoplay(World& world, std::FILE* out, Skill skill, int difficulty)
    : world_(world), out_(out), skill_(skill), difficulty_(std::clamp(difficulty, 0, 2)) {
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
            say(t, fmt::format("{}: the heroine died", where()));
        } else if (of == "MGR_Enemy" && (state == "Die" || state == "DieBoss")) {
            ++kills_;
            say(t, fmt::format("{}: an enemy down ({} so far)", where(), kills_));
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
        say(t, fmt::format("{}: difficulty {}", where(), kDifficultyNames[difficulty_]));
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
    fight(*heroine);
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

    if (!novice) dodge(heroine, at, forward);

    MGR_Enemy* target = nullptr;
    float best = std::numeric_limits<float>::max();
    for (SceneObject* o : world_.find_all_with_tag("Enemy")) {
        MGR_Enemy* e = o->get<MGR_Enemy>();
        if (e == nullptr || !living(*e)) continue;
        const float d = glm::length(flat(o->place().position() - at));
        if (d < best) {
            best = d;
            target = e;
        }
    }
    if (target == nullptr) {
        steer(0.0f, 0.0f);
        return;
    }

    const float share =
        heroine.stat_health > 0 ? static_cast<float>(heroine.health()) / heroine.stat_health : 1.0f;
    if (share < kRetreatBelow && !novice) retreating_ = true;
    if (share >= kFightAbove) retreating_ = false;
    if (retreating_) {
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
    if (best < kStrikeRange && std::abs(off) < angle && heroine.canDo && t >= next_attack_) {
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

    const double t = world_.clock().time();
    CTL_Controller* mover = heroine.object().get<CTL_Controller>();
    const bool stepping = mover != nullptr && (mover->bool_sidestep_left || mover->bool_sidestep_right);
    if (!heroine.canDo || stepping || t < next_sidestep_) return;
    if (click(side < 0.0f ? kSidestepLeft : kSidestepRight)) next_sidestep_ = t + kSidestepPause;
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
