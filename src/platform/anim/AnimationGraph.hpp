#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "platform/anim/NamedLibraryFwd.hpp"

namespace vezu {

using Json = nlohmann::json;
class ComponentRegistry;

// The state machine of one animation controller file (content/controllers/<name>.json): named
// parameters, states with a length, and transitions between them. Plain data, read once and
// shared by every controller that names it, so a tool can draw it as it stands.
enum class AnimParamKind { trigger, flag, number };

// "trigger", "bool", "float": the names the files use.
std::string_view anim_param_kind_name(AnimParamKind kind);

struct AnimParameter {
    std::string name;
    AnimParamKind kind = AnimParamKind::trigger;
    bool flag_default = false;    // triggers and bools
    float number_default = 0.0f;  // floats
};

enum class AnimTest { trigger_set, flag_is, above, below };

struct AnimCondition {
    int param = 0;  // index into AnimationGraph::parameters
    AnimTest test = AnimTest::trigger_set;
    bool flag = false;    // flag_is
    float number = 0.0f;  // above, below
};

// An operation called on the object's behaviours when the state's normalized time reaches `at`
// (every pass of a looping state).
struct AnimEvent {
    double at = 0.0;
    std::string op;
    Json arg;  // null: the operation takes no argument
};

struct AnimState {
    std::string name;
    double length = 1.0;  // seconds
    bool loop = false;
    // Root motion: the body's velocity in its own axes while the state plays (units/second).
    glm::vec3 motion{0.0f};
    std::vector<AnimEvent> events;  // by `at`
    // A clip the controller's clip player starts when the state is entered; "" for none.
    std::string clip;
    // Left by no transition, not even one from "any": a fall that must hold whatever is fired next.
    bool final = false;
};

struct AnimTransition {
    static constexpr int kAny = -1;
    int from = kAny;  // a state index, or kAny
    int to = 0;
    std::vector<AnimCondition> conditions;  // all must hold
    // Taken only once the state has played its whole length.
    bool exit_time = false;
};

struct AnimationGraph {
    std::string name;
    std::string file;  // where it was read, for messages
    std::vector<AnimParameter> parameters;
    std::vector<AnimState> states;
    // In file order; from "any" ones are tried before the current state's own.
    std::vector<AnimTransition> transitions;
    int default_state = 0;

    int parameter_index(std::string_view name) const;  // -1 when unknown
    int state_index(std::string_view name) const;      // -1 when unknown
    // What makes a graph built by code unplayable (no states, an index outside its list, a
    // condition of the wrong kind), or "" when nothing does. Files are checked as they are read.
    std::string problem() const;

    // For the ControllerLibrary: one graph named by the file, checked against the library's
    // registry and clips.
    static std::vector<AnimationGraph> read_file(const std::string& file, const Json& json,
                                                 const ControllerLibrary& library);
};

// Reads one controller file. `name` is the file's name without ".json"; `registry`, when given,
// checks the operations of animation events, and `clips`, when given, the states' clip names.
// Throws ContentError naming the file and the JSON path.
AnimationGraph parse_animation_graph(const std::string& file, const std::string& name, const Json& json,
                                     const ComponentRegistry* registry, const ClipLibrary* clips = nullptr);

}  // namespace vezu
