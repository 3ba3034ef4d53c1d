#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <nlohmann/json.hpp>

#include "app/Runner.hpp"
#include "platform/tools/Inspector.hpp"
#include "platform/window/InputMap.hpp"

namespace vezu {
class AudioDevice;
class ComponentRegistry;
class DevUi;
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

// A session's recording as a runner script: the window's input steps and the inspector's `set`
// steps, both in time order, merged so that an edit runs before the input of its frame.
std::string recording_text(const nlohmann::ordered_json& input, const nlohmann::ordered_json& edits);

// What a window event does to the player's pause, decided before the game may see the event:
// the window losing focus pauses (unless nobody needs to be at the window: the bot plays); while
// paused, a press of a key, button or finger resumes, and no input at all reaches the game.
// Regaining focus does nothing: the player resumes by a touch or a key. P and the inspector's
// checkbox toggle the pause besides.
enum class PauseEffect { none, pause, resume, swallow };
PauseEffect pause_effect(const SDL_Event& event, bool paused, bool pause_on_focus_loss);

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

    // The player's pause: no frames step while it holds, and the game never sees it.
    bool paused() const { return controls_.paused; }

private:
    WindowRun() = default;
    // Events to the input translator, the F keys and P to the window; false once it is closed.
    bool pump(World& world);
    void draw(World& world);
    void draw_dev_ui(World& world);
    void write_screenshot(World& world, const std::string& path);
    // Beside the saved data: the store's folder, or the current one with --store :memory:.
    std::string saved_data_dir() const;
    std::string next_shot_path() const;
    // What the player did so far, the inspector's edits among it, as a runner script.
    std::string record_text() const;
    void write_record(const std::string& path) const;
    void save_session(World& world);
    void set_paused(bool on, const char* why, World& world);
    void reload_content(World& world, const char* why);
    void watch_content(World& world);

    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    // Disconnects from the world's cue player when the run ends; the world outlives the run.
    std::unique_ptr<AudioDevice> audio_;
    std::unique_ptr<DevUi> dev_ui_;
    std::unique_ptr<Inspector> inspector_;
    InspectorControls controls_;
    const ComponentRegistry* registry_ = nullptr;
    WindowInput* input_ = nullptr;
    // The inspector's edits as `set` steps, stamped with the frame that first ran with them.
    nlohmann::ordered_json edits_ = nlohmann::ordered_json::array();
    std::vector<ScriptStep> unstamped_edits_;
    bool pause_on_focus_loss_ = true;
    bool save_asked_ = false;
    bool reload_asked_ = false;
    bool watch_ = false;
    std::string content_error_;
    std::string content_stamp_;
    std::chrono::steady_clock::time_point next_watch_{};
    double pace_budget_ = 0.0;
    std::string store_path_;
    int screenshot_width_ = 0;
    bool shot_asked_ = false;
    bool overlay_gathered_ = false;
    bool gl_error_said_ = false;
    bool drawing_ = true;
};

}  // namespace vezu::app
