/*
 * Runs one object's state machine: writes from behaviours land in params_, and evaluate() reads
 * them once a frame to advance the playing state, call its events and take at most one transition.
 * Parameter writes, parameter queries and evaluate() pass through ensure_bound() first, which
 * looks the graph up on first need and again when the controller name changes. bind() is the place
 * where graph_, params_ and the playing state are replaced together, and it raises generation_
 * each time. Clips and events run outside code that may bind again or destroy the component, so
 * evaluate() and fire_events() compare generation_ and a lifetime token before they touch members
 * again.
 */
#include "platform/anim/AnimationController.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "platform/anim/AnimationGraph.hpp"
#include "platform/anim/AnimationSystem.hpp"
#include "platform/anim/ClipPlayer.hpp"
#include "platform/anim/ControllerLibrary.hpp"
#include "platform/content/OperationCall.hpp"
#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

namespace {
// By bits, not by value: 0.0 and -0.0 are writes of their own. (memcpy: the browser build's
// library has no std::bit_cast.)
bool same_bits(float a, float b) {
    std::uint32_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}
}  // namespace

void AnimationController::describe(Schema<AnimationController>& s) {
    s.field("controller", &AnimationController::controller)
        .field("root_motion", &AnimationController::root_motion)
        .field("clip_player", &AnimationController::clip_player)
        .op("set_trigger", &AnimationController::set_trigger)
        .op("reset_trigger", &AnimationController::reset_trigger)
        .op("set_bool", &AnimationController::set_bool)
        .op("set_float", &AnimationController::set_float);
}

// The checks build on each other: the graph is dereferenced below because its name was found in
// the library just before.
void AnimationController::after_load(LoadContext& ctx, const std::string& pointer) {
    // Only against a library: a world without one (a tool's scratch world) has nothing to check by.
    const ControllerLibrary* library = world().service<ControllerLibrary>();
    if (library == nullptr) return;
    if (controller.empty())
        schema_detail::fail(ctx, pointer + "/controller", "expected the name of a controller");
    if (!library->contains(controller)) {
        std::string known = library->empty() ? " (there are no controller files)" : "";
        schema_detail::fail(ctx, pointer + "/controller",
                            "no controller named \"" + controller + "\" in the controller files" + known);
    }
    // The states' clips need a player that lists them, or they would only log in play.
    const std::shared_ptr<const AnimationGraph> graph = library->find(controller);
    // Errors about clips point at the field that picked the player: clip_player when it is set,
    // else controller.
    const std::string where = pointer + (clip_player ? "/clip_player" : "/controller");
    const ClipPlayer* player = nullptr;
    for (const AnimState& s : graph->states) {
        if (s.clip.empty()) continue;
        // Looked up at the first state that names a clip, so a controller whose states name none
        // needs no player at all.
        if (player == nullptr) player = find_clip_player();
        if (player == nullptr)
            schema_detail::fail(
                ctx, where,
                fmt::format("state \"{}\" of controller \"{}\" plays clip \"{}\", but {} has no "
                            "clip player",
                            s.name, controller, s.clip,
                            clip_player ? "\"" + clip_player->name() + "\""
                                        : std::string("the object or its descendants")));
        if (std::find(player->clips.begin(), player->clips.end(), s.clip) == player->clips.end())
            schema_detail::fail(
                ctx, where,
                fmt::format("state \"{}\" of controller \"{}\" plays clip \"{}\", which the clip "
                            "player of \"{}\" does not list in its clips",
                            s.name, controller, s.clip, player->object().name()));
    }
}

// With clip_player set, just that object is asked: if it has no ClipPlayer the answer is null, and
// its descendants are not searched. The search from the controller's own object is for a reference
// that is null or gone.
ClipPlayer* AnimationController::find_clip_player() const {
    if (SceneObject* o = clip_player.get()) return o->get<ClipPlayer>();
    return object().get_in_children<ClipPlayer>(true);
}

