#pragma once

// What the content .cpp files share: pointers of list items, and layers by name or number.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/content/JsonFwd.hpp"

namespace vezu::content_parts {

constexpr std::size_t kMaxLayers = 32;

std::string index_pointer(const std::string& base, std::size_t k);

// A layer by name or number, checked against the table; throws a ContentError at `ptr` of `file`.
int layer_of(const Json& j, const std::vector<std::string>& names, const std::string& file,
             const std::string& ptr);

}  // namespace vezu::content_parts
