#pragma once

#include <string>

#include "platform/content/Schema.hpp"

namespace vezu {

class Component;
class World;

// One timed input or call of a runner script: what the script reader reads, the window's
// recorder writes and the inspector's edits become, so a recording replays as the steps it holds.
struct ScriptStep {
    enum class Action { call, click, axis, key, set };

    double at = 0.0;  // game seconds
    Action action = Action::call;
    std::string where;  // "/steps/3", for log lines
    // call and set: "[Path:]Class.member" split up; click: the element's path; axis, key: the name.
    std::string target;
    std::string path;
    std::string type_name;
    std::string member;
    Json args = Json::array();  // call: the arguments; set: the value
    int count = 1;              // click
    float value = 0.0f;         // axis
    bool down = false;          // key

    // Steps as the recorder makes them (no time yet; `at` is stamped by whoever takes them).
    static ScriptStep click_on(std::string element);
    static ScriptStep axis_to(std::string name, float value);
    static ScriptStep key_to(std::string name, bool down);
    static ScriptStep call_of(std::string type_name, std::string op, Json args);
    // "Path:Class.field" (the path may be empty: the live or first active one).
    static ScriptStep set_of(std::string path, std::string type_name, std::string field, Json value);
};

// The most presses one click step makes: a typo of a few zeros must not mean hours of clicks.
inline constexpr int kMaxClickCount = 1000;

// "call", "click", ...: the step's key in a script.
const char* action_name(ScriptStep::Action action);

// One step of a script file, checked: every key belongs to its one action, and a call or set names
// a class, operation and field that exist. Throws ContentError "FILE: POINTER/key: what".
ScriptStep read_script_step(const Json& json, const std::string& file, const std::string& pointer,
                            const ComponentRegistry& registry);
// The step as a script holds it: {"at": ..., action: ..., its own keys}; read_script_step reads
// it back as the same step.
nlohmann::ordered_json script_step_json(const ScriptStep& step);

// Whom a call or set reaches: with a path, the object there and its first live component of the
// class; without one, the class's live instance (its accessor, as the managers have) while it is
// alive, else the first live, enabled one on an active object. nullptr, with the reason in `why`,
// when there is none.
Component* find_step_target(const World& world, const ComponentRegistry& registry, const std::string& path,
                            const std::string& type_name, std::string& why);

}  // namespace vezu