// Needs a bound graph and works on current_, so it has to come after enter().
void AnimationController::start_clip() {
    const AnimState& s = graph_->states[static_cast<std::size_t>(current_)];
    if (s.clip.empty()) return;
    ClipPlayer* player = find_clip_player();
    if (player == nullptr) {
        // Once: a state entered again and again would flood the log.
        const std::string key = "clip:" + s.clip;
        if (std::find(refused_.begin(), refused_.end(), key) != refused_.end()) return;
        refused_.push_back(key);
        note(fmt::format("state \"{}\": no clip player for clip \"{}\"; skipped", s.name, s.clip));
        return;
    }
    player->play(s.clip);
}

void AnimationController::note(const std::string& what) const {
    world().log().line(fmt::format("animation controller \"{}\": {}", object().path(), what));
}

// Const, because a query may be the first use; the const_cast is what lets it bind from there. A
// graph found by name is compared by that name in each call, so assigning `controller` is enough
// and takes effect at the next use.
void AnimationController::ensure_bound() const {
    if (!bound_ || (!graph_by_code_ && bound_name_ != controller))
        const_cast<AnimationController*>(this)->bind();
}

void AnimationController::bind() {
    // Set even if no graph turns up below: an unknown name is then logged once and not looked up
    // again in every call.
    bound_ = true;
    if (graph_by_code_ && bound_name_ != controller) graph_by_code_ = false;
    if (!graph_by_code_) {
        bound_name_ = controller;
        graph_ = nullptr;
        // What was refused under the old graph may be valid in the new one, so the log-once lists
        // start over with it.
        refused_.clear();
        silent_ops_.clear();
        if (!controller.empty()) {
            const ControllerLibrary* library = world().service<ControllerLibrary>();
            graph_ = library ? library->find(controller) : nullptr;
            if (!graph_) note(fmt::format("no controller named \"{}\"; it runs without states", controller));
        }
    }
    // Graphs handed over in code have not passed the file reader, so they are checked here too.
    // From here on a non-null graph_ means that its state and parameter indices are in range and
    // its lengths are above 0; the code below indexes and divides without asking again.
    if (graph_) {
        if (std::string problem = graph_->problem(); !problem.empty()) {
            note(fmt::format("controller \"{}\" cannot play: {}; it runs without states", graph_->name,
                             problem));
            graph_ = nullptr;
        }
    }
    // Raised on every bind, also one that ends without a graph, so a caller further up the stack
    // can tell that its references into the old graph are stale.
    ++generation_;
    params_.clear();
    if (graph_) {
        // Same order as the graph's list: AnimCondition::param is an index into both. Values
        // written before the bind are lost.
        for (const AnimParameter& p : graph_->parameters)
            params_.push_back({p.name, p.kind, p.flag_default, p.number_default});
        // Sets the state without starting its clip or events; those wait for the next evaluate().
        enter(graph_->default_state);
    }
}

// A null graph is allowed: `controller` keeps its text, yet bind() does not go to the library, and
// the component runs without states.
void AnimationController::use_graph(std::shared_ptr<const AnimationGraph> graph) {
    graph_ = std::move(graph);
    graph_by_code_ = true;
    if (graph_) controller = graph_->name;
    // Must equal `controller` before bind(), which otherwise takes the graph for one replaced by
    // name and drops it.
    bound_name_ = controller;
    // bind() clears these just for graphs it looks up by name, so it is done here for one set by
    // code.
    refused_.clear();
    silent_ops_.clear();
    bind();
}

// The pointer is borrowed from graph_; a later bind may release the graph, so don't keep it across
// frames.
const AnimationGraph* AnimationController::graph() const {
    ensure_bound();
    return graph_.get();
}

void AnimationController::on_enabled() {
    // Binding already here logs a wrong controller name when the object is enabled, without
    // waiting for a first write.
    ensure_bound();
    if (AnimationSystem* system = world().service<AnimationSystem>()) system->add(*this);
}

// ---- parameters ------------------------------------------------------------------------------

AnimationController::Param* AnimationController::find_param(std::string_view name) {
    // Does not bind, so writers call ensure_bound() before it. The pointer leads into params_ and
    // dies with the next push_back or bind().
    for (Param& p : params_)
        if (p.name == name) return &p;
    return nullptr;
}

