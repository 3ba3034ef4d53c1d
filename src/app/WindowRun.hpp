#pragma once

#include <memory>
#include <string>

#include "app/Runner.hpp"
#include "platform/window/InputMap.hpp"

namespace vezu {
class AudioDevice;
class ComponentRegistry;
class Renderer;
class Window;
class WindowInput;
class World;
}  // namespace vezu

namespace vezu::app {

class Autoplay;

// Whether this run gets a window: a display is there (DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER
// set) and --headless was not asked for.
bool wants_window(const RunOptions& options);

// The content's input map (content/input.json): checked like every content file; a root without
// one maps no keys. Throws ContentError.
InputMap load_content_input_map(const std::string& root, const std::string& display,
                                const ComponentRegistry& registry);

// The game in a window: the same frames as headless, each paced to real time and drawn after it
// runs. The window only reads the world after a frame and feeds input before the next one, so
// the trace is the headless run's.
class WindowRun {
public:
    // The window, its context and the renderer, with the input translator in the world; nullptr,
    // with one line on standard error, when any of them cannot be had (the run goes headless).
    static std::unique_ptr<WindowRun> open(World& world, const RunOptions& options,
                                           const ComponentRegistry& registry, InputMap map);
    ~WindowRun();

    // Runs frames as the options ask (without --seconds, --frames or the bot's goal: until the
    // window is closed); returns how many ran. --screenshot and --record are written at the end.
    long long play(World& world, const RunOptions& options, Autoplay* bot);
    // The player closed the window: the run ended as they asked, not short of a goal.
    bool closed() const;

private:
    WindowRun() = default;
    // Events to the input translator, F1 and F12 to the window; false once it is closed.
    bool pump();
    void draw(World& world);
    void write_screenshot(World& world, const std::string& path);
    std::string next_shot_path() const;
    void write_record(const std::string& path) const;

    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    // Disconnects from the world's cue player when the run ends; the world outlives the run.
    std::unique_ptr<AudioDevice> audio_;
    WindowInput* input_ = nullptr;
    std::string store_path_;
    int screenshot_width_ = 0;
    bool shot_asked_ = false;
    bool overlay_gathered_ = false;
    bool gl_error_said_ = false;
    bool drawing_ = true;
};

}  // namespace vezu::app
