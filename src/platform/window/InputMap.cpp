/*
 * Reads the content's input map from JSON and answers which action a key or controller button
 * stands for. Parsing goes from the actions to the bindings, because each binding must name an
 * action already read. The first thing found wrong throws a ContentError with the file and a JSON
 * pointer, so a caller gets either a fully checked map or none. Lookups then take two steps, from
 * the key's name to the action's name and from there to the action.
 */
#include "platform/window/InputMap.hpp"

#include <cmath>
#include <filesystem>

#include <SDL.h>

#include "platform/content/ContentJson.hpp"
#include "platform/content/FieldEdit.hpp"
#include "platform/content/OperationCall.hpp"
#include "platform/content/Schema.hpp"
#include "platform/io/Input.hpp"

namespace vezu {

namespace {

using schema_detail::describe_json;

// The second lookup can miss only in a map filled or changed outside parse_input_map, whose
// bindings all name known actions; the answer is nullptr then too. The pointer aims into
// map.actions, so it lasts no longer than that entry.
const InputMap::Action* action_named(const InputMap& map, const std::map<std::string, std::string>& by,
                                     const std::string& name) {
    auto it = by.find(name);
    if (it == by.end()) return nullptr;
    auto a = map.actions.find(it->second);
    return a == map.actions.end() ? nullptr : &a->second;
}

InputMap::Call parse_call(const Json& j, const std::string& file, const std::string& ptr,
                          const ComponentRegistry& registry) {
    if (!j.is_object())
        throw ContentError(file, ptr,
                           "expected {\"call\": \"Class.operation\", \"arg\": ..., \"scenes\": [...]}, got " +
                               describe_json(j));
    expect_keys(file, ptr, j, {"call", "arg", "scenes"}, "a call");
    InputMap::Call call;
    auto name = j.find("call");
    if (name == j.end() || !name->is_string())
        throw ContentError(file, ptr + "/call", "expected \"Class.operation\"");
    const std::string text = name->get<std::string>();
    const std::size_t dot = text.find('.');
    // The split is at the first dot, and both halves must have text: "Door.open" gives Door and
    // open, while "open", ".open" and "Door." are refused. "Door.a.b" goes on to the check below
    // with the operation "a.b".
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
        throw ContentError(file, ptr + "/call", "\"" + text + "\" is not \"Class.operation\"");
    call.component = text.substr(0, dot);
    call.op = text.substr(dot + 1);
    // Without "arg" the value stays null, so leaving it out and writing null mean the same.
    if (auto arg = j.find("arg"); arg != j.end()) call.arg = *arg;
    // A non-empty answer is the reason the call does not fit the registry, so the mistake shows up
    // at load and not at the first key press.
    if (const std::string wrong = check_operation_call(registry, call.component, call.op, call.arg);
        !wrong.empty())
        throw ContentError(file, ptr + "/call", wrong);
    auto scenes = j.find("scenes");
    // The scenes must be listed and not empty: a call with none would never apply.
    if (scenes == j.end() || !scenes->is_array() || scenes->empty())
        throw ContentError(file, ptr + "/scenes", "expected the scene numbers where the call applies");
    for (std::size_t k = 0; k < scenes->size(); ++k) {
        const Json& s = (*scenes)[k];
        // Checked before get<int>, which would silently narrow a larger number or cut off a
        // fraction.
        if (!fits_int(s))
            throw ContentError(file, ptr + "/scenes/" + std::to_string(k),
                               "expected a scene number (a 32-bit integer), got " + describe_json(s));
        call.scenes.push_back(s.get<int>());
    }
    return call;
}

// Key or button name -> action name, each action known.
std::map<std::string, std::string> parse_bindings(const Json& j, const std::string& file,
                                                  const std::string& ptr, const InputMap& map,
                                                  bool (*known)(const std::string&), const char* what) {
    if (!j.is_object())
        throw ContentError(file, ptr, "expected an object of actions by name, got " + describe_json(j));
    std::map<std::string, std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string at = ptr + "/" + pointer_key(it.key());
        if (!known(it.key())) throw ContentError(file, at, "\"" + it.key() + "\" is no " + what);
        if (!it->is_string())
            throw ContentError(file, at, "expected an action name, got " + describe_json(*it));
        const std::string action = it->get<std::string>();
        // Reads map.actions, so the caller must have filled it first. The names are collected only
        // on a miss, to suggest a near match.
        if (!map.actions.contains(action)) {
            std::vector<std::string> names;
            for (const auto& [n, a] : map.actions)
                names.push_back(n);
            throw ContentError(file, at, "no action \"" + action + "\"" + did_you_mean(action, names));
        }
        out[it.key()] = action;
    }
    return out;
}

// SDL answers SDL_CONTROLLER_BUTTON_INVALID for a name it does not know, so SDL's own list decides
// which names pass.
bool is_controller_button(const std::string& name) {
    return SDL_GameControllerGetButtonFromString(name.c_str()) != SDL_CONTROLLER_BUTTON_INVALID;
}

}  // namespace

