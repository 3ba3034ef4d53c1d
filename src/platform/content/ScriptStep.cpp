/*
 * Reads the timed steps of a script from JSON, checks them against the registered component types,
 * builds steps directly from code, writes steps back as JSON and finds the component a step acts
 * on. Reading goes through parse_step: the keys are checked first, then the time and the one
 * action, and only then does the reader for that action fill in its part of the ScriptStep. That
 * order matters, since the later readers index keys whose presence the earlier checks have
 * established. A problem found while reading throws a ContentError with the file and JSON pointer,
 * whereas find_step_target returns nullptr and explains itself in a string.
 */
#include "platform/content/ScriptStep.hpp"

#include <cmath>
#include <initializer_list>

#include "platform/content/ContentJson.hpp"
#include "platform/content/FieldEdit.hpp"
#include "platform/io/Input.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {

using schema_detail::describe_json;

// Text for the error message only. The real test is in read_key, so this list has to be changed by
// hand along with the accepted names.
constexpr const char* kKeyNames = "space, a..z, 0..9, up, down, left, right, escape";

[[noreturn]] void bad(const std::string& file, const std::string& pointer, const std::string& what) {
    throw ContentError(file, pointer, what);
}

// Carries the file name for error texts through the readers. It holds a reference, so the string
// must outlive the checker; read_script_step creates one just for the length of its call.
struct Checker {
    const std::string& file;

    // The same kinds a content file may give the field, so a bad value stops the run before it starts.
    void value(const FieldInfo& f, const Json& v, const std::string& ptr) const {
        check_field_value(f, v, file, ptr);
    }

    // Operation parameters carry their kind names: flag, integer, number, text, or an enum's name.
    void argument(const std::string& kind, const Json& v, const std::string& ptr) const {
        // The kind strings must match what arg_kind_name produces in the schema, because they are
        // compared as plain text.
        if (kind == "flag") {
            if (!v.is_boolean()) bad(file, ptr, "expected true or false, got " + describe_json(v));
        } else if (kind == "integer") {
            if (!v.is_number_integer()) bad(file, ptr, "expected an integer, got " + describe_json(v));
            // Never cut to 32 bits: 4294967298 would arrive as 2.
            if (!fits_int(v)) bad(file, ptr, v.dump() + " does not fit a 32-bit integer");
        } else if (kind == "number") {
            if (!v.is_number()) bad(file, ptr, "expected a number, got " + describe_json(v));
        } else if (kind == "text") {
            // Whatever is not one of the four fixed kinds is taken as an enum's type name. Only
            // the shape is checked here, a number or a text; a name is looked up in the enum when
            // the operation is invoked, by arg_from_json.
            if (!v.is_string()) bad(file, ptr, "expected a text, got " + describe_json(v));
        } else if (!v.is_number_integer() && !v.is_string()) {
            bad(file, ptr, "expected a " + kind + " by number, got " + describe_json(v));
        } else if (v.is_number_integer() && !fits_int(v)) {
            bad(file, ptr, v.dump() + " does not fit a 32-bit integer");
        }
    }

    std::string text(const Json& step, const char* key, const std::string& ptr) const {
        // at() throws the JSON library's own exception for an absent key, without file or pointer.
        // Callers pass the key of the action that read_action has already found in the step.
        const Json& v = step.at(key);
        if (!v.is_string() || v.get<std::string>().empty())
            bad(file, ptr + "/" + key, "expected a non-empty text, got " + describe_json(v));
        return v.get<std::string>();
    }

