#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vezu {

using Json = nlohmann::json;
class Component;
class ComponentRegistry;
class SceneObject;
struct OpInfo;

// Operations that content names by text and that are called on whatever component of an object
// has them: animation events and timeline signals.

// What is wrong with calling `op` with `arg` (null: no argument), or "" when nothing is. With a
// `component` type named, that type must have the operation; without, some registered type must.
std::string check_operation_call(const ComponentRegistry& registry, std::string_view component,
                                 std::string_view op, const Json& arg);

struct FoundOperation {
    Component* component = nullptr;
    const OpInfo* op = nullptr;
    explicit operator bool() const { return component != nullptr; }
};

// The first live component of `object`, in component order (only of type `component` when named),
// whose type has the operation `op`.
FoundOperation find_operation(const SceneObject& object, const ComponentRegistry& registry,
                              std::string_view component, std::string_view op);

// The argument list of a call: [] for null, else [arg].
Json call_arguments(const Json& arg);

}  // namespace vezu