const InputMap::Action* InputMap::for_key(const std::string& key) const {
    return action_named(*this, keys, key);
}

const InputMap::Action* InputMap::for_button(const std::string& button) const {
    return action_named(*this, controller, button);
}

bool is_mapped_key_name(const std::string& name) {
    return Input::is_key_name(name) || name == "escape" || name == "return" || name == "tab" ||
           name == "backspace" || name == "ac_back";
}

// Every section is optional, and what is left out keeps InputMap's defaults: an empty object gives
// no actions, no bindings and a dead zone of 0.25.
InputMap parse_input_map(const Json& j, const std::string& file, const ComponentRegistry& registry) {
    if (!j.is_object()) throw ContentError(file, "", "expected an object, got " + describe_json(j));
    expect_keys(file, "", j, {"actions", "keys", "controller", "stick_dead_zone"}, "the input map");
    InputMap map;
    if (auto actions = j.find("actions"); actions != j.end()) {
        if (!actions->is_object())
            throw ContentError(file, "/actions",
                               "expected an object of actions by name, got " + describe_json(*actions));
        for (auto it = actions->begin(); it != actions->end(); ++it) {
            const std::string ptr = "/actions/" + pointer_key(it.key());
            if (!it->is_object())
                throw ContentError(
                    file, ptr,
                    "expected {\"press\": [button paths], \"otherwise\": {...}}, got " + describe_json(*it));
            expect_keys(file, ptr, *it, {"press", "otherwise"}, "an action");
            InputMap::Action action;
            if (auto press = it->find("press"); press != it->end()) {
                if (!press->is_array())
                    throw ContentError(file, ptr + "/press",
                                       "expected a list of button paths, got " + describe_json(*press));
                for (std::size_t k = 0; k < press->size(); ++k) {
                    const Json& p = (*press)[k];
                    if (!p.is_string() || p.get<std::string>().empty())
                        throw ContentError(
                            file, ptr + "/press/" + std::to_string(k),
                            "expected a button path such as \"UI/Panels/Controls/btn_AttackLight\", got " +
                                describe_json(p));
                    action.press.push_back(p.get<std::string>());
                }
            }
            if (auto otherwise = it->find("otherwise"); otherwise != it->end())
                action.otherwise = parse_call(*otherwise, file, ptr + "/otherwise", registry);
            // parse_call never returns an empty operation, so an empty `otherwise` here means the
            // key was absent. An action with an empty "press" list and no "otherwise" is refused
            // too.
            if (action.press.empty() && !action.otherwise)
                throw ContentError(file, ptr, "an action presses a button or calls an operation");
            map.actions[it.key()] = std::move(action);
        }
    }
    if (auto keys = j.find("keys"); keys != j.end())
        map.keys = parse_bindings(
            *keys, file, "/keys", map, &is_mapped_key_name,
            "key name (space, a..z, 0..9, up, down, left, right, escape, return, tab, backspace, ac_back)");
    if (auto pad = j.find("controller"); pad != j.end())
        map.controller =
            parse_bindings(*pad, file, "/controller", map, &is_controller_button,
                           "controller button (a, b, x, y, back, start, leftshoulder, rightshoulder, "
                           "dpup, ...)");
    if (auto dz = j.find("stick_dead_zone"); dz != j.end()) {
        // is_number comes first because get<double> throws its own exception on other types such
        // as strings. 0 passes and 1 does not, as a dead zone of the whole travel would leave
        // nothing to read.
        if (!dz->is_number() || !std::isfinite(dz->get<double>()) || dz->get<double>() < 0.0 ||
            dz->get<double>() >= 1.0)
            throw ContentError(file, "/stick_dead_zone",
                               "expected a fraction of the stick's travel, 0 up to 1");
        map.stick_dead_zone = dz->get<float>();
    }
    return map;
}

InputMap load_input_map(const std::string& root, const std::string& relative, const std::string& display,
                        const ComponentRegistry& registry) {
    return parse_input_map(parse_content_json(display, read_file_in_content(root, relative, display)),
                           display, registry);
}

InputMap load_content_input_map(const std::string& root, const std::string& display,
                                const ComponentRegistry& registry) {
    const std::filesystem::path file = std::filesystem::path(root) / "input.json";
    // The error code overload keeps symlink_status from throwing, and the returned type alone
    // decides. symlink_status does not follow links, so a link to a missing target still counts as
    // present and goes on to load_input_map.
    std::error_code ec;
    // Missing is no map; anything else there (a link, a FIFO) is the reader's to refuse.
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) return {};
    return load_input_map(root, "input.json", display, registry);
}

}  // namespace vezu
