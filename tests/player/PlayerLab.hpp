#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "game/GameRegistry.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/content/Content.hpp"
#include "platform/io/Input.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/scene/World.hpp"
#include "player/ITM_Melee.hpp"
#include "player/MGR_Vezu_d.hpp"
#include "support/AnimWrites.hpp"
#include "support/Recorder.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu::test {

// A small world with the game's classes, for the heroine's bodies and weapons: objects are built
// from JSON as a scene file writes them. The lab has no MGR_UI, so what the heroine tells her health
// bar reaches the developer log, where the lab reads it back.
struct PlayerLab {
    using Bar = std::tuple<MGR_UI::iconcharacter, int, int>;

    World world;
    ContentLibrary& content;
    std::size_t bars_from = 0;

    static WorldConfig config(double fps) {
        WorldConfig c = quiet_config();
        c.fps = fps;
        return c;
    }

    // At 50 frames a second every frame runs exactly one fixed step.
    explicit PlayerLab(double fps = 50.0)
        : world(config(fps)),
          content(world.emplace_service<ContentLibrary>(world, std::string(VEZU_SOURCE_DIR) + "/content")) {
        register_game(world, content.registry());
        world.trace().capture(true);
    }
    PlayerLab(const PlayerLab&) = delete;
    PlayerLab& operator=(const PlayerLab&) = delete;

    // The health bar updates told since the lab began or since clear_bars(): the heroine keeps no
    // maximum, so she tells her health twice.
    std::vector<Bar> bars() const {
        std::vector<Bar> out;
        const auto& lines = world.log().lines();
        for (std::size_t k = bars_from; k < lines.size(); ++k) {
            int who = 0, health = 0;
            if (std::sscanf(lines[k].c_str(), "no MGR_UI in the scene; health bar %d not set to %d", &who,
                            &health) == 2)
                out.emplace_back(static_cast<MGR_UI::iconcharacter>(who), health, health);
        }
        return out;
    }
    void clear_bars() { bars_from = world.log().lines().size(); }

    // Built dormant; `before_awake` may add what content cannot write here.
    SceneObject& build(const std::string& json, const std::function<void(SceneObject&)>& before_awake = {}) {
        SceneObject& root = content.build_tree(world, Json::parse(json), "tests/player/lab.json");
        if (before_awake) before_awake(root);
        world.awaken(root);
        return root;
    }

    // The walker-kit heroine: a solid body volume, the kit, an animation controller (added last), her weapon
    // ahead of her, a health core and a camera. `extra` adds fields to MGR_Vezu_d,
    // `more_components` components to her body (each followed by a comma).
    MGR_Vezu_d& vezu_d(const std::string& name, float x = 0.0f, const std::string& extra = "",
                       const std::string& more_components = "") {
        SceneObject& o =
            build(R"({"name": ")" + name + R"(", "tag": "Player", "position": [)" + std::to_string(x) +
                      R"(, 0, 0],
          "components": [
            {"type": "TriggerVolume", "size": [1, 2, 1]},)" +
                      more_components + R"(
            {"type": "Walker"},
            {"type": "Turner"},
            {"type": "MGR_Vezu_d", "bool_takedamage": true, "stat_speed": 3, "stat_rotation": 180,
             "stat_damage_light": 10, "stat_damage_heavy": 25, "healthcore": "HealthCore",
             "key_light": "j", "key_heavy": "k")" +
                      extra + R"(}],
          "children": [
            {"name": "Weapon", "position": [0, 0, 3], "components": [
              {"type": "TriggerVolume", "size": [0.5, 0.5, 0.5], "is_trigger": true},
              {"type": "ITM_Melee", "coll": "Weapon"}]},
            {"name": "HealthCore", "tag": "HealthCore"},
            {"name": "Cam", "components": [{"type": "OrbitCamera"}]}]})",
                  // A controller without a graph takes any parameter, as tests want.
                  [](SceneObject& body) { body.add<AnimationController>(); });
        return *o.get<MGR_Vezu_d>();
    }

    // An enemy's weapon: a trigger volume tagged "Damage_Vezu_Melee" with its damage, as made.
    ITM_Melee& enemy_weapon(const std::string& name, glm::vec3 at, int damg,
                            glm::vec3 size = glm::vec3(0.5f)) {
        SceneObject& o = build(R"({"name": ")" + name + R"(", "tag": "Damage_Vezu_Melee", "position": )" +
                               vec(at) + R"(, "components": [
              {"type": "TriggerVolume", "size": )" +
                               vec(size) + R"(, "is_trigger": true},
              {"type": "ITM_Melee", "damg": )" +
                               std::to_string(damg) + R"(, "coll": ""}]})");
        return *o.get<ITM_Melee>();
    }

    // An enemy's shot as its template makes it, held in place by a kinematic body.
    SceneObject& projectile(const std::string& name, glm::vec3 at, int damg) {
        return build(R"({"name": ")" + name + R"(", "tag": "Damage_Vezu_Ranged", "position": )" + vec(at) +
                     R"(, "components": [
              {"type": "TriggerVolume", "shape": "sphere", "radius": 0.25, "is_trigger": true},
              {"type": "PhysicsBody", "is_kinematic": true, "use_gravity": false},
              {"type": "ITM_Projectile", "damg": )" +
                     std::to_string(damg) + R"(, "coll": "", "rb": ""}]})");
    }

    // A trigger volume with a tag, off somewhere until moved.
    SceneObject& marker(const std::string& name, const std::string& tag, glm::vec3 at) {
        return build(
            R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", "position": )" + vec(at) +
            R"(, "components": [{"type": "TriggerVolume", "size": [0.5, 0.5, 0.5], "is_trigger": true}]})");
    }

    static std::string vec(glm::vec3 v) {
        return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
    }

    Input& input() { return *world.service<Input>(); }
    void frames(int n = 1) {
        for (int k = 0; k < n; ++k)
            world.step();
    }
    long long frame() const { return world.clock().frame(); }

    std::vector<TraceFields> events(const std::string& ev) const {
        std::vector<TraceFields> out;
        for (const auto& line : with_anim_writes(world.trace().captured()))
            if (line["ev"] == ev) out.push_back(line);
        return out;
    }
    // States entered by an object, "State@frame".
    std::vector<std::string> states(const SceneObject& o) const {
        std::vector<std::string> out;
        for (const auto& e : events("state"))
            if (e["id"] == o.id())
                out.push_back(e["state"].get<std::string>() + "@" + std::to_string(e["f"].get<long long>()));
        return out;
    }
    // Triggers fired on an object's parameters, "Name@frame".
    std::vector<std::string> triggers(const SceneObject& o, const std::string& param) const {
        std::vector<std::string> out;
        for (const auto& e : events("anim"))
            if (e["obj"] == o.path() && e["param"] == param && e["op"] == "trigger")
                out.push_back(param + "@" + std::to_string(e["f"].get<long long>()));
        return out;
    }
    std::vector<std::string> cue_calls() const {
        std::vector<std::string> out;
        for (const auto& c : world.audio().calls())
            out.push_back(c.op + " " + c.cue +
                          (c.op == "stop" ? " " + std::to_string(static_cast<int>(c.fade)) : ""));
        return out;
    }
};

}  // namespace vezu::test
