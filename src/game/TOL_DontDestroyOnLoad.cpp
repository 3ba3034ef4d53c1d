/*
 * Asks the world, on creation, to keep this object across loads.
 */
#include "game/TOL_DontDestroyOnLoad.hpp"

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void TOL_DontDestroyOnLoad::on_created() {
    world().keep_on_load(object());
}

}  // namespace vezu
