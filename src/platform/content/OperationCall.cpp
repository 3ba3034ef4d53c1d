/*
 * Checks and resolves calls to component operations that are given as text with at most one JSON
 * argument. check_operation_call judges a call from the registry alone, needing no object, and
 * answers with a message, empty when the call is fine. find_operation then picks the component to
 * call on a given object, and call_arguments wraps the argument for it. The lookup does not check
 * the argument again, so a call should pass the check first.
 */
#include "platform/content/OperationCall.hpp"

#include <vector>

#include "platform/content/ContentJson.hpp"
#include "platform/content/FieldEdit.hpp"
#include "platform/content/Schema.hpp"

namespace vezu {

namespace {

// Whether a JSON argument can reach a parameter of this kind (the kinds of OpInfo::params).
bool takes_integer(const std::string& kind) {
    // True for "integer" and for enumerations, so check_arguments can tell an integer that is too
    // large from a value of the wrong type.
    return kind != "number" && kind != "flag" && kind != "text";
}

// An integer must fit its 32 bits: 4294967298 would arrive as 2.
bool fits(const std::string& kind, const Json& arg) {
    if (kind == "integer") return fits_int(arg);
    if (kind == "number") return arg.is_number();
    if (kind == "flag") return arg.is_boolean();
    if (kind == "text") return arg.is_string();
    // An enumeration: by number or by name; the name itself is checked when the call is made.
    return fits_int(arg) || arg.is_string();
}

std::string check_arguments(const OpInfo& op, std::string_view type, const Json& arg) {
    // Null stands for no argument, so it cannot be passed as a value.
    const std::size_t given = arg.is_null() ? 0 : 1;
    const std::string what = std::string(type) + "." + op.name;
    if (op.params.size() != given) {
        if (op.params.empty()) return what + " takes no argument, got " + schema_detail::describe_json(arg);
        if (op.params.size() > 1)
            return what + " takes " + std::to_string(op.params.size()) +
                   " arguments; a call gives at most one";
        return what + " takes one argument (" + op.params[0] + "); give it as \"arg\"";
    }
    // For "integer", 4294967298 is reported as not fitting 32 bits, while a text is described as
    // the wrong type.
    if (given == 1 && !fits(op.params[0], arg))
        return what + " expects " + op.params[0] + ", got " +
               (arg.is_number_integer() && takes_integer(op.params[0])
                    ? arg.dump() + ", which does not fit a 32-bit integer"
                    : schema_detail::describe_json(arg));
    return {};
}

}  // namespace

std::string check_operation_call(const ComponentRegistry& registry, std::string_view component,
                                 std::string_view op, const Json& arg) {
    if (!component.empty()) {
        const ComponentType* type = registry.find(component);
        if (type == nullptr)
            return "no component type \"" + std::string(component) + "\"" +
                   did_you_mean(component, registry.names());
        const OpInfo* info = type->op(op);
        if (info == nullptr) {
            std::vector<std::string> ops;
            for (const auto& o : type->ops)
                ops.push_back(o.name);
            return std::string(component) + " has no operation \"" + std::string(op) + "\"" +
                   did_you_mean(op, ops);
        }
        return check_arguments(*info, component, arg);
    }
    // Any type will do at run time, so the call is fine when one type takes it.
    std::vector<std::string> all_ops;
    // When no type accepts the call, the first mismatch in registry order is reported, as it says
    // more than a missing operation would.
    std::string first_problem;
    for (const std::string& name : registry.names()) {
        const ComponentType* type = registry.find(name);
        if (type == nullptr) continue;
        for (const auto& o : type->ops)
            all_ops.push_back(o.name);
        if (const OpInfo* info = type->op(op)) {
            std::string problem = check_arguments(*info, name, arg);
            if (problem.empty()) return {};
            if (first_problem.empty()) first_problem = std::move(problem);
        }
    }
    if (!first_problem.empty()) return first_problem;
    return "no component type has an operation \"" + std::string(op) + "\"" + did_you_mean(op, all_ops);
}

FoundOperation find_operation(const SceneObject& object, const ComponentRegistry& registry,
                              std::string_view component, std::string_view op) {
    // A component whose type lacks the operation is passed over, so a later one may still answer.
    // An empty result tests false.
    for (const auto& c : object.components()) {
        if (!c->alive()) continue;
        if (!component.empty() && c->type_name() != component) continue;
        const ComponentType* type = registry.find(c->type_name());
        if (type == nullptr) continue;
        if (const OpInfo* info = type->op(op)) return {c.get(), info};
    }
    return {};
}

// An argument that is itself a list stays one argument: [1, 2] becomes [[1, 2]].
Json call_arguments(const Json& arg) {
    return arg.is_null() ? Json::array() : Json::array({arg});
}

}  // namespace vezu