    // "[Path:]Class.member" against the registry.
    const ComponentType& member_target(ScriptStep& step, const Json& j, const char* key, const char* what,
                                       const ComponentRegistry& registry, const std::string& ptr) const {
        const std::string p = ptr + "/" + key;
        step.target = text(j, key, ptr);
        const std::string& t = step.target;
        // The last colon ends the path, so a path may itself contain colons, and dots in the path
        // don't disturb the search for the class. "Level/Door:Door.open" gives the path
        // "Level/Door" and the rest "Door.open"; with no colon the whole text is the rest and the
        // path is empty.
        std::size_t colon = t.rfind(':');
        std::string rest = colon == std::string::npos ? t : t.substr(colon + 1);
        step.path = colon == std::string::npos ? "" : t.substr(0, colon);
        std::size_t dot = rest.find('.');
        // Refuses an empty part on any side: ":Door.open" has a colon but no path, "Door" has no
        // dot, ".open" has no class and "Door." has no member.
        if ((colon != std::string::npos && step.path.empty()) || dot == std::string::npos || dot == 0 ||
            dot + 1 == rest.size())
            bad(file, p,
                std::string("expected \"Class.") + what + "\" or \"Path:Class." + what + "\", got \"" + t +
                    "\"");
        // The first dot splits the rest. In "Door.open" it is at 4, giving the class "Door" and
        // the member "open"; any further dot stays in the member and fails the caller's lookup
        // unless a member has that very name.
        step.type_name = rest.substr(0, dot);
        step.member = rest.substr(dot + 1);
        const ComponentType* type = registry.find(step.type_name);
        if (type == nullptr)
            bad(file, p,
                "unknown class \"" + step.type_name + "\"" + did_you_mean(step.type_name, registry.names()));
        return *type;
    }
};

// Which keys go with an action, apart from "at" and the action's own name. The name doubles as the
// JSON key that selects the action.
struct ActionKeys {
    ScriptStep::Action action;
    const char* name;
    std::initializer_list<const char*> optional;
    std::initializer_list<const char*> required;
};

// The one table behind is_known_key and read_action. A new action needs a row here and also a case
// in parse_step, action_name and script_step_json. Keys may be shared: "value" belongs to both
// axis and set.
const ActionKeys kActions[] = {
    {ScriptStep::Action::call, "call", {"args"}, {}},  {ScriptStep::Action::click, "click", {"count"}, {}},
    {ScriptStep::Action::axis, "axis", {}, {"value"}}, {ScriptStep::Action::key, "key", {}, {"down"}},
    {ScriptStep::Action::set, "set", {}, {"value"}},
};

// True for a key of any action, whether or not it fits this step. A key that is known but out of
// place, such as "down" in a click step, is caught later by read_action.
bool is_known_key(const std::string& k) {
    if (k == "at") return true;
    for (const auto& a : kActions) {
        if (k == a.name) return true;
        for (const char* o : a.optional)
            if (k == o) return true;
        for (const char* r : a.required)
            if (k == r) return true;
    }
    return false;
}

// Every key of a step is one some action knows.
void check_known_keys(const Json& j, const std::string& file, const std::string& ptr) {
    // Runs before all other checks: the later ones look up keys and need an object. It also lets a
    // misspelt action be reported as the unknown key it is, rather than as a step without an
    // action.
    if (!j.is_object())
        bad(file, ptr, "expected a step {\"at\": seconds, and one action}, got " + describe_json(j));
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!is_known_key(it.key()))
            bad(file, ptr + "/" + pointer_key(it.key()),
                "unknown key (a step has \"at\" and one action: call, click, axis, key or set)");
}

double read_at(const Json& j, const std::string& file, const std::string& ptr) {
    if (!j.contains("at")) bad(file, ptr, "missing \"at\" (game seconds)");
    const Json& at = j["at"];
    if (!at.is_number()) bad(file, ptr + "/at", "expected a number, got " + describe_json(at));
    const double seconds = at.get<double>();
    // The isfinite test is needed for NaN, which would pass the second test because NaN < 0.0 is
    // false.
    if (!std::isfinite(seconds) || seconds < 0.0)
        bad(file, ptr + "/at", "expected 0 or more seconds, got " + at.dump());
    return seconds;
}

