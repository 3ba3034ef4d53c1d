#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <SDL.h>

#include "app/PlayerOptions.hpp"
#include "app/RunEnd.hpp"
#include "app/Runner.hpp"
#include "platform/render/RenderQuality.hpp"
#include "platform/window/FramePacer.hpp"
#include "platform/window/InputMap.hpp"

namespace vezu {
class AudioDevice;
class ComponentRegistry;
class Renderer;
class Window;
class WindowInput;
class WindowTools;
class World;
struct WindowSize;
}  // namespace vezu

namespace vezu::app {

class Autoplay;
class PlayerShell;

// The game in a window: the same frames as headless, in real time, drawn after they run (several
// before a picture when drawing falls behind). The window only reads the world after a frame and
// feeds input before the next one, so the trace is the headless run's.
class WindowRun {
public:
    // The window, its context and the renderer, with the input translator in the world; nullptr,
    // with one line on standard error, when any of them cannot be had (the run goes headless).
    static std::unique_ptr<WindowRun> open(World& world, const RunOptions& options,
                                           const ComponentRegistry& registry, InputMap map,
                                           PlayerShell& shell);
    ~WindowRun();

    // Runs frames as the options ask (without --seconds, --frames or the bot's goal: until the
    // window is closed); returns how many ran. --screenshot and --record are written at the end.
    // The desktop's loop: begin, then tick paced to the display's frames, then finish.
    long long play(World& world, const RunOptions& options, Autoplay* bot);

    // A loop of its own (a browser's animation-frame callback) calls these three. Before the
    // first tick: the run's end and the bot's scene-load gate; `options` and `bot` must outlive
    // the ticks.
    void begin(World& world, const RunOptions& options, Autoplay* bot);
    // One display frame: the events, the game frames due by real time (none while paused), the
    // picture and the sound. Never waits. False once the run has ended or the window is closed;
    // throws what a frame of the game threw, with the recording written.
    bool tick(World& world);
    // After the last tick: --screenshot and --record written; how many frames ran.
    long long finish(World& world);
    // The player closed the window: the run ended as they asked, not short of a goal.
    bool closed() const;
    // A --record or --screenshot file could not be written: the run ends with exit 1.
    bool failed_write() const;
    // The picture's quality from the next picture on (an options page may switch it at any
    // time); the game's frames are the same at either.
    void set_quality(RenderQuality quality);

private:
    WindowRun() = default;
    // The window, its context and the renderer with the content's font; false, with one line
    // said, when one of them cannot be had.
    bool open_window(World& world, const RunOptions& options);
    // The tools beside the game: sound, input, pause, the developer's keys, the inspector, the
    // screenshots and the recording.
    void open_tools(World& world, const RunOptions& options, const ComponentRegistry& registry, InputMap map);
    // An event to where it goes.
    void route(const SDL_Event& event, World& world);
    // Whether the player's pages take the event: the back action, a touch on their controls, and
    // every input while one is open.
    bool shell_takes(const SDL_Event& event);
    // Lets go of what is held and holds the voices when a page opens; the voices go on when it
    // closes (unless P's pause holds them).
    void follow_shell();
    // The player's options, at once: the volumes, the window's size, the text size, the quality.
    void apply(const PlayerOptions& options);
    // A cue was played: a short shake when it is one of the rumble's and vibration is on.
    void heard(std::string_view cue);
    void open_haptic();
    // One game frame, and what watches it: the inspector's edits stamped, its events, the bot.
    void step(World& world);
    void draw(World& world);
    // The canvas's safe area and pixel density from the flags, else from the window's display.
    void follow_screen_shape(World& world);
    // The world's picture and the panel over it, into the back buffer; false, with `error`, when
    // drawing threw.
    bool render(World& world, const WindowSize& size, std::string& error);
    void write_screenshot(World& world, const std::string& path);

    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    // Disconnects from the world's cue player when the run ends; the world outlives the run.
    std::unique_ptr<AudioDevice> audio_;
    std::unique_ptr<WindowTools> tools_;
    PlayerShell* shell_ = nullptr;
    bool shell_press_ = false;  // a touch that began on the shell's controls
    bool shell_was_open_ = false;
    bool fullscreen_ = false;
    SDL_Haptic* haptic_ = nullptr;  // a phone's own vibrator, where SDL offers one
    bool quality_forced_ = false;   // --quality given: the options page does not override it
    const ComponentRegistry* registry_ = nullptr;
    WindowInput* input_ = nullptr;
    // What begin() set for the ticks.
    const RunOptions* options_ = nullptr;
    Autoplay* bot_ = nullptr;
    std::optional<RunEnd> end_;
    std::optional<FramePacer> pacer_;
    long long count_ = 0;
    long long pictures_ = 0;
    double began_ = 0.0;  // steady seconds
    bool running_ = false;
    std::string font_note_;  // why the font cannot be used, said once the window is up
    bool gl_error_said_ = false;
    bool drawing_ = true;
};

}  // namespace vezu::app
