#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/tools/PictureSwitches.hpp"

namespace vezu {

class ComponentRegistry;
class ContentReload;
class DevKeys;
class DevPanel;
class PlayerPause;
class Screenshots;
class SessionRecording;
class Window;
class WindowInput;
class World;

// Everything the window offers beside the game, each with its own state: the player's pause,
// the developer's keys and panel, the content's reload, the screenshots and the session's
// recording. The frame loop calls in at its steps; none of it changes what a frame does.
class WindowTools {
public:
    using Say = std::function<void(const std::string&)>;

    struct Setup {
        bool bot_plays = false;  // nobody need be at the window: losing focus does not pause
        bool watch = false;      // --watch
        std::string store_path;  // where the saved data is: F9's and F12's files go beside it
        int screenshot_width = 0;
        std::function<void(bool held)> hold_sound;  // the pause holds every voice
    };

    WindowTools(World& world, Window& window, const ComponentRegistry& registry, WindowInput& input,
                const Setup& setup, Say say);
    ~WindowTools();

    // An event, before the game may see it: true when it ends here (a developer's key, the
    // panel's, a pause's), else it is the game's input.
    bool takes(const SDL_Event& event, World& world);
    // Before the frames of a display frame: F5 and --watch.
    void before_frames(World& world);
    bool paused() const;
    // The frames a paused display frame runs: the inspector's step, once.
    bool take_step();
    // Game frames per display frame, as the panel sets it.
    double pace() const;
    // After each frame: the edits stamped, the panel's events taken.
    void after_frame(World& world);
    // After the frames of a display frame: F9, with the dump `dump` writes.
    void after_frames(World& world, const std::function<std::string()>& dump);
    // Before the world's picture is drawn: what it shows of the tools (the debug drawings, the
    // pause's banner).
    const PictureSwitches& before_picture(const std::string& paused_text);
    // Over the world's picture.
    void draw(World& world);
    // Once the picture is drawn: F12, with the picture `read` gives.
    void after_picture(int width, int height, const std::function<std::vector<std::uint8_t>()>& read);

    // --record FILE, when one is asked for.
    void write_record(const std::string& path) const;
    // --screenshot FILE at exit.
    void write_screenshot(const std::string& path, int width, int height,
                          const std::vector<std::uint8_t>& rgb) const;
    // A --record or --screenshot file could not be written: the run ends with exit 1.
    bool failed_write() const { return failed_write_; }

private:
    Setup setup_;
    Say say_;
    mutable bool failed_write_ = false;
    PictureSwitches picture_;
    std::unique_ptr<SessionRecording> recording_;
    std::unique_ptr<PlayerPause> pause_;
    std::unique_ptr<DevPanel> panel_;
    std::unique_ptr<DevKeys> keys_;
    std::unique_ptr<Screenshots> shots_;
    std::unique_ptr<ContentReload> reload_;
};

}  // namespace vezu