// The step's one action, with only its own keys and all the keys it needs.
const ActionKeys& read_action(const Json& j, const std::string& file, const std::string& ptr) {
    const ActionKeys* found = nullptr;
    for (const auto& a : kActions) {
        if (!j.contains(a.name)) continue;
        // found still holds the earlier match in table order, so a step with both "click" and
        // "set" is reported at "/set", naming both.
        if (found != nullptr)
            bad(file, ptr + "/" + a.name,
                std::string("a step has one action; this one has \"") + found->name + "\" and \"" + a.name +
                    "\"");
        found = &a;
    }
    if (found == nullptr) bad(file, ptr, "expected one action: call, click, axis, key or set");
    // The second pass needs the action to be settled. For {"at": 1, "click": "play", "down": true}
    // the action is click, so "down" is neither "at", "click" nor the optional "count", and the
    // step is refused.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        bool allowed = k == "at" || k == found->name;
        for (const char* o : found->optional)
            allowed = allowed || k == o;
        for (const char* r : found->required)
            allowed = allowed || k == r;
        // The article follows the first letter of the name: "an axis step", but "a click step".
        if (!allowed)
            bad(file, ptr + "/" + pointer_key(k),
                std::string("not part of ") + (found->name[0] == 'a' ? "an " : "a ") + found->name + " step");
    }
    // Presence is guaranteed from here on, which lets the readers index "value" and "down"
    // directly. On a const Json, operator[] with a missing key is undefined behaviour.
    for (const char* r : found->required)
        if (!j.contains(r))
            bad(file, ptr,
                std::string(found->name[0] == 'a' ? "an " : "a ") + found->name + " step needs \"" + r +
                    "\"");
    return *found;
}

void read_call(ScriptStep& step, const Json& j, const std::string& ptr, const Checker& check,
               const ComponentRegistry& registry) {
    const std::string& file = check.file;
    const ComponentType& type = check.member_target(step, j, "call", "operation", registry, ptr);
    const OpInfo* op = type.op(step.member);
    // The list of names is built only on failure, to feed the suggestion in the error text.
    if (op == nullptr) {
        std::vector<std::string> names;
        for (const auto& o : type.ops)
            names.push_back(o.name);
        bad(file, ptr + "/call",
            type.name + " has no operation \"" + step.member + "\"" + did_you_mean(step.member, names));
    }
    // Without "args" the step keeps the value ScriptStep starts with, and that goes through the
    // same list and count checks.
    if (j.contains("args")) step.args = j["args"];
    if (!step.args.is_array())
        bad(file, ptr + "/args", "expected a list of arguments, got " + describe_json(step.args));
    // The counts must agree before the loop below, which uses one index for both the arguments and
    // the parameter kinds.
    if (step.args.size() != op->params.size()) {
        std::string kinds;
        for (const auto& k : op->params)
            kinds += (kinds.empty() ? "" : ", ") + k;
        bad(file, ptr + "/args",
            type.name + "." + op->name + " takes " + std::to_string(op->params.size()) + " argument(s)" +
                (kinds.empty() ? "" : " (" + kinds + ")") + ", got " + std::to_string(step.args.size()));
    }
    for (std::size_t k = 0; k < step.args.size(); ++k)
        check.argument(op->params[k], step.args[k], ptr + "/args/" + std::to_string(k));
}

void read_set(ScriptStep& step, const Json& j, const std::string& ptr, const Checker& check,
              const ComponentRegistry& registry) {
    const ComponentType& type = check.member_target(step, j, "set", "field", registry, ptr);
    const FieldInfo* field = type.field(step.member);
    if (field == nullptr) {
        std::vector<std::string> names;
        for (const auto& f : type.fields)
            names.push_back(f.name);
        bad(check.file, ptr + "/set",
            type.name + " has no field \"" + step.member + "\"" + did_you_mean(step.member, names));
    }
    // A set step keeps its new value in args, the same member that holds a call's argument list.
    // script_step_json relies on this when it writes "value".
    step.args = j["value"];
    check.value(*field, step.args, ptr + "/value");
}

