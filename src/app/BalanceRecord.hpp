#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "platform/core/Ref.hpp"
#include "platform/scene/World.hpp"

namespace vezu {
class MGR_Character;
class TriggerVolume;
}  // namespace vezu

namespace vezu::app {

// What a designer needs of one bot run to judge the balance, for `--balance-out`: the heroine's
// health over time, the damage she took by the kind of enemy that dealt it, how long each wave
// and boss took and what it cost her, where she died on the level's floor plan, the fight over
// time (enemies alive, damage, score), and in the endless level how long each life lasted and
// what it scored. It only reads the world after each frame and the events the bot takes in; it
// changes nothing.
class BalanceRecord {
public:
    explicit BalanceRecord(World& world);
    ~BalanceRecord();
    BalanceRecord(const BalanceRecord&) = delete;
    BalanceRecord& operator=(const BalanceRecord&) = delete;

    // A trace event, in the order the bot took them in.
    void on_event(const TraceFields& e);
    // After every frame: the heroine's health, the enemies alive, the waves.
    void after_frame();

    // The run as one JSON object; `finished`, the counts and the seconds spent backing off come
    // from the bot.
    nlohmann::json line(int level, std::uint32_t seed, const std::string& difficulty,
                        const std::string& profile, bool finished, int deaths, int kills,
                        double backing_off = 0.0) const;

private:
    void follow(MGR_Character& heroine);
    void on_hit(const TriggerVolume& other);
    // The enemy kind behind an object: its root's name in lower case ("brawler", "judy").
    static std::string kind_of(const SceneObject& o);
    void end_life(bool died);
    // The nav mesh's walkable triangles seen from above, once the level has one.
    void take_floor();

    World& world_;
    Ref<MGR_Character> heroine_;
    std::vector<Ref<TriggerVolume>> heard_;
    int last_health_ = 0;
    std::string stage_;
    bool endless_ = false;
    // She died in this scene: it is about to reload.
    bool fallen_ = false;

    std::map<std::string, long long> damage_;
    // Shots by id, with the kind of enemy that fired them and that enemy's body.
    std::map<std::uint64_t, std::string> shooters_;
    std::map<std::uint64_t, std::uint64_t> shot_owners_;
    // When each enemy body last entered an attack state, and by kind how long after that its hits
    // landed: how long she has to see a blow or a shot coming.
    std::map<std::uint64_t, double> attack_start_;
    std::map<std::string, std::vector<double>> hit_delays_;
    // Melee attacks begun, by kind: with the hits, the share of blows that land.
    std::map<std::string, long long> melee_attacks_;
    // Health share sampled once a game second: [t, share].
    std::vector<std::pair<double, double>> health_;
    double next_sample_ = 0.0;

    // Damage taken so far, all kinds together.
    long long damage_total_ = 0;

    struct Wave {
        int life;
        std::string name;
        double seconds;
        long long damage;
    };
    std::vector<Wave> waves_;
    bool in_wave_ = false;
    bool spawned_ = false;
    // The Boss is down: his helpers left standing are no new fight.
    bool boss_down_ = false;
    // Seconds from her first LevelGame to the first guard leaving its rounds; -1 while none has.
    double noticed_ = -1.0;
    std::string wave_name_;
    int wave_index_ = 0;
    double wave_start_ = 0.0;
    long long wave_damage_start_ = 0;
    int life_ = 1;

    // Where she fell: the game time, her place on the floor and the fight she fell in.
    struct Fall {
        double t;
        float x, z;
        std::string wave;
    };
    std::vector<Fall> falls_;
    // Her last place in the scene: her body may be gone by the time her death is heard.
    glm::vec3 last_at_{0.0f};
    // The floor plan, three corners [x, z] a triangle; taken once per run.
    std::vector<std::array<double, 6>> floor_;
    bool floor_taken_ = false;
    // Every kTimelineStep game seconds: [t, enemies alive, damage so far, score].
    struct Sample {
        double t;
        int alive;
        long long damage;
        int score;
    };
    std::vector<Sample> timeline_;
    double next_timeline_ = 0.0;
    int score_ = 0;

    struct Life {
        double seconds;
        int score;
        bool died;
    };
    std::vector<Life> lives_;
    double life_start_ = -1.0;
    int life_score_ = 0;
};

}  // namespace vezu::app