const AnimationController::Param* AnimationController::find_param(std::string_view name) const {
    // Queries have no bind step of their own; this is where they get it.
    ensure_bound();
    for (const Param& p : params_)
        if (p.name == name) return &p;
    return nullptr;
}

bool AnimationController::has_parameter(std::string_view name) const {
    return find_param(name) != nullptr;
}

bool AnimationController::get_bool(std::string_view name) const {
    const Param* p = find_param(name);
    // A trigger answers too: true while it is set and not yet consumed. A float parameter reads as
    // false, whatever its number.
    return p != nullptr && p->kind != AnimParamKind::number && p->flag;
}

float AnimationController::get_float(std::string_view name) const {
    const Param* p = find_param(name);
    return p != nullptr && p->kind == AnimParamKind::number ? p->number : 0.0f;
}

// The key is the name alone, not the reason: a name refused for its kind stays quiet when it is
// later refused for a bad value.
void AnimationController::refuse(std::string_view name, const std::string& why) {
    // Once per name: a parameter written every frame would flood the log.
    if (std::find(refused_.begin(), refused_.end(), name) != refused_.end()) return;
    refused_.emplace_back(name);
    note(why);
}

void AnimationController::trace_write(std::string_view op, const std::string& name, const Json& value) const {
    // Written by behaviours every frame: build the fields only for a trace that wants them.
    Trace& trace = world().trace();
    if (!trace.wants("anim")) return;
    trace.merge("anim", object().id(), object().path(), name, op, value);
}

// `op` is more than a label: it picks the kind of a parameter created without a graph, it lets
// "trigger" through the no-change test, and it names the write in log and trace.
void AnimationController::write_flag(std::string_view op, std::string name, bool value) {
    ensure_bound();
    Param* p = find_param(name);
    bool added = false;
    if (p == nullptr && !graph_) {
        // "reset" on an unknown name also makes a trigger, unset. `added` gets that first write
        // traced, though the flag was false already.
        params_.push_back({name, op == "bool" ? AnimParamKind::flag : AnimParamKind::trigger, false, 0.0f});
        // Taken after the push_back, which may move the whole vector.
        p = &params_.back();
        added = true;
    }
    if (p == nullptr) {
        refuse(name,
               fmt::format("no parameter \"{}\" in controller \"{}\"; {} ignored", name, controller, op));
        return;
    }
    if (p->kind == AnimParamKind::number) {
        refuse(name, fmt::format("parameter \"{}\" is a float; {} ignored", name, op));
        return;
    }
    // A bool or a reset that leaves the flag as it was changes nothing the graph can see: not an
    // event. Setting a trigger is, also while it is set: each is a request a reader counts.
    if (p->flag == value && !added && op != "trigger") return;
    p->flag = value;
    trace_write(op, name, value);
}

void AnimationController::set_trigger(std::string name) {
    write_flag("trigger", std::move(name), true);
}

void AnimationController::reset_trigger(std::string name) {
    write_flag("reset", std::move(name), false);
}

void AnimationController::set_bool(std::string name, bool value) {
    write_flag("bool", std::move(name), value);
}

void AnimationController::set_float(std::string name, float value) {
    ensure_bound();
    Param* p = find_param(name);
    bool added = false;
    if (p == nullptr && !graph_) {
        params_.push_back({name, AnimParamKind::number, false, 0.0f});
        p = &params_.back();
        added = true;
    }
    if (p == nullptr) {
        refuse(name,
               fmt::format("no parameter \"{}\" in controller \"{}\"; float ignored", name, controller));
        return;
    }
    if (p->kind != AnimParamKind::number) {
        refuse(name,
               fmt::format("parameter \"{}\" is a {}; float ignored", name, anim_param_kind_name(p->kind)));
        return;
    }
    // NaN compares false with every number, so a parameter holding it would satisfy neither an
    // "above" nor a "below" condition.
    if (!std::isfinite(value)) {
        refuse(name, fmt::format("parameter \"{}\": {} is not a finite number; ignored", name, value));
        return;
    }
    // The same bits again change nothing.
    if (same_bits(p->number, value) && !added) return;
    p->number = value;
    trace_write("float", name, value);
}

