/*
 * Binds a button to an operation named by text and runs it on a click. `after_load` checks the
 * binding while the scene loads and keeps the target's path; `deliver_click` then runs the
 * operation, the code callback and the object's click handlers, in that order.
 * `call_bound_operation` looks the names up again on each click, and writes a binding it cannot
 * resolve to the log through `note`.
 */
#include "platform/ui/Button.hpp"

#include <fmt/format.h>

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/ClickHandler.hpp"
#include "platform/ui/PanelGroup.hpp"

namespace vezu {

namespace {

// Operation parameters are named by kind; integers and enumerations (by number) are what a
// button's integer can pass. Every other kind the schema knows has one of these names.
bool takes_integer(const std::string& kind) {
    // Works by exclusion, so a kind name not listed here counts as an integer or enumeration; a
    // new kind that is neither must be added.
    return kind != "flag" && kind != "number" && kind != "text";
}

// For the error text: two parameters give "(number, text)", none gives "()".
std::string param_list(const OpInfo& info) {
    std::string out;
    for (const auto& p : info.params)
        out += (out.empty() ? "" : ", ") + p;
    return "(" + out + ")";
}

// Returns the first live component whose type name matches exactly, or null; the object keeps
// ownership.
Component* component_named(const SceneObject& o, std::string_view type) {
    for (const auto& c : o.components())
        if (c->alive() && c->type_name() == type) return c.get();
    return nullptr;
}

}  // namespace

void Button::describe(Schema<Button>& s) {
    s.field("interactable", &Button::interactable)
        .field("target", &Button::target)
        .field("component", &Button::component)
        .field("op", &Button::op)
        .field("arg", &Button::arg)
        .field("normal_tint", &Button::normal_tint)
        .field("pressed_tint", &Button::pressed_tint)
        .field("disabled_tint", &Button::disabled_tint)
        .field("disabled_opacity", &Button::disabled_opacity)
        .range(0, 1)
        .op("set_interactable", &Button::set_interactable);
}

void Button::after_load(LoadContext& ctx, const std::string& pointer) {
    using schema_detail::fail;
    // A button with no binding at all is valid, since its callback and click handlers work without
    // one; only a target left without an operation is refused.
    if (component.empty() && op.empty()) {
        if (target)
            fail(ctx, pointer + "/op",
                 "a button with a target names the operation to call (component and op)");
        return;
    }
    if (component.empty())
        fail(ctx, pointer + "/component",
             "a button bound to \"" + op + "\" names the component type that has it");
    if (op.empty())
        fail(ctx, pointer + "/op", "a button bound to " + component + " names the operation to call");
    // With no registry the type and operation go unchecked here, but the target is still checked
    // below.
    if (const ComponentRegistry* registry = ctx.registry()) {
        const ComponentType* type = registry->find(component);
        if (type == nullptr)
            fail(ctx, pointer + "/component", "no component type named \"" + component + "\"");
        // `type` is dereferenced straight after its null check, so this relies on `fail` not
        // returning. The same holds for `info` and `t` below.
        const OpInfo* info = type->op(op);
        if (info == nullptr) {
            std::string known;
            for (const auto& o : type->ops)
                known += (known.empty() ? "" : ", ") + o.name;
            fail(ctx, pointer + "/op",
                 component + " has no operation \"" + op + "\"" +
                     (known.empty() ? "" : " (operations: " + known + ")"));
        }
        // No parameters or one enumeration passes; one "text" parameter, or two of any kind, is
        // refused.
        if (info->params.size() > 1 || (info->params.size() == 1 && !takes_integer(info->params[0])))
            fail(ctx, pointer + "/op",
                 component + "." + op + " takes " + param_list(*info) +
                     "; a button passes no argument or one integer");
    }
    SceneObject* t = target.get();
    if (t == nullptr)
        fail(ctx, pointer + "/target",
             "a button bound to " + component + "." + op + " needs a target object");
    if (component_named(*t, component) == nullptr)
        fail(ctx, pointer + "/target", "the object \"" + t->path() + "\" has no " + component);
    // Reached only by a bound button that passed the checks. For an unbound one the path stays
    // empty, which turns off the lookup by path at click time.
    target_path_ = t->path();
}

// The event is emitted even when the value does not change.
void Button::set_interactable(bool on) {
    interactable = on;
    Trace& trace = world().trace();
    if (trace.wants("button"))
        trace.emit("button", {{"obj", object().path()}, {"id", object().id()}, {"on", on}});
}

bool Button::takes_clicks() const {
    return interactable && is_active_and_enabled() && PanelGroup::effective_interactable(object());
}

void Button::deliver_click(int count) {
    // Any of these may switch off or destroy the button; each step checks it is still there.
    Ref<Button> self(this);
    // The operation gets `arg`, not the click count; the count goes only to the callback and the
    // handlers.
    if (!op.empty()) call_bound_operation();
    if (!self) return;
    if (on_click_) {
        // Runs a copy, because the callback may replace `on_click_` or destroy the button, and
        // either would destroy the function while it is running.
        auto fn = on_click_;
        fn(count);
    }
    // By index: a handler may add components.
    for (std::size_t i = 0; self && i < object().components().size(); ++i) {
        // Fetched again on each pass, after `self` is tested, since the handler before may have
        // changed the list or removed the button.
        Component* c = object().components()[i].get();
        if (auto* h = dynamic_cast<ClickHandler*>(c); h && c->is_active_and_enabled()) h->on_click(count);
    }
}

// Repeats at click time what `after_load` checked, because the fields are public and the target
// may have gone since. Each failed lookup logs its reason and returns, so the rest of the click
// still runs.
void Button::call_bound_operation() {
    const std::string what = component + "." + op;
    SceneObject* t = target.get();
    if (t == nullptr && !target_path_.empty()) {
        t = world().find(target_path_);
        // `target` is rebound only to an object that has the component, and later clicks then skip
        // the search. Otherwise `t` stays set, so the log names the missing component rather than
        // a destroyed target.
        if (t != nullptr && component_named(*t, component) != nullptr) target.reset(t);
    }
    if (t == nullptr) return note("the target is unset or destroyed; " + what + " not called");
    const CanvasSystem* canvas = world().service<CanvasSystem>();
    const ComponentRegistry* registry = canvas ? canvas->registry() : nullptr;
    if (registry == nullptr) return note("no component registry to find " + what + "; not called");
    const ComponentType* type = registry->find(component);
    const OpInfo* info = type ? type->op(op) : nullptr;
    if (info == nullptr) return note("unknown operation " + what + "; not called");
    Component* c = component_named(*t, component);
    if (c == nullptr)
        return note("the object \"" + t->path() + "\" has no " + component + "; " + what + " not called");
    try {
        // Arguments travel as a JSON array: with `arg` 3, an operation with a parameter receives
        // [3], and one without receives [].
        info->invoke(*c, info->params.empty() ? Json::array() : Json::array({arg}));
    } catch (const std::exception& e) {
        // A standard exception from the operation ends here as a log line, so it does not stop the
        // callback and handlers that follow.
        note(what + " failed: " + e.what());
    }
}

void Button::note(const std::string& what) const {
    world().log().line(fmt::format("Button \"{}\": {}", object().path(), what));
}

}  // namespace vezu
