#pragma once

// The JSON value type by name only, for headers that pass one by reference.

#include <nlohmann/json_fwd.hpp>

namespace vezu {

using Json = nlohmann::json;

}  // namespace vezu