void read_click(ScriptStep& step, const Json& j, const std::string& ptr, const Checker& check) {
    step.target = check.text(j, "click", ptr);
    if (j.contains("count")) {
        const Json& c = j["count"];
        // fits_int comes first, so the number is read only after it has been accepted as an
        // integer. A count of 0 fails the lower bound, and the upper bound itself is still
        // allowed.
        if (!fits_int(c) || c.get<long long>() < 1 || c.get<long long>() > kMaxClickCount)
            bad(check.file, ptr + "/count",
                "expected a click count from 1 to " + std::to_string(kMaxClickCount) + ", got " +
                    describe_json(c));
        step.count = c.get<int>();
    }
}

void read_axis(ScriptStep& step, const Json& j, const std::string& ptr, const Checker& check) {
    step.target = check.text(j, "axis", ptr);
    const Json& v = j["value"];
    if (!v.is_number()) bad(check.file, ptr + "/value", "expected a number, got " + describe_json(v));
    double d = v.get<double>();
    // Written as a negated range so that NaN is refused too: both comparisons are false for it,
    // while testing d < -1 or d > 1 would let it through. The ends -1 and 1 are valid.
    if (!(d >= -1.0 && d <= 1.0)) bad(check.file, ptr + "/value", v.dump() + " is outside -1..1");
    step.value = static_cast<float>(d);
}

void read_key(ScriptStep& step, const Json& j, const std::string& ptr, const Checker& check) {
    step.target = check.text(j, "key", ptr);
    // Escape is the back action: the player's pages take it, or the game's listed buttons.
    if (!Input::is_key_name(step.target) && step.target != "escape")
        bad(check.file, ptr + "/key", "\"" + step.target + "\" is not a key name (" + kKeyNames + ")");
    const Json& d = j["down"];
    if (!d.is_boolean()) bad(check.file, ptr + "/down", "expected true or false, got " + describe_json(d));
    step.down = d.get<bool>();
}

ScriptStep parse_step(const Json& j, const std::string& ptr, const Checker& check,
                      const ComponentRegistry& registry) {
    // The order is fixed: check_known_keys proves that j is an object, read_at and read_action
    // need that, and the readers in the switch need the keys that read_action has confirmed. The
    // step is local, so a throw at any stage hands nothing half-read to the caller.
    check_known_keys(j, check.file, ptr);
    ScriptStep step;
    step.where = ptr;
    step.at = read_at(j, check.file, ptr);
    step.action = read_action(j, check.file, ptr).action;
    switch (step.action) {
        case ScriptStep::Action::call:
            read_call(step, j, ptr, check, registry);
            break;
        case ScriptStep::Action::set:
            read_set(step, j, ptr, check, registry);
            break;
        case ScriptStep::Action::click:
            read_click(step, j, ptr, check);
            break;
        case ScriptStep::Action::axis:
            read_axis(step, j, ptr, check);
            break;
        case ScriptStep::Action::key:
            read_key(step, j, ptr, check);
            break;
    }
    return step;
}

}  // namespace

// These names must equal those in kActions: script_step_json uses them as JSON keys, and a
// different spelling would produce steps that read_script_step refuses. The "?" is reached only by
// a value outside the enum.
const char* action_name(ScriptStep::Action a) {
    switch (a) {
        case ScriptStep::Action::call:
            return "call";
        case ScriptStep::Action::click:
            return "click";
        case ScriptStep::Action::axis:
            return "axis";
        case ScriptStep::Action::key:
            return "key";
        case ScriptStep::Action::set:
            return "set";
    }
    return "?";
}

ScriptStep read_script_step(const Json& json, const std::string& file, const std::string& pointer,
                            const ComponentRegistry& registry) {
    return parse_step(json, pointer, Checker{file}, registry);
}

// This and the builders below do no checking, neither of names nor of ranges. Members they don't
// set, such as the time, keep ScriptStep's initial values, so the caller sets at where it matters.
ScriptStep ScriptStep::click_on(std::string element) {
    ScriptStep s;
    s.action = Action::click;
    s.target = std::move(element);
    return s;
}

