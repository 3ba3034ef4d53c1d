/*
 * Turns the JSON of one controller into an AnimationGraph in which states and parameters are
 * referred to by index, and checks such graphs for playing. AnimationGraph::read_file goes through
 * parse_animation_graph to GraphReader::read, which reads parameters and states before the default
 * state and the transitions, since those look names up in the lists filled so far. The first error
 * throws ContentError, so a caller gets a complete graph or none. AnimationGraph::problem() tests
 * the structure again without the JSON, which covers graphs built in code.
 */
#include "platform/anim/AnimationGraph.hpp"

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/anim/ClipLibrary.hpp"
#include "platform/anim/ControllerLibrary.hpp"
#include "platform/content/ContentJson.hpp"
#include "platform/content/OperationCall.hpp"
#include "platform/content/Schema.hpp"

namespace vezu {

// Gives the words that controller files use for the kinds, the same ones read_parameter accepts,
// so log lines match what the author wrote.
std::string_view anim_param_kind_name(AnimParamKind kind) {
    switch (kind) {
        case AnimParamKind::trigger:
            return "trigger";
        case AnimParamKind::flag:
            return "bool";
        case AnimParamKind::number:
            return "float";
    }
    return "trigger";
}

// Returns the first match or -1. The reader uses it both to resolve names and to refuse
// duplicates, for which it has to be called before the new entry is added.
int AnimationGraph::parameter_index(std::string_view n) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return static_cast<int>(i);
    return -1;
}

int AnimationGraph::state_index(std::string_view n) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

// Returns the first problem found, or an empty text for a graph that can play.
// AnimationController::bind drops a graph that has one, and for that reason its evaluation can
// index states and parameters unchecked.
std::string AnimationGraph::problem() const {
    if (states.empty()) return "it has no states";
    const auto state_ok = [&](int s) { return s >= 0 && static_cast<std::size_t>(s) < states.size(); };
    if (!state_ok(default_state))
        return "its default state " + std::to_string(default_state) + " is not a state";
    // Written as a negation so that NaN fails too. The controller divides by the length for
    // normalized time and for the passes of a loop.
    for (const AnimState& s : states)
        if (!(s.length > 0.0)) return "state \"" + s.name + "\" has no length";
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        const AnimTransition& t = transitions[i];
        const std::string which = "transition " + std::to_string(i);
        // kAny is accepted as the start of a transition, but its target must be a real state.
        if ((t.from != AnimTransition::kAny && !state_ok(t.from)) || !state_ok(t.to))
            return which + " names a state that is not there";
        for (const AnimCondition& c : t.conditions) {
            if (c.param < 0 || static_cast<std::size_t>(c.param) >= parameters.size())
                return which + " tests a parameter that is not there";
            // Triggers and bools are both flags, so either test may be used on either of them.
            // What is refused is a number test on a flag, or a flag test on a float.
            const bool number_test = c.test == AnimTest::above || c.test == AnimTest::below;
            if (number_test != (parameters[static_cast<std::size_t>(c.param)].kind == AnimParamKind::number))
                return which + " tests \"" + parameters[static_cast<std::size_t>(c.param)].name +
                       "\" as the wrong kind";
        }
    }
    return {};
}

namespace {

using schema_detail::describe_json;

// Reads one file; every error names the file and the JSON path.
class GraphReader {
public:
    // Either pointer may be null, which turns off its check: operations of events are then not
    // looked up in a registry, and clip names are taken as written.
    GraphReader(const std::string& file, const ComponentRegistry* registry, const ClipLibrary* clips)
        : file_(file), registry_(registry), clips_(clips) {}