// ---- states ----------------------------------------------------------------------------------

std::string_view AnimationController::state() const {
    // The view points into the graph's own state name, so it lasts as long as that graph.
    ensure_bound();
    return graph_ ? std::string_view(graph_->states[static_cast<std::size_t>(current_)].name)
                  : std::string_view();
}

double AnimationController::normalized_time() const {
    ensure_bound();
    if (!graph_) return 0.0;
    // time_ is not wrapped: 5 seconds into a looping state of length 2 gives 2.5, halfway through
    // the third pass.
    return time_ / graph_->states[static_cast<std::size_t>(current_)].length;
}

// Bookkeeping alone. evaluate() starts the clip and the events at 0, either in the same frame or,
// with entry_pending_ left true, in its next call.
void AnimationController::enter(int state) {
    current_ = state;
    time_ = 0.0;
    entry_pending_ = true;
}

bool AnimationController::transition_holds(const AnimTransition& t) const {
    const AnimState& s = graph_->states[static_cast<std::size_t>(current_)];
    // Summed frame times fall short by rounding: ten steps of 0.1 give slightly less than 1, hence
    // the epsilon. As time_ keeps growing, this stays true in every frame after the first pass of
    // a looping state, not just at its ends.
    if (t.exit_time && time_ < s.length - Clock::kEpsilon) return false;
    // All conditions must hold; an empty list leaves the decision to exit_time.
    for (const AnimCondition& c : t.conditions) {
        const Param& p = params_[static_cast<std::size_t>(c.param)];
        switch (c.test) {
            case AnimTest::trigger_set:
                if (!p.flag) return false;
                break;
            case AnimTest::flag_is:
                if (p.flag != c.flag) return false;
                break;
            case AnimTest::above:
                // Strict on both sides: a number equal to the limit is neither above nor below it.
                if (!(p.number > c.number)) return false;
                break;
            case AnimTest::below:
                if (!(p.number < c.number)) return false;
                break;
        }
    }
    return true;
}

bool AnimationController::fire_events(double from, double to, bool from_start) {
    const AnimState& s = graph_->states[static_cast<std::size_t>(current_)];
    if (s.events.empty()) return false;
    const ComponentRegistry* registry = nullptr;
    if (const ControllerLibrary* library = world().service<ControllerLibrary>())
        registry = library->registry();
    // A separate object that can still be asked after an operation destroyed this component, when
    // members no longer can.
    const auto life = lifetime();
    const std::uint64_t mine = generation_;
    const int state = current_;
    for (const AnimEvent& e : s.events) {
        // The event's time in the pass that `from` lies in or the next one; at most once a frame.
        const double at = e.at * s.length;
        double t = at;
        if (!from_start) {
            if (s.loop) {
                // Finds the first occurrence after `from`. With length 2 and at 0.5, from 4.4
                // gives floor(3.9 / 2) + 1 = 2 passes, so t = 4.5, which a frame ending at 4.6
                // reaches. An event at 0 that was called on entry comes next at 2, not again at
                // once.
                const double passes = std::floor((from + Clock::kEpsilon - at) / s.length) + 1.0;
                t = at + std::max(0.0, passes) * s.length;
            }
            // The epsilon is added at both ends, so an event on a frame boundary belongs to the
            // frame that ends there and is skipped by the next. Without looping, t stays put and
            // the event is called once per entry.
            if (t <= from + Clock::kEpsilon) continue;
        }
        if (t > to + Clock::kEpsilon) continue;
        if (registry == nullptr) {
            note(fmt::format("event \"{}\" of state \"{}\" not called: no component registry", e.op, s.name));
            continue;
        }
        // Every component of the object that has the operation hears the event.
        std::vector<Ref<Component>> receivers;
        // Collected before any call, because an operation may add or remove components of this
        // very object. One that is gone by its turn is passed over through its Ref.
        for (const auto& c : object().components()) {
            if (!c->alive()) continue;
            const ComponentType* type = registry->find(c->type_name());
            if (type != nullptr && type->op(e.op) != nullptr) receivers.emplace_back(c.get());
        }
        if (receivers.empty() &&
            std::find(silent_ops_.begin(), silent_ops_.end(), e.op) == silent_ops_.end()) {
            silent_ops_.push_back(e.op);
            note(fmt::format("event \"{}\" of state \"{}\": nothing on the object has that operation", e.op,
                             s.name));
        }
        for (const Ref<Component>& r : receivers) {
            Component* c = r.get();
            if (c == nullptr) continue;
            const OpInfo* op = registry->find(c->type_name())->op(e.op);
            // Just std::invalid_argument is logged and skipped, so the other receivers still hear
            // the event; other exceptions leave evaluate().
            try {
                op->invoke(*c, call_arguments(e.arg));
            } catch (const std::invalid_argument& ex) {
                note(fmt::format("event \"{}\" of state \"{}\" on {}: {}", e.op, s.name, c->type_name(),
                                 ex.what()));
            }
            // life->alive has to be tested first: the other operands read members. Parameter
            // writes by the operation don't stop the loop, and the transitions of this same frame
            // see them.
            if (!life->alive || generation_ != mine || current_ != state || !is_active_and_enabled())
                return true;
        }
    }
    return false;
}