ScriptStep ScriptStep::axis_to(std::string name, float value) {
    ScriptStep s;
    s.action = Action::axis;
    s.target = std::move(name);
    s.value = value;
    return s;
}

ScriptStep ScriptStep::key_to(std::string name, bool down) {
    ScriptStep s;
    s.action = Action::key;
    s.target = std::move(name);
    s.down = down;
    return s;
}

ScriptStep ScriptStep::call_of(std::string type_name, std::string op, Json args) {
    ScriptStep s;
    s.action = Action::call;
    // The target is put together before the two strings are moved from; done afterwards, it would
    // be built from moved-out strings.
    s.target = type_name + "." + op;
    s.type_name = std::move(type_name);
    s.member = std::move(op);
    s.args = std::move(args);
    return s;
}

ScriptStep ScriptStep::set_of(std::string path, std::string type_name, std::string field, Json value) {
    ScriptStep s;
    s.action = Action::set;
    // Produces the same form that member_target takes apart: the path "Level/Door", type "Door"
    // and field "speed" give "Level/Door:Door.speed", and an empty path gives just "Door.speed".
    // As in call_of, this has to come before the moves.
    s.target = (path.empty() ? "" : path + ":") + type_name + "." + field;
    s.path = std::move(path);
    s.type_name = std::move(type_name);
    s.member = std::move(field);
    s.args = std::move(value);
    return s;
}

nlohmann::ordered_json script_step_json(const ScriptStep& step) {
    // The ordered type keeps insertion order, so "at" comes first, then the action, then its
    // details. The action's text is target as it stands; path, type_name and member are not
    // consulted, so a change to those alone would not show in the output.
    nlohmann::ordered_json j = {{"at", step.at}, {action_name(step.action), step.target}};
    switch (step.action) {
        case ScriptStep::Action::call:
            j["args"] = step.args;
            break;
        case ScriptStep::Action::click:
            // A count of 1 is left out, so a single click is written as only its time and element.
            if (step.count != 1) j["count"] = step.count;
            break;
        case ScriptStep::Action::axis:
            j["value"] = step.value;
            break;
        case ScriptStep::Action::key:
            j["down"] = step.down;
            break;
        case ScriptStep::Action::set:
            j["value"] = step.args;
            break;
    }
    return j;
}

Component* find_step_target(const World& world, const ComponentRegistry& registry, const std::string& path,
                            const std::string& type_name, std::string& why) {
    // With a path, only that object is searched. Here a component just has to be alive; disabled
    // ones are found too, unlike in the search of the whole scene below. why is written only when
    // nullptr is returned.
    if (!path.empty()) {
        SceneObject* o = world.find(path);
        if (o == nullptr) {
            why = "no object at \"" + path + "\"";
            return nullptr;
        }
        for (const auto& c : o->components())
            if (c->alive() && c->type_name() == type_name) return c.get();
        why = "the object \"" + path + "\" has no " + type_name;
        return nullptr;
    }
    // A live instance that was destroyed is no one to call.
    if (const ComponentType* type = registry.find(type_name); type && type->live_instance)
        if (Component* c = type->live_instance(); c != nullptr && c->alive()) return c;
    Component* found = nullptr;
    world.for_each_object([&](const SceneObject& o) {
        // A return in the lambda ends the visit of one object, not the walk, so later objects are
        // skipped by testing found. The first match in the world's visiting order is therefore the
        // one kept.
        if (found != nullptr || !o.active()) return;
        for (const auto& c : o.components())
            if (c->alive() && c->is_enabled() && c->type_name() == type_name) {
                // The pointer doesn't own the component, which stays with its object, so it is
                // good only while that component exists.
                found = c.get();
                return;
            }
    });
    if (found == nullptr) why = "no live or active " + type_name + " in the scene";
    return found;
}

}  // namespace vezu