    AnimationGraph read(const std::string& name, const Json& j) {
        AnimationGraph g;
        g.name = name;
        g.file = file_;
        if (!j.is_object())
            fail("",
                 "expected a controller {\"parameters\", \"states\", \"transitions\", \"default\"}, got " +
                     describe_json(j));
        expect_keys(file_, "", j, {"name", "parameters", "states", "transitions", "default"}, "a controller");
        expect_own_name(file_, j, name, "controller");
        // Parameters come first because conditions are turned into indices into this list. The key
        // is optional: transitions can do with exit_time alone.
        if (j.contains("parameters")) {
            const Json& list = list_at(j, "parameters", "/parameters");
            for (std::size_t i = 0; i < list.size(); ++i)
                read_parameter(g, list[i], "/parameters/" + index(i));
        }
        if (!j.contains("states")) fail("", "missing \"states\", the list of states");
        const Json& states = list_at(j, "states", "/states");
        if (states.empty()) fail("/states", "a controller needs at least one state");
        // All states are read before any transition, so a transition may name states in whatever
        // order the file lists them.
        for (std::size_t i = 0; i < states.size(); ++i)
            read_state(g, states[i], "/states/" + index(i));
        // Without the key, default_state keeps the value the graph was created with. "any" is no
        // answer here: it is looked up like other names, and read_state lets no state have it.
        if (j.contains("default")) {
            g.default_state = state_ref(g, j["default"], "/default", false);
        }
        if (j.contains("transitions")) {
            const Json& list = list_at(j, "transitions", "/transitions");
            for (std::size_t i = 0; i < list.size(); ++i)
                read_transition(g, list[i], "/transitions/" + index(i));
        }
        return g;
    }

private:
    // `ptr` is the path inside the JSON, empty for the whole document. As this does not return,
    // the readers go on after a failed check without an else.
    [[noreturn]] void fail(const std::string& ptr, const std::string& what) const {
        throw ContentError(file_, ptr, what);
    }
    static std::string index(std::size_t i) { return std::to_string(i); }

    // The key must be present: each caller asks contains() first. The result refers into the
    // document and is not a copy.
    const Json& list_at(const Json& obj, const char* key, const std::string& ptr) const {
        const Json& v = obj[key];
        if (!v.is_array()) fail(ptr, std::string("expected a list of ") + key + ", got " + describe_json(v));
        return v;
    }

    // For required texts: an empty one is refused like a wrong type. A missing key is reported at
    // the object, a bad value at the key itself.
    std::string text(const Json& obj, const char* key, const std::string& ptr, const char* what) const {
        if (!obj.contains(key)) fail(ptr, std::string("missing \"") + key + "\", " + what);
        const Json& v = obj[key];
        if (!v.is_string() || v.get<std::string>().empty())
            fail(ptr + "/" + key, std::string("expected ") + what + ", got " + describe_json(v));
        return v.get<std::string>();
    }

    double number(const Json& v, const std::string& ptr, const char* what) const {
        if (!v.is_number()) fail(ptr, std::string("expected ") + what + ", got " + describe_json(v));
        const double d = v.get<double>();
        // Tested as a double, before callers narrow it: 1e39 is finite here but beyond the largest
        // float, about 3.4e38. State lengths and event times stay doubles and obey the same limit.
        if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
            fail(ptr, v.dump() + " is not a finite 32-bit number");
        return d;
    }

    bool flag(const Json& v, const std::string& ptr) const {
        // Strict: 0, 1 or "true" in quotes are not taken for a flag.
        if (!v.is_boolean()) fail(ptr, "expected true or false, got " + describe_json(v));
        return v.get<bool>();
    }

