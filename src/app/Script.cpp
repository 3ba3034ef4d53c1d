/*
 * Reads a script of timed steps and plays it against a running world. parse_script checks the
 * outer shape, has the steps read one by one and sorts them by time; ScriptPlayer then keeps a
 * cursor into that sorted list and, on each on_input call, runs the steps that have come due.
 * Mistakes in the file throw while it is loaded, whereas a step that fails during play is logged
 * as a warning and the rest of the script goes on.
 */
#include "app/Script.hpp"

#include <algorithm>

#include "app/InputBridge.hpp"
#include "app/PlayerShell.hpp"
#include "platform/content/ContentJson.hpp"
#include "platform/content/FieldEdit.hpp"

namespace vezu::app {

namespace {

using schema_detail::describe_json;

// Being marked as not returning, it lets the checks below run on without an else: past a check,
// the shape it tests for is certain. An empty pointer means the document as a whole.
[[noreturn]] void bad(const std::string& file, const std::string& pointer, const std::string& what) {
    throw ContentError(file, pointer, what);
}

}  // namespace

Script parse_script(const Json& json, const std::string& file, const ComponentRegistry& registry) {
    if (!json.is_object()) bad(file, "", "expected a script {\"steps\": [...]}, got " + describe_json(json));
    // Runs before the test for a missing "steps", so a misspelt {"step": []} is reported at the
    // wrong key itself.
    for (auto it = json.begin(); it != json.end(); ++it)
        if (it.key() != "steps")
            bad(file, "/" + pointer_key(it.key()), "unknown key (a script has only \"steps\")");
    if (!json.contains("steps")) bad(file, "", "missing \"steps\"");
    const Json& steps = json["steps"];
    if (!steps.is_array()) bad(file, "/steps", "expected a list of steps, got " + describe_json(steps));
    if (steps.size() > kMaxScriptSteps)
        bad(file, "/steps",
            "a script has at most " + std::to_string(kMaxScriptSteps) + " steps, this one " +
                std::to_string(steps.size()));

    Script script;
    script.file = file;
    // The pointer uses the position in the file, taken before sorting, so messages lead to the
    // step as it was written.
    for (std::size_t k = 0; k < steps.size(); ++k)
        script.steps.push_back(read_script_step(steps[k], file, "/steps/" + std::to_string(k), registry));
    // on_input stops at the first step not yet due, so the list must be in time order. The stable
    // sort keeps steps of equal time as written: times 2, 1, 2 become 1, then the first 2, then
    // the second.
    std::stable_sort(script.steps.begin(), script.steps.end(),
                     [](const ScriptStep& a, const ScriptStep& b) { return a.at < b.at; });
    return script;
}

Script load_script(const std::string& file, const ComponentRegistry& registry) {
    // Read as content is: a key named twice or a nesting too deep is an error, not a surprise.
    return parse_script(parse_content_json(file, read_content_file(file, file)), file, registry);
}

// ---- playing ---------------------------------------------------------------------------------

void ScriptPlayer::set_script(Script script) {
    // The cursor starts over but the clock does not: steps whose time has already passed all run
    // at the next on_input.
    script_ = std::move(script);
    next_ = 0;
}

void ScriptPlayer::on_input() {
    const double now = world_.clock().time();
    // With steps at 0.5, 1.0 and 1.5 and the clock at 1.0, the first two run and the third waits;
    // the small tolerance absorbs rounding in the summed time. The cursor moves on before the step
    // runs, so a failing step is not tried again.
    while (next_ < script_.steps.size() && script_.steps[next_].at <= now + Clock::kEpsilon)
        run(script_.steps[next_++]);
}

void ScriptPlayer::fail(const ScriptStep& step, const std::string& what) {
    world_.log().warning("script: " + script_.file + ": " + step.where + ": " + what);
}

void ScriptPlayer::run(const ScriptStep& step) {
    // Nothing thrown by a step leaves this function, so one bad step cannot end the run or hold
    // back those after it.
    try {
        switch (step.action) {
            case ScriptStep::Action::call:
                call(step);
                break;
            case ScriptStep::Action::set:
                set(step);
                break;
            case ScriptStep::Action::click: {
                if (step.target.starts_with("Shell/")) {
                    // Without a shell the reason is already filled in, so the loop body, which
                    // uses the pointer, is not entered. Repeated clicks stop at the first that
                    // fails.
                    std::string why = shell_ ? "" : "this run has no player's pages";
                    for (int k = 0; k < step.count && why.empty(); ++k)
                        why = shell_->click(step.target);
                    if (!why.empty()) fail(step, "click on " + why);
                    break;
                }
                SceneObject* element = world_.find(step.target);
                if (element == nullptr) {
                    fail(step, "no element at \"" + step.target + "\"");
                    break;
                }
                if (std::string why = click_element(world_, *element, step.count); !why.empty())
                    fail(step, "click on \"" + step.target + "\": " + why);
                break;
            }
            case ScriptStep::Action::axis:
                if (std::string why = set_axis(world_, step.target, step.value); !why.empty())
                    fail(step, "axis \"" + step.target + "\": " + why);
                break;
            case ScriptStep::Action::key:
                // Escape goes to the shell and not to set_key. Only the press acts; a release, or
                // a run without a shell, does nothing and gives no warning.
                if (step.target == "escape") {
                    if (step.down && shell_ != nullptr) shell_->scripted_back();
                    break;
                }
                if (std::string why = set_key(world_, step.target, step.down); !why.empty())
                    fail(step, "key \"" + step.target + "\": " + why);
                break;
        }
    } catch (const ContentError& e) {
        // Already names the script and the pointer.
        world_.log().warning(std::string("script: ") + e.what());
    } catch (const std::exception& e) {
        fail(step, std::string(action_name(step.action)) + " \"" + step.target + "\" failed: " + e.what());
    } catch (...) {
        fail(step, std::string(action_name(step.action)) + " \"" + step.target + "\" failed");
    }
}

Component* ScriptPlayer::find_target(const ScriptStep& step) {
    std::string why;
    Component* target = find_step_target(world_, registry_, step.path, step.type_name, why);
    // The warning is given here, so callers just return on null.
    if (target == nullptr) fail(step, why);
    return target;
}

void ScriptPlayer::call(const ScriptStep& step) {
    const ComponentType* type = registry_.find(step.type_name);
    const OpInfo* op = type ? type->op(step.member) : nullptr;
    // An unknown type, an unknown operation and one without a function to call end in the same
    // message, before a target is looked for.
    if (op == nullptr || !op->invoke) {
        fail(step, "no operation " + step.type_name + "." + step.member);
        return;
    }
    Component* target = find_target(step);
    if (target == nullptr) return;
    op->invoke(*target, step.args);
}

void ScriptPlayer::set(const ScriptStep& step) {
    const ComponentType* type = registry_.find(step.type_name);
    const FieldInfo* field = type ? type->field(step.member) : nullptr;
    if (field == nullptr || !field->set) {
        fail(step, "no field " + step.type_name + "." + step.member);
        return;
    }
    Component* target = find_target(step);
    if (target == nullptr) return;
    // The file and the pointer to the value go along so that a refused value can be reported at
    // its place, such as /steps/3/value.
    set_field_live(world_, registry_, *target, *field, step.args, script_.file, step.where + "/value",
                   find_template_);
}

}  // namespace vezu::app
