#pragma once

namespace vezu {
class ComponentRegistry;
class World;
}  // namespace vezu

namespace vezu::app {

// Registers every class content may name, the engine's components first and then the game's, and
// creates the facilities a game world needs.
void register_game(World& world, ComponentRegistry& registry);

// Scenes the game needs that the content does not give yet: until the title scene comes from
// content, scene 0 "title" is empty, so that a plain run has somewhere to start.
void add_placeholder_scenes(World& world);

}  // namespace vezu::app
