#pragma once

#include <functional>
#include <string>

#include <SDL.h>

#include "platform/tools/PictureSwitches.hpp"

namespace vezu {

class Inspector;
class World;
struct InspectorControls;

// The developer's keys in the window: F1 shows the enemy overlay, F2 the inspector; F5 (reload
// the content), F9 (save the session) and F12 (a screenshot) are asked for here and done by the
// frame loop where it can: F5 before the frames, F9 after them, F12 once the picture is drawn.
class DevKeys {
public:
    using Say = std::function<void(const std::string&)>;

    struct Setup {
        bool inspector_opens = true;    // Dear ImGui started
        bool overlay_gathered = false;  // --overlay: the overlay has shapes to show
        bool bot_plays = false;         // the bot takes its own trace kinds anyway
    };

    DevKeys(PictureSwitches& picture, Inspector& inspector, InspectorControls& controls, Setup setup, Say say)
        : picture_(picture),
          inspector_(inspector),
          controls_(controls),
          setup_(setup),
          say_(std::move(say)) {}

    // True when the event was the press of one of these keys: nothing else sees it.
    bool handle(const SDL_Event& event, World& world);

    bool take_reload() { return take(reload_asked_); }
    bool take_save() { return take(save_asked_); }
    bool take_shot() { return take(shot_asked_); }

private:
    static bool take(bool& asked) {
        const bool was = asked;
        asked = false;
        return was;
    }
    void toggle_overlay();
    void toggle_inspector(World& world);

    PictureSwitches& picture_;
    Inspector& inspector_;
    InspectorControls& controls_;
    Setup setup_;
    Say say_;
    bool reload_asked_ = false;
    bool save_asked_ = false;
    bool shot_asked_ = false;
};

}  // namespace vezu
