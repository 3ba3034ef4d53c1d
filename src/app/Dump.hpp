#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vezu {
class ComponentRegistry;
class World;
}  // namespace vezu

namespace vezu::app {

using DumpJson = nlohmann::ordered_json;

// The world as the runner's --dump shows it: the frame and game time, the scene, the store's keys,
// and every object depth first from the roots in order, with its components' fields as their
// descriptions give them. Numbers read as they were written: a float field that holds 0.3 shows
// 0.3, not the nearest double.
DumpJson dump_world(World& world, const ComponentRegistry& registry);

// The same as indented JSON text ending in a newline.
std::string dump_text(World& world, const ComponentRegistry& registry);

}  // namespace vezu::app