void AnimationController::evaluate(double dt) {
    ensure_bound();
    // Cleared before the early return, so a frame without a graph or without motion does not
    // repeat the last movement.
    delta_position_ = glm::vec3(0.0f);
    if (!graph_) return;
    const auto life = lifetime();
    const std::uint64_t mine = generation_;
    {
        const AnimState& s = graph_->states[static_cast<std::size_t>(current_)];
        if (entry_pending_) {
            // The frame a state begins in shows its start; it plays from the next one on.
            entry_pending_ = false;
            start_clip();
            if (!life->alive || generation_ != mine) return;
            if (fire_events(0.0, 0.0, true)) return;
        } else {
            const double from = time_;
            time_ += dt;
            // motion is a velocity: 2 units a second over a dt of 0.5 moves the body by 1. If a
            // transition is taken below, this frame still reports the movement of the state being
            // left.
            if (s.motion != glm::vec3(0.0f))
                delta_position_ = object().place().transform_direction(s.motion) * static_cast<float>(dt);
            if (fire_events(from, time_, false)) return;
        }
    }
    if (!life->alive || generation_ != mine) return;

    // A final state keeps its triggers pending: nothing leaves it.
    if (graph_->states[static_cast<std::size_t>(current_)].final) return;
    // One transition a frame: those from any state first, then the playing state's own.
    const AnimTransition* taken = nullptr;
    // List order is priority: the first that holds wins, and triggers tested by the others stay
    // set for later frames.
    for (const AnimTransition& t : graph_->transitions) {
        if (t.from != AnimTransition::kAny) continue;
        // Into the state already playing only through a trigger, which the transition consumes,
        // so that it cannot restart the state in every frame.
        if (t.to == current_ &&
            std::none_of(t.conditions.begin(), t.conditions.end(),
                         [](const AnimCondition& c) { return c.test == AnimTest::trigger_set; }))
            continue;
        if (transition_holds(t)) {
            taken = &t;
            break;
        }
    }
    if (taken == nullptr)
        for (const AnimTransition& t : graph_->transitions)
            if (t.from == current_ && transition_holds(t)) {
                taken = &t;
                break;
            }
    if (taken == nullptr) return;
    for (const AnimCondition& c : taken->conditions)
        if (c.test == AnimTest::trigger_set) params_[static_cast<std::size_t>(c.param)].flag = false;
    // The new state starts at 0: time played beyond the old state's end is dropped, not carried
    // over.
    enter(taken->to);
    // Its start is shown in this frame, so the next evaluate() must not start the clip and call
    // the events at 0 a second time.
    entry_pending_ = false;
    start_clip();
    if (!life->alive || generation_ != mine) return;
    fire_events(0.0, 0.0, true);
}

}  // namespace vezu