    void read_parameter(AnimationGraph& g, const Json& j, const std::string& ptr) const {
        if (!j.is_object())
            fail(ptr, "expected a parameter {\"name\", \"kind\", \"default\"}, got " + describe_json(j));
        expect_keys(file_, ptr, j, {"name", "kind", "default"}, "a parameter");
        AnimParameter p;
        p.name = text(j, "name", ptr, "the parameter's name");
        // The new parameter is not in the list yet, so a hit here is an earlier one with the same
        // name.
        if (g.parameter_index(p.name) >= 0)
            fail(ptr + "/name", "parameter \"" + p.name + "\" is already defined");
        const std::string kind = text(j, "kind", ptr, "the parameter's kind (trigger, bool or float)");
        if (kind == "trigger")
            p.kind = AnimParamKind::trigger;
        else if (kind == "bool")
            p.kind = AnimParamKind::flag;
        else if (kind == "float")
            p.kind = AnimParamKind::number;
        else
            fail(ptr + "/kind", "\"" + kind + "\" is not a parameter kind (trigger, bool or float)");
        // The kind has to be known by now, as it decides what a default may be. A trigger with
        // "default": true starts out set, and the first transition that tests it can consume it.
        if (j.contains("default")) {
            if (p.kind == AnimParamKind::number)
                p.number_default = static_cast<float>(number(j["default"], ptr + "/default", "a number"));
            else
                p.flag_default = flag(j["default"], ptr + "/default");
        }
        g.parameters.push_back(std::move(p));
    }

    void read_state(AnimationGraph& g, const Json& j, const std::string& ptr) const {
        if (!j.is_object())
            fail(ptr, "expected a state {\"name\", \"length\", \"loop\"}, got " + describe_json(j));
        expect_keys(file_, ptr, j, {"name", "length", "loop", "final", "motion", "events", "clip"},
                    "a state");
        AnimState s;
        s.name = text(j, "name", ptr, "the state's name");
        // state_ref turns this word into kAny at the start of a transition, so a state of that
        // name could not be told from it.
        if (s.name == "any")
            fail(ptr + "/name", "\"any\" names every state in transitions; pick another name");
        if (g.state_index(s.name) >= 0) fail(ptr + "/name", "state \"" + s.name + "\" is already defined");
        if (!j.contains("length")) fail(ptr, "missing \"length\", the state's length in seconds");
        s.length = number(j["length"], ptr + "/length", "a length in seconds");
        // Zero passes the number check above, but a length is a divisor during play.
        if (s.length <= 0.0) fail(ptr + "/length", "a state's length must be more than 0 seconds");
        if (j.contains("loop")) s.loop = flag(j["loop"], ptr + "/loop");
        if (j.contains("final")) s.final = flag(j["final"], ptr + "/final");
        if (j.contains("motion")) {
            const Json& m = j["motion"];
            // Exactly three components, in units per second; the controller turns them to world
            // axes and scales them by the frame time.
            if (!m.is_array() || m.size() != 3)
                fail(ptr + "/motion",
                     "expected a velocity [x, y, z] in the body's own axes, got " + describe_json(m));
            for (int k = 0; k < 3; ++k)
                s.motion[k] = static_cast<float>(number(m[k], ptr + "/motion/" + index(k), "a number"));
        }
        if (j.contains("events")) {
            const Json& list = list_at(j, "events", ptr + "/events");
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string eptr = ptr + "/events/" + index(i);
                AnimEvent e = read_event(list[i], eptr);
                // The controller calls events in list order, so the order in the file has to be
                // the order in time. Equal times are fine and keep their order: 0.5 after 0.5
                // passes, 0.2 after 0.5 fails. Going through Json prints 0.2, where std::to_string
                // would print 0.200000.
                if (!s.events.empty() && e.at < s.events.back().at)
                    fail(eptr + "/at", "events must be in time order: " + Json(e.at).dump() +
                                           " comes after " + Json(s.events.back().at).dump());
                s.events.push_back(std::move(e));
            }
        }
        if (j.contains("clip")) {
            const Json& c = j["clip"];
            if (!c.is_string() || c.get<std::string>().empty())
                fail(ptr + "/clip", "expected the name of a clip, got " + describe_json(c));
            s.clip = c.get<std::string>();
            // This shows just that the clip exists. Whether the object's player lists it depends
            // on the scene, and AnimationController::after_load checks that.
            if (clips_ != nullptr && !clips_->contains(s.clip)) {
                const std::string hint =
                    clips_->empty() ? " (there are no clip files)" : did_you_mean(s.clip, clips_->names());
                fail(ptr + "/clip", "no clip named \"" + s.clip + "\" in the clip files" + hint);
            }
        }
        g.states.push_back(std::move(s));
    }

