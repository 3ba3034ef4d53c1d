#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "platform/scene/World.hpp"

namespace vezu {
class MGR_Character;
}

namespace vezu::app {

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
// Two players: the competent one above, and a novice who looks at the screen only every so
// often, never sidesteps, does not back off to heal, and keeps pressing the attack button
// nearest to the thumb's rest in the screen's bottom-right corner.
class Autoplay : public System {
public:
    enum class Skill { competent, novice };

    // Without a goal reached by then, a run that waits for the goal fails.
    static constexpr double kTimeLimit = 600.0;

    // `difficulty` is the button the bot picks before a wave fight: 0 normal, 1 easier, 2 casual.
    Autoplay(World& world, std::FILE* out, Skill skill = Skill::competent, int difficulty = 0);

    Skill skill() const { return skill_; }
    int difficulty() const { return difficulty_; }
    int deaths() const { return deaths_; }
    int kills() const { return kills_; }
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
    bool retreating_ = false;
    float turn_ = 0.0f;
    float walk_ = 0.0f;
    // Where each shot was last frame, to tell where it is heading.
    std::map<std::uint64_t, glm::vec3> shots_;
};

}  // namespace vezu::app
