#include "app/GameRegistry.hpp"

#include "platform/World.hpp"

namespace vezu::app {

void register_game(World& world) {
    // Until the title scene comes from content, the run starts in an empty scene 0.
    world.scenes().add(0, "title", [](World&) {});
}

}  // namespace vezu::app
