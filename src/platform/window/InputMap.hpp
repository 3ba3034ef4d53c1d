#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vezu {

class ComponentRegistry;

// What the keyboard's and the game controller's buttons do, as content: each names an action, and
// an action presses on-screen buttons (the first listed one that would take a touch there), or,
// when none would, calls an operation in the listed scenes. So the keys go through the very path
// a finger takes, and the game's names stay out of the engine.
struct InputMap {
    struct Call {
        std::string component;  // a class with a live instance, or its first active one
        std::string op;
        nlohmann::json arg;  // null: no argument
        std::vector<int> scenes;
        explicit operator bool() const { return !op.empty(); }
    };
    struct Action {
        std::vector<std::string> press;  // button paths, first that takes the touch
        Call otherwise;
    };

    std::map<std::string, Action> actions;
    std::map<std::string, std::string> keys;        // key name -> action
    std::map<std::string, std::string> controller;  // SDL controller button name -> action
    float stick_dead_zone = 0.25f;
    std::string horizontal_axis = "Horizontal";
    std::string vertical_axis = "Vertical";

    // The action a key or a controller button names, or nullptr.
    const Action* for_key(const std::string& key) const;
    const Action* for_button(const std::string& button) const;
};

// The key names the map may use: the input's own (space, a..z, 0..9, the arrows) and escape,
// return, tab, backspace, and ac_back (a phone's back key).
bool is_mapped_key_name(const std::string& name);

// Reads and checks root/relative, a file of the content folder (`display` names it in errors).
// Throws ContentError "FILE: /pointer: what was expected".
InputMap load_input_map(const std::string& root, const std::string& relative, const std::string& display,
                        const ComponentRegistry& registry);
// The content's input map (`root`/input.json): checked like every content file; a root without
// one maps no keys. Throws ContentError.
InputMap load_content_input_map(const std::string& root, const std::string& display,
                                const ComponentRegistry& registry);
InputMap parse_input_map(const nlohmann::json& json, const std::string& display,
                         const ComponentRegistry& registry);

}  // namespace vezu
