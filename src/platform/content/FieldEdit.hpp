#pragma once

#include <functional>
#include <string>

#include "platform/content/Schema.hpp"

namespace vezu {

class World;

// A value written to a live component's field, as a content file would write it. The runner's
// `set` and the inspector both go through here, so a value one refuses the other refuses with
// the same words.

// Whether `value` suits the field (kind, designer range, enum name); throws ContentError
// "file: pointer: what was expected" when it does not.
void check_field_value(const FieldInfo& field, const Json& value, const std::string& file,
                       const std::string& pointer);

// Whether a JSON number is a whole number that fits a 32-bit int.
bool fits_int(const Json& j);

using LiveTemplateFinder = std::function<TemplateRef(const std::string& name)>;

// Checks the value, then sets it through the field's description; paths resolve in the live world.
// A failed edit leaves the field as it was and throws ContentError.
void set_field_live(World& world, const ComponentRegistry& registry, Component& target,
                    const FieldInfo& field, const Json& value, const std::string& file,
                    const std::string& pointer, const LiveTemplateFinder& templates = {});

// One field edit by a person, through the same description the runner's `set` writes with:
// empty when it took, else the refusal ("inspector: /value: 2 is outside 0..1"). `field` is the
// field's described name.
std::string edit_field(World& world, const ComponentRegistry& registry, Component& target,
                       const std::string& field, const Json& value);

}  // namespace vezu
