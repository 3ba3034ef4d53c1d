#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/content/JsonFwd.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/core/Ref.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

struct AnimationGraph;
struct AnimTransition;
enum class AnimParamKind;
class ClipPlayer;

// An object's animation state machine, driven by named parameters. Its graph comes from the
// controller file named by `controller`; the AnimationSystem evaluates it at the animation stage
// of every frame while it is enabled on an active object, and then tells the object's behaviours
// where root motion would move the body (Behaviour::on_would_move).
//
// - Every parameter write that changes its value is traced; a frame's writes to one object are
//   one `anim` line (Trace::merge). A bool, float or reset that writes the value the parameter
//   holds is not traced; setting a trigger always is. A name the graph does not have, or a write of the
//   wrong kind (a number to a bool), is logged once per name and changes nothing.
// - Triggers and bools are both flags: set_bool on a trigger sets or clears it, set_trigger and
//   reset_trigger on a bool set it true or false. A trigger stays set until a transition that
//   tests it is taken, or until it is reset.
// - Without a graph (a controller made by code with no `controller`), every name is accepted and
//   kept with the kind of its first write, so behaviours can be tested without a controller file.
// - A state that names a clip starts it, in the frame the state begins, on the ClipPlayer of
//   `clip_player` (null: the first one on the controller's object or its descendants). A state
//   without a clip leaves the player as it is. Content is checked at load: the player must exist and
//   list every state's clip.
class AnimationController : public Component {
    VEZU_COMPONENT(AnimationController)
public:
    // The controller file's name, without ".json".
    std::string controller;
    // Moves the body by the playing state's motion after the would-move notification: through the
    // object's character mover when it has one, else its place.
    bool root_motion = false;
    // Whose ClipPlayer plays the states' clips; null (or gone): the first ClipPlayer on the
    // controller's object or its descendants, depth first.
    Ref<SceneObject> clip_player;

    static void describe(Schema<AnimationController>& s);
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    void set_trigger(std::string name);
    void reset_trigger(std::string name);
    void set_bool(std::string name, bool value);
    void set_float(std::string name, float value);
    // False or 0 for a name the graph does not have.
    bool get_bool(std::string_view name) const;
    float get_float(std::string_view name) const;
    bool has_parameter(std::string_view name) const;

    // The playing state ("" without a graph), the seconds it has played, and its normalized time:
    // seconds over its length, going past 1 as a looping state repeats and as a finished one holds.
    std::string_view state() const;
    double state_time() const { return time_; }
    double normalized_time() const;
    bool is_in_state(std::string_view name) const { return graph_ && state() == name; }

    // Replaces the graph (tools, tests); the parameters start from their defaults and the default
    // state plays. Naming another `controller` later does the same with that file's graph.
    void use_graph(std::shared_ptr<const AnimationGraph> graph);
    const AnimationGraph* graph() const;

    // Where root motion moves the body in this frame, in world axes; zero for a state without
    // motion. Valid in on_would_move.
    glm::vec3 delta_position() const { return delta_position_; }

protected:
    void on_enabled() override;

private:
    friend class AnimationSystem;

    struct Param {
        std::string name;
        AnimParamKind kind{};  // zero: trigger, the first kind
        bool flag = false;
        float number = 0.0f;
    };

    // Finds the graph on first use (also from a query), and again when `controller` names another.
    void bind();
    void ensure_bound() const;
    Param* find_param(std::string_view name);
    const Param* find_param(std::string_view name) const;
    void write_flag(std::string_view op, std::string name, bool value);
    void refuse(std::string_view name, const std::string& why);
    void note(const std::string& what) const;
    void trace_write(std::string_view op, const std::string& name, const Json& value) const;

    // One frame of `dt` seconds: state time, events, one transition, root motion.
    void evaluate(double dt);
    bool transition_holds(const AnimTransition& t) const;
    void enter(int state);
    // Starts the playing state's clip, if it names one.
    void start_clip();
    ClipPlayer* find_clip_player() const;
    // Events of the playing state whose time lies in (from, to] seconds; true if evaluation
    // must stop (an event switched the controller off, replaced its graph or destroyed it).
    bool fire_events(double from, double to, bool from_start);

    std::shared_ptr<const AnimationGraph> graph_;
    std::vector<Param> params_;
    bool bound_ = false;
    std::string bound_name_;               // the `controller` the graph was found by
    bool graph_by_code_ = false;           // set through use_graph
    std::vector<std::string> refused_;     // names already logged
    std::vector<std::string> silent_ops_;  // event operations already logged as unanswered
    int current_ = 0;
    double time_ = 0.0;
    bool entry_pending_ = true;  // the playing state has not been shown its first frame yet
    std::uint64_t generation_ = 0;
    glm::vec3 delta_position_{0.0f};
    bool listed_ = false;  // in the AnimationSystem's list
};

}  // namespace vezu
