#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/scene/World.hpp"

namespace vezu {
class MGR_Character;
class MGR_Enemy;
}  // namespace vezu

namespace vezu::app {

// The human's draws, from one engine seeded by the run's seed, so that a run repeats. The draws
// are computed here rather than by the standard distributions, whose results differ between
// standard libraries (the browser build's among them).
class HumanModel {
public:
    explicit HumanModel(std::uint32_t seed);

    // Seconds from seeing something to acting on it: log-normal around a median of 0.45 s, with
    // the long tail of a player who looked away (held to 0.2 .. 2.5 s).
    double reaction();
    // Degrees her aim is off the enemy's centre: 15 to 25, to either side.
    float facing_error();
    // Seconds between two taps of one button: 3 to 5 taps a second.
    double tap_pause();
    // Whether the player backs off this time it runs low, on the given retry of the level (0 the
    // first try); the chance grows with every retry.
    bool retreats(int retries);
    static double retreat_chance(int retries);

    static constexpr double kMedianReaction = 0.45;

private:
    // Uniform in [0, 1).
    double uniform();
    double normal();

    std::mt19937 engine_;
};

// The game playing itself, for `--autoplay`: a player that looks at the screen and touches it.
// It reads the world (places, tags, the active scene, which panels are up, the heroine's state,
// and the level's stages as they are traced) but acts only as a player could: clicks on on-screen
// buttons through the canvas, the joystick's two axes and keys. On the title screen it picks the
// first unlocked level, in a level the normal difficulty; then it walks at the nearest living
// enemy, strikes when close, sidesteps incoming shots and leaves the win panel by its button.
//
// Its goal is to finish the first level it plays: the level's end with the next scene loading,
// or the way back to the title through the win panel. It says every stage on `out`, one line
// each, and the result at the end.
//
// Three players: the competent one above; a novice who looks at the screen only every so
// often, never sidesteps, does not back off to heal, and keeps pressing the attack button
// nearest to the thumb's rest in the screen's bottom-right corner; and a human, whose every
// decision comes a reaction time late, whose aim is off by a few tens of degrees, who taps both
// buttons at a thumb's pace, sidesteps the wind-ups it sees and backs off when low only now and
// then, more often the more it has died in the level.
class Autoplay : public System {
public:
    enum class Skill { competent, novice, human };

    // Without a goal reached by then, a run that waits for the goal fails.
    static constexpr double kTimeLimit = 600.0;

    // `difficulty` is the button the bot picks before a wave fight: 0 normal, 1 easier, 2 casual.
    // `seed` seeds the human's draws (the run's seed).
    Autoplay(World& world, std::FILE* out, Skill skill = Skill::competent, int difficulty = 0,
             std::uint32_t seed = 1);

    Skill skill() const { return skill_; }
    int difficulty() const { return difficulty_; }
    int deaths() const { return deaths_; }
    int kills() const { return kills_; }
    // Game seconds she spent backing off to heal.
    double seconds_backing_off() const { return backing_off_; }
    std::optional<int> goal_level() const { return goal_level_; }
    // Every event taken in is handed on here too (a balance record listens).
    void set_listener(std::function<void(const TraceFields&)> listener) { listener_ = std::move(listener); }

    void on_input() override;
    // Takes in what happened since the last look; the runner calls it after every frame too, so
    // that the goal is seen in the frame that reached it.
    void observe();

    bool goal_reached() const { return goal_reached_; }
    // The goal is reached, or the time limit has passed without it.
    bool done() const;
    // One line: what the bot reached and when, or how far it got.
    std::string result() const;
    // Writes the result line.
    void report();

private:
    void on_event(const TraceFields& e);
    void say(double t, const std::string& what);
    std::string where() const;

    void play_title();
    void play_level();
    void fight(MGR_Character& heroine);
    void fight_as_human(MGR_Character& heroine);
    void dodge_seen_windups(MGR_Character& heroine, double now, const glm::vec3& at,
                            const glm::vec3& forward);
    MGR_Enemy* human_target(double now, const glm::vec3& at);
    // A wind-up seen: an enemy entered `Melee` or `Ranged`.
    void saw_windup(const TraceFields& e, double t);
    void sidestep(MGR_Character& heroine, float side);
    // Low on health: walk away from the enemies while she regenerates.
    void back_off(const glm::vec3& at, const glm::vec3& forward);
    void dodge(MGR_Character& heroine, const glm::vec3& at, const glm::vec3& forward);
    void steer(float turn, float walk);

    // Whether a touch at the element's centre would reach its button now.
    bool clickable(SceneObject* element) const;
    // Clicks the element at `path` when it would take the touch; true when it did.
    bool click(const std::string& path);
    // The panel at `path` is up: fully shown and taking touches.
    bool panel_up(const std::string& path) const;

    // The attack button a novice's thumb finds first.
    const char* nearest_attack_button() const;

    World& world_;
    std::FILE* out_;
    Skill skill_;
    int difficulty_;
    std::function<void(const TraceFields&)> listener_;
    // A novice acts on what it saw at its last look, until the next.
    double next_look_ = 0.0;

    // The scene the bot last acted in, and what it did there.
    int scene_ = -1;
    bool picked_ = false;
    bool won_ = false;
    std::string stage_;
    // The first level played; its end is the goal.
    std::optional<int> goal_level_;
    bool goal_reached_ = false;
    std::string goal_how_;
    double goal_time_ = 0.0;
    std::optional<int> lck_;
    std::optional<int> scr_;
    int deaths_ = 0;
    int kills_ = 0;

    // Touch pacing, in game time.
    double next_attack_ = 0.0;
    double next_sidestep_ = 0.0;
    // The competent player starts no blow before this while a fist near her winds up.
    double hold_blows_ = 0.0;
    bool retreating_ = false;
    double backing_off_ = 0.0;
    float turn_ = 0.0f;
    float walk_ = 0.0f;
    // Where each shot was last frame, to tell where it is heading.
    std::map<std::uint64_t, glm::vec3> shots_;

    // The human: its draws, what it is acting on, and what it has seen but not yet acted on.
    HumanModel human_;
    std::optional<std::uint64_t> target_;
    std::optional<std::uint64_t> next_target_;
    double target_due_ = 0.0;
    float aim_error_ = 0.0f;
    double next_light_ = 0.0;
    double next_heavy_ = 0.0;
    // Whether it has decided, this time it ran low, to back off or fight on.
    bool low_decided_ = false;
    // Deaths in each level, for the retries.
    std::map<int, int> retries_;
    struct Windup {
        double due;
        std::uint64_t enemy;  // the enemy body's object id
        bool melee;
    };
    std::vector<Windup> windups_;
};

}  // namespace vezu::app
