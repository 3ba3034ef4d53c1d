/*
 * Acts at once on F1 and F2, while F5, F9 and F12 only set a flag that the matching take method
 * reads and clears. Two presses before the flag is taken count as one request.
 */
#include "platform/tools/DevKeys.hpp"

#include "platform/scene/World.hpp"
#include "platform/tools/Inspector.hpp"

namespace vezu {

bool DevKeys::handle(const SDL_Event& e, World& world) {
    // A held key sends further key-down events marked as repeats: without this test F1 and F2
    // would flip back and forth while held.
    if (e.type != SDL_KEYDOWN || e.key.repeat != 0) return false;
    switch (e.key.keysym.sym) {
        case SDLK_F1:
            toggle_overlay();
            return true;
        case SDLK_F2:
            toggle_inspector(world);
            return true;
        case SDLK_F5:
            reload_asked_ = true;
            return true;
        case SDLK_F9:
            save_asked_ = true;
            return true;
        case SDLK_F12:
            shot_asked_ = true;
            return true;
        default:
            return false;
    }
}

void DevKeys::toggle_overlay() {
    picture_.overlay = !picture_.overlay;
    // The panel's checkbox draws from this copy, so it agrees with the key the next time it is
    // drawn.
    controls_.overlay_shown = picture_.overlay;
    say_(std::string("enemy overlay ") + (picture_.overlay ? "shown" : "hidden") +
         (setup_.overlay_gathered ? "" : " (nothing is gathered for it: start with --overlay)"));
}

void DevKeys::toggle_inspector(World& world) {
    if (!setup_.inspector_opens) {
        say_("the inspector cannot open: Dear ImGui did not start");
        return;
    }
    inspector_.set_shown(!inspector_.shown());
    // Every kind is captured only while someone looks at it (the bot takes its own kinds anyway);
    // the file it writes is the same.
    world.trace().capture(inspector_.shown());
    if (!setup_.bot_plays) world.trace().clear_captured();
}

}  // namespace vezu