    AnimEvent read_event(const Json& j, const std::string& ptr) const {
        if (!j.is_object()) fail(ptr, "expected an event {\"at\", \"op\", \"arg\"}, got " + describe_json(j));
        expect_keys(file_, ptr, j, {"at", "op", "arg"}, "an animation event");
        AnimEvent e;
        if (!j.contains("at")) fail(ptr, "missing \"at\", the state's normalized time (0 to 1)");
        e.at = number(j["at"], ptr + "/at", "a normalized time (0 to 1)");
        // Both ends count: 0 is called in the frame the state begins, 1 when its full length has
        // been played.
        if (e.at < 0.0 || e.at > 1.0)
            fail(ptr + "/at", Json(e.at).dump() + " is outside 0..1 (normalized time)");
        e.op = text(j, "op", ptr, "the name of an operation");
        if (j.contains("arg")) {
            e.arg = j["arg"];
            // null counts as primitive in the JSON library, so it needs its own test. To pass no
            // argument, the key is left out.
            if (!e.arg.is_primitive() || e.arg.is_null())
                fail(ptr + "/arg", "expected a number, a text or a flag, got " + describe_json(e.arg));
        }
        if (registry_ != nullptr) {
            // An empty answer means the call is accepted. Checking here reports a wrong operation
            // name when the file is read, where the author sees it with its path.
            std::string problem = check_operation_call(*registry_, "", e.op, e.arg);
            if (!problem.empty()) fail(ptr + "/op", problem);
        }
        return e;
    }

    // Returns an index into g.states, or kAny if allow_any is set and the text is "any". The
    // states must have been read already.
    int state_ref(const AnimationGraph& g, const Json& v, const std::string& ptr, bool allow_any) const {
        if (!v.is_string()) fail(ptr, "expected the name of a state, got " + describe_json(v));
        const std::string n = v.get<std::string>();
        if (allow_any && n == "any") return AnimTransition::kAny;
        const int s = g.state_index(n);
        if (s < 0) {
            // The list of names serves just the suggestion in the message, so it is built on
            // failure alone.
            std::vector<std::string> names;
            for (const auto& st : g.states)
                names.push_back(st.name);
            fail(ptr, "no state \"" + n + "\"" + did_you_mean(n, names));
        }
        return s;
    }

    void read_transition(AnimationGraph& g, const Json& j, const std::string& ptr) const {
        if (!j.is_object())
            fail(ptr, "expected a transition {\"from\", \"to\", \"conditions\", \"exit_time\"}, got " +
                          describe_json(j));
        expect_keys(file_, ptr, j, {"from", "to", "conditions", "exit_time"}, "a transition");
        AnimTransition t;
        if (!j.contains("from")) fail(ptr, "missing \"from\", a state or \"any\"");
        // The start may be "any", the target may not: evaluation needs one definite state to
        // enter.
        t.from = state_ref(g, j["from"], ptr + "/from", true);
        if (!j.contains("to")) fail(ptr, "missing \"to\", a state");
        t.to = state_ref(g, j["to"], ptr + "/to", false);
        if (j.contains("exit_time")) t.exit_time = flag(j["exit_time"], ptr + "/exit_time");
        if (j.contains("conditions")) {
            const Json& list = list_at(j, "conditions", ptr + "/conditions");
            for (std::size_t i = 0; i < list.size(); ++i)
                t.conditions.push_back(read_condition(g, list[i], ptr + "/conditions/" + index(i)));
        }
        // Without either it would be taken in every frame.
        if (t.conditions.empty() && !t.exit_time)
            fail(ptr, "a transition needs a condition or \"exit_time\": true");
        // The place in this list is the priority: in each frame the controller takes the first
        // transition that holds, those from "any" before the others.
        g.transitions.push_back(std::move(t));
    }

