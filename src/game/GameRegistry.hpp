#pragma once

namespace vezu {

class ComponentRegistry;
class World;

// Registers every class content may name, the engine's components first and then the game's, and
// creates the facilities a game world needs.
void register_game(World& world, ComponentRegistry& registry);

// A content root without a scene 0 or a scene "title" (the small test content) gets an empty scene
// 0 "title", so that a plain run has somewhere to start.
void add_placeholder_scenes(World& world);

}  // namespace vezu
