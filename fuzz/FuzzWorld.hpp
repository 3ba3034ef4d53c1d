#pragma once

// What the fuzz targets share: a world that logs nothing to the terminal (a target runs millions
// of inputs), and the game's classes registered once, for readers that check names against them.

#include "game/GameRegistry.hpp"
#include "platform/content/Content.hpp"
#include "platform/scene/World.hpp"

namespace fuzzing {

inline vezu::WorldConfig quiet_world() {
    vezu::WorldConfig c;
    c.echo_log = false;
    return c;
}

struct GameClasses {
    vezu::World world{quiet_world()};
    vezu::ComponentRegistry registry;

    GameClasses() { vezu::register_game(world, registry); }
};

}  // namespace fuzzing
