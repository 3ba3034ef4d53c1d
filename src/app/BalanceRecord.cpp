/*
 * Gathers balance figures from three feeds: trace events arriving in on_event, touches heard on
 * the heroine's trigger volumes in on_hit, and a look at the world in after_frame. The feeds lean
 * on each other: events tell who fired a shot and when an attack began, which on_hit uses to
 * credit damage and time the blow, while after_frame keeps the health baseline that on_hit
 * subtracts from. A fight is opened in after_frame and closed there once no enemy is left, or in
 * on_event when the boss falls. Nothing is written out until line() turns the totals into one JSON
 * object, which changes no state.
 */
#include "app/BalanceRecord.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include <glm/geometric.hpp>

#include "enemy/ITM_Ranged.hpp"
#include "enemy/MGR_Enemy.hpp"
#include "level/MGR_Level.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "player/MGR_Character.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu::app {

namespace {

// An enemy in a death state can still be in the scene under its tag. Counting it would hold a wave
// open until the body was gone.
bool living(const MGR_Enemy& e) {
    return e.stateIs != MGR_Enemy::state::Die && e.stateIs != MGR_Enemy::state::DieBoss;
}

// A missing key and a value that is not a string both give an empty string, so callers can compare
// the result without checking first.
std::string text_of(const TraceFields& e, const char* key) {
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool starts_with(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Rounds to the nearest multiple of step: 12.34 with a step of 0.1 becomes 123.4, then 123, then
// about 12.3.
double rounded(double v, double step) {
    return std::round(v / step) * step;
}

// The fight over time is sampled this often (game seconds): enough for a ten-minute curve.
constexpr double kTimelineStep = 5.0;

}  // namespace

BalanceRecord::BalanceRecord(World& world) : world_(world) {
    // What on_event reads; the bot hands these over with its own.
    world_.trace().capture_kinds({"scene", "stage", "state", "spawn"});
}

// The subscriptions capture this record, so they have to go before it does. A volume may have gone
// first, hence the test on each reference.
BalanceRecord::~BalanceRecord() {
    for (const Ref<TriggerVolume>& v : heard_)
        if (v) v->entered.unsubscribe(this);
}

std::string BalanceRecord::kind_of(const SceneObject& o) {
    // The enemy's root is the parent of its body (tagged "Enemy"); a boss placed in a scene group
    // has the group above its root.
    const SceneObject* at = &o;
    // Climbs from a fist or other part to the tagged body. If no ancestor carries the tag, or the
    // body has no parent, the kind is "other".
    while (at != nullptr && !at->compare_tag("Enemy"))
        at = at->parent();
    std::string name = at != nullptr && at->parent() != nullptr ? at->parent()->name() : "other";
    // A placed enemy's name says its kind before an underscore ("Brawler_Patrol1").
    name = name.substr(0, name.find('_'));
    // tolower is undefined for negative values, which a plain char can hold, so each character
    // passes through unsigned char.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Moves the listening to a new heroine, dropping the old volumes first so that no hit is heard
// twice. The health baseline restarts from her present health, otherwise the gap between the two
// heroines would be booked as damage.
void BalanceRecord::follow(MGR_Character& heroine) {
    for (const Ref<TriggerVolume>& v : heard_)
        if (v) v->entered.unsubscribe(this);
    heard_.clear();
    heroine_ = &heroine;
    last_health_ = heroine.health();
    // Her hit volume is on her own object: the enemies' fists and shots touch it.
    for (const auto& c : heroine.object().components())
        if (auto* v = dynamic_cast<TriggerVolume*>(c.get()); v != nullptr && v->alive()) {
            v->entered.subscribe(this, [this](TriggerVolume& other) { on_hit(other); });
            heard_.emplace_back(v);
        }
}

void BalanceRecord::on_hit(const TriggerVolume& other) {
    MGR_Character* heroine = heroine_.get();
    if (heroine == nullptr) return;
    // Her own handling has run already: what she lost since the last look is this hit's damage.
    const int now = heroine->health();
    const int dealt = last_health_ - now;
    // The baseline moves even when nothing was lost. If two volumes report the same blow, say from
    // 100 to 85, the first books 15 and the second finds 0 and stops.
    last_health_ = now;
    if (dealt <= 0) return;
    const SceneObject& striker = other.object();
    std::string kind;
    std::optional<std::uint64_t> attacker;
    if (striker.compare_tag("Damage_Vezu_Ranged")) {
        auto it = shooters_.find(striker.id());
        // The shot's kind was stored when it spawned. A shot with no stored entry is booked as
        // "shot" and has no attacker, so its damage counts but its delay is not measured.
        kind = it != shooters_.end() ? it->second : std::string("shot");
        if (auto owner = shot_owners_.find(striker.id()); owner != shot_owners_.end())
            attacker = owner->second;
    } else {
        kind = kind_of(striker);
        for (const SceneObject* o = &striker; o != nullptr; o = o->parent())
            if (o->compare_tag("Enemy")) {
                attacker = o->id();
                break;
            }
    }
    damage_[kind] += dealt;
    damage_total_ += dealt;
    if (!attacker) return;
    // The start time stays in the map after a hit, so several hits from one attack are all
    // measured from the same moment: an attack begun at 12.0 that lands at 12.6 gives 0.6.
    if (auto start = attack_start_.find(*attacker); start != attack_start_.end()) {
        const double delay = world_.clock().time() - start->second;
        if (delay >= 0.0) hit_delays_[kind].push_back(delay);
    }
}

void BalanceRecord::on_event(const TraceFields& e) {
    const std::string ev = text_of(e, "ev");
    const double t = e.value("t", 0.0);
    if (ev == "scene") {
        // A fight still open when the scene changes is dropped without an entry in waves_. The
        // life clock is left alone here, since a life ends only by death.
        stage_.clear();
        fallen_ = false;
        in_wave_ = false;
        spawned_ = false;
        boss_down_ = false;
    } else if (ev == "stage") {
        stage_ = text_of(e, "stage");
        // Only the first LevelGame of a life starts its clock; coming back to that stage later
        // does not restart it.
        if (stage_ == "LevelGame" && life_start_ < 0.0) life_start_ = t;
    } else if (ev == "state" && text_of(e, "of") == "MGR_Character" && text_of(e, "state") == "Die") {
        // The start is negative while no life is running, so a death before LevelGame adds a fall
        // but no life.
        if (life_start_ >= 0.0) lives_.push_back({t - life_start_, life_score_, true});
        falls_.push_back({t, last_at_.x, last_at_.z, in_wave_ ? wave_name_ : std::string()});
        life_start_ = -1.0;
        life_score_ = 0;
        ++life_;
        // Until the level reloads the halted enemies stand about: no fight to time.
        in_wave_ = false;
        fallen_ = true;
        // Adds the drop to zero at the moment of death, apart from the once-a-second samples,
        // which could miss it.
        health_.emplace_back(rounded(t, 0.1), 0.0);
    } else if (ev == "state" && text_of(e, "of") == "MGR_Enemy") {
        const std::string state = text_of(e, "state");
        // The boss fight is over with the Boss, whoever came with him.
        if (state == "DieBoss" && in_wave_ && wave_name_ == "boss") {
            waves_.push_back({life_, wave_name_, t - wave_start_, damage_total_ - wave_damage_start_});
            in_wave_ = false;
            // Keeps after_frame from opening another fight on the helpers still alive; the next
            // scene event clears it.
            boss_down_ = true;
        }
        auto id = e.find("id");
        // The first guard off its rounds: how long she could watch them before they noticed her.
        const bool after_her =
            state == "Pursue" || state == "Melee" || state == "Ranged" || state == "Distance";
        // Counts only in the first life and before any enemy has spawned, so that only guards
        // placed in the level can set it. Once set it is never overwritten.
        if (after_her && !spawned_ && life_ == 1 && stage_ == "LevelGame" && life_start_ >= 0.0 &&
            noticed_ < 0.0)
            noticed_ = t - life_start_;
        if ((state == "Melee" || state == "Ranged") && id != e.end() && id->is_number_integer())
            attack_start_[id->get<std::uint64_t>()] = t;
        if (state == "Melee")
            if (const SceneObject* body = world_.find(text_of(e, "obj")); body != nullptr)
                ++melee_attacks_[kind_of(*body)];
    } else if (ev == "spawn") {
        const std::string name = text_of(e, "template");
        // From here on, a fight that opens is no longer named "guards".
        if (starts_with(name, "enemy_") || starts_with(name, "boss_")) spawned_ = true;
        if (name != "projectile" || !e.contains("pos") || !e.contains("id")) return;
        // A shot leaves the muzzle of the nearest gun.
        const auto& p = e["pos"];
        const glm::vec3 at(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
        std::string kind = "shot";
        const SceneObject* owner = nullptr;
        float best = std::numeric_limits<float>::max();
        // Compares the muzzle distance of each tagged enemy that has a gun: with guns 0.3 and 4
        // away from the shot, the first is taken as the shooter. With no gun in the scene the kind
        // stays "shot" and no owner is stored.
        for (SceneObject* o : world_.find_all_with_tag("Enemy")) {
            const ITM_Ranged* gun = o->get_in_children<ITM_Ranged>(true);
            if (gun == nullptr) continue;
            const float d = glm::distance(gun->object().place().position(), at);
            if (d < best) {
                best = d;
                kind = kind_of(*o);
                owner = o;
            }
        }
        // Kind and owner id are kept as plain values, so a shot can still be credited after its
        // shooter has gone.
        shooters_[e["id"].get<std::uint64_t>()] = kind;
        if (owner != nullptr) shot_owners_[e["id"].get<std::uint64_t>()] = owner->id();
    }
}

void BalanceRecord::after_frame() {
    const double t = world_.clock().time();
    MGR_Character* heroine = MGR_Character::i.get();
    if (heroine != nullptr && heroine->object().compare_tag("Player") && heroine != heroine_.get())
        follow(*heroine);
    heroine = heroine_.get();
    const bool present = heroine != nullptr && heroine->object().compare_tag("Player");
    if (present) {
        // Takes healing into the baseline each frame. If she heals from 60 to 64 and is then hit
        // down to 54, the hit counts as 10 rather than 6.
        last_health_ = heroine->health();
        last_at_ = heroine->object().place().position();
    }
    if (!floor_taken_) take_floor();
    if (t + 1e-9 >= next_sample_) {
        if (present && heroine->stat_health > 0)
            health_.emplace_back(
                rounded(t, 0.1),
                rounded(static_cast<double>(heroine->health()) / heroine->stat_health, 0.001));
        // Skips the seconds a long frame passed over: at 3.4 with a sample due at 1, one sample is
        // taken and the next is due at 4. The tiny slack absorbs floating-point error in the
        // clock.
        while (next_sample_ <= t + 1e-9)
            next_sample_ += 1.0;
    }
    const MGR_Level* director = MGR_Level::i.get();
    if (director != nullptr) endless_ = director->endless;
    if (MGR_UI* ui = MGR_UI::i.get(); ui != nullptr) {
        score_ = ui->current_score();
        // Keeps the highest score seen in this life, so a counter set back to zero does not lower
        // it.
        if (life_start_ >= 0.0) life_score_ = std::max(life_score_, score_);
    }

    int alive = 0;
    for (SceneObject* o : world_.find_all_with_tag("Enemy"))
        if (const MGR_Enemy* enemy = o->get<MGR_Enemy>(); enemy != nullptr && living(*enemy)) ++alive;
    if (t + 1e-9 >= next_timeline_) {
        timeline_.push_back({rounded(t, 0.1), alive, damage_total_, score_});
        while (next_timeline_ <= t + 1e-9)
            next_timeline_ += kTimelineStep;
    }
    // Outside these two stages, or after her death, living enemies do not open a fight.
    const bool fighting = (stage_ == "LevelGame" || stage_ == "BossFight") && !fallen_;
    if (!in_wave_ && alive > 0 && fighting && !boss_down_) {
        in_wave_ = true;
        wave_start_ = t;
        wave_damage_start_ = damage_total_;
        // The index is fixed when the fight opens and names it counting from one, so index 0
        // becomes "wave 1". It also serves below to tell whether the director has moved on.
        wave_index_ = director != nullptr ? director->waveIs : 0;
        const int count = director != nullptr ? static_cast<int>(director->waves.size()) : 0;
        if (stage_ == "BossFight")
            wave_name_ = "boss";
        else if (endless_)
            wave_name_ = "endless";
        else if (!spawned_)
            wave_name_ = "guards";
        else if (wave_index_ < count)
            wave_name_ = "wave " + std::to_string(wave_index_ + 1);
        else
            wave_name_ = "mini boss";
    } else if (in_wave_ && alive == 0) {
        // A wave is over once all of it has come through the doors and none of it is left.
        const bool spawning =
            starts_with(wave_name_, "wave") && director != nullptr && director->waveIs <= wave_index_;
        // A numbered wave can be briefly empty between arrivals. One opened at index 1 stays open
        // while waveIs is still 1 and closes once it reads 2; other fights close as soon as nobody
        // is left.
        if (!spawning) {
            waves_.push_back({life_, wave_name_, t - wave_start_, damage_total_ - wave_damage_start_});
            in_wave_ = false;
        }
    }
}

void BalanceRecord::take_floor() {
    const NavMesh* nav = world_.service<NavMesh>();
    if (nav == nullptr || !nav->has_mesh() || MGR_Level::i.get() == nullptr) return;
    std::vector<glm::vec3> triangles, edges;
    nav->debug_geometry(triangles, edges);
    // Each run of three vertices is one triangle, and height is dropped to leave x and z. The
    // bound skips an incomplete last triple.
    for (std::size_t k = 0; k + 2 < triangles.size(); k += 3) {
        std::array<double, 6> tri{};
        for (std::size_t c = 0; c < 3; ++c) {
            tri[2 * c] = rounded(triangles[k + c].x, 0.01);
            tri[2 * c + 1] = rounded(triangles[k + c].z, 0.01);
        }
        floor_.push_back(tri);
    }
    // An empty result leaves the flag unset, so after_frame tries again next frame.
    floor_taken_ = !floor_.empty();
}

nlohmann::json BalanceRecord::line(int level, std::uint32_t seed, const std::string& difficulty,
                                   const std::string& profile, bool finished, int deaths, int kills,
                                   double backing_off) const {
    const double t = world_.clock().time();
    nlohmann::json damage = nlohmann::json::object();
    long long total = 0;
    for (const auto& [kind, amount] : damage_) {
        damage[kind] = amount;
        total += amount;
    }
    nlohmann::json waves = nlohmann::json::array();
    for (const Wave& w : waves_)
        waves.push_back({{"life", w.life},
                         {"wave", w.name},
                         {"seconds", rounded(w.seconds, 0.01)},
                         {"damage", w.damage}});
    nlohmann::json lives = nlohmann::json::array();
    int best = 0;
    for (const Life& l : lives_) {
        lives.push_back({{"seconds", rounded(l.seconds, 0.01)}, {"score", l.score}, {"died", l.died}});
        best = std::max(best, l.score);
    }
    // A life still running is reported with died false and its time so far, without being added to
    // lives_.
    if (life_start_ >= 0.0) {
        lives.push_back(
            {{"seconds", rounded(t - life_start_, 0.01)}, {"score", life_score_}, {"died", false}});
        best = std::max(best, life_score_);
    }
    nlohmann::json health = nlohmann::json::array();
    // A pair that begins with a number becomes a JSON array, while the lists of string-keyed pairs
    // elsewhere become objects.
    for (const auto& [at, share] : health_)
        health.push_back({at, share});
    nlohmann::json hit_delay = nlohmann::json::object();
    for (const auto& [kind, delays] : hit_delays_) {
        nlohmann::json list = nlohmann::json::array();
        for (double d : delays)
            list.push_back(rounded(d, 0.01));
        hit_delay[kind] = list;
    }
    nlohmann::json falls = nlohmann::json::array();
    for (const Fall& f : falls_)
        falls.push_back({{"t", rounded(f.t, 0.01)},
                         {"x", rounded(f.x, 0.01)},
                         {"z", rounded(f.z, 0.01)},
                         {"wave", f.wave}});
    nlohmann::json timeline = nlohmann::json::array();
    for (const Sample& s : timeline_)
        timeline.push_back({s.t, s.alive, s.damage, s.score});
    nlohmann::json floor = nlohmann::json::array();
    for (const auto& tri : floor_)
        floor.push_back({{tri[0], tri[1]}, {tri[2], tri[3]}, {tri[4], tri[5]}});
    nlohmann::json melee_attacks = nlohmann::json::object();
    for (const auto& [kind, count] : melee_attacks_)
        melee_attacks[kind] = count;
    // Lives are listed only for an endless run, though the best score is taken over them in either
    // case. "noticed" is null when no guard ever left its rounds.
    return {{"level", level},
            {"seed", seed},
            {"difficulty", difficulty},
            {"profile", profile},
            {"finished", finished},
            {"seconds", rounded(t, 0.01)},
            {"deaths", deaths},
            {"damage", damage},
            {"damage_total", total},
            {"hit_delay", hit_delay},
            {"melee_attacks", melee_attacks},
            {"waves", waves},
            {"kills", kills},
            {"backing_off", rounded(backing_off, 0.1)},
            {"score", best},
            {"lives", endless_ ? lives : nlohmann::json::array()},
            {"health", health},
            {"deaths_at", falls},
            {"noticed", noticed_ >= 0.0 ? nlohmann::json(rounded(noticed_, 0.01)) : nlohmann::json()},
            {"timeline", timeline},
            {"floor", floor}};
}

}  // namespace vezu::app