    // The kind of the parameter decides which test the condition gets, so the parameter has to be
    // found before the other keys are read.
    AnimCondition read_condition(const AnimationGraph& g, const Json& j, const std::string& ptr) const {
        if (!j.is_object())
            fail(ptr,
                 "expected a condition {\"param\"} (trigger), {\"param\", \"is\"} (bool), or {\"param\", "
                 "\"above\"|\"below\"} (float), got " +
                     describe_json(j));
        expect_keys(file_, ptr, j, {"param", "is", "above", "below"}, "a condition");
        const std::string name = text(j, "param", ptr, "the name of a parameter");
        AnimCondition c;
        c.param = g.parameter_index(name);
        if (c.param < 0) {
            std::vector<std::string> names;
            for (const auto& p : g.parameters)
                names.push_back(p.name);
            fail(ptr + "/param", "no parameter \"" + name + "\"" + did_you_mean(name, names));
        }
        const AnimParamKind kind = g.parameters[static_cast<std::size_t>(c.param)].kind;
        // Counted for all kinds alike before the switch. A range therefore takes two conditions:
        // "above" 1 in one and "below" 3 in another, which hold together for 2.
        const int tests = static_cast<int>(j.contains("is")) + static_cast<int>(j.contains("above")) +
                          static_cast<int>(j.contains("below"));
        if (tests > 1) fail(ptr, "give one of \"is\", \"above\" or \"below\"");
        switch (kind) {
            case AnimParamKind::trigger:
                if (tests != 0)
                    fail(ptr, "\"" + name + "\" is a trigger: its condition is that it is set, with no test");
                c.test = AnimTest::trigger_set;
                break;
            case AnimParamKind::flag:
                // At most one test is left here, so this also catches a bool that was given
                // "above" or "below".
                if (!j.contains("is")) fail(ptr, "\"" + name + "\" is a bool: give \"is\": true or false");
                c.test = AnimTest::flag_is;
                c.flag = flag(j["is"], ptr + "/is");
                break;
            case AnimParamKind::number:
                if (j.contains("above")) {
                    c.test = AnimTest::above;
                    // Narrowed to float like the parameter it is compared with. Against a double
                    // 0.1, a parameter set to 0.1f would count as above, because 0.1f is slightly
                    // larger; as floats the two are equal and the condition does not hold.
                    c.number = static_cast<float>(number(j["above"], ptr + "/above", "a number"));
                } else if (j.contains("below")) {
                    c.test = AnimTest::below;
                    c.number = static_cast<float>(number(j["below"], ptr + "/below", "a number"));
                } else {
                    fail(ptr, "\"" + name + "\" is a float: give \"above\" or \"below\" a number");
                }
                break;
        }
        return c;
    }

    // A reference: the reader must not outlive the caller's string. parse_animation_graph keeps to
    // this by using a temporary reader within one expression.
    const std::string& file_;
    const ComponentRegistry* registry_;
    const ClipLibrary* clips_;
};

}  // namespace

AnimationGraph parse_animation_graph(const std::string& file, const std::string& name, const Json& json,
                                     const ComponentRegistry* registry, const ClipLibrary* clips) {
    return GraphReader(file, registry, clips).read(name, json);
}

// One file gives one graph, so the list has a single entry. The graph takes its name from the
// file: "anim/hero.json" becomes "hero", the name a component puts in `controller`. An error
// throws, so no partly read graph gets into the list.
std::vector<AnimationGraph> AnimationGraph::read_file(const std::string& file, const Json& json,
                                                      const ControllerLibrary& library) {
    std::vector<AnimationGraph> out;
    out.push_back(parse_animation_graph(file, std::filesystem::path(file).stem().string(), json,
                                        library.registry(), library.clips()));
    return out;
}

}  // namespace vezu
