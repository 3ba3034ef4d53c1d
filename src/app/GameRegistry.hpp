#pragma once

namespace vezu {
class World;
}

namespace vezu::app {

// Registers the game's scenes with the world.
void register_game(World& world);

}  // namespace vezu::app
