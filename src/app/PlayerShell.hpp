#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/PlayerOptions.hpp"
#include "platform/content/JsonFwd.hpp"
#include "platform/render/ShellBox.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {
class ComponentRegistry;
}

namespace vezu::app {

// Where the shell's own controls sit and when they show, as content (shell.json): placed like a
// canvas element (UiRect's anchors, pivot, position and size in canvas units) inside the screen
// canvas, shown while the panel `shown_with` is visible.
struct ShellLayout {
    struct Control {
        std::string shown_with;  // a panel's path, e.g. "UI/Panels/Game"
        glm::vec3 anchor_min{0.5f, 0.5f, 0.0f};
        glm::vec3 anchor_max{0.5f, 0.5f, 0.0f};
        glm::vec3 pivot{0.5f, 0.5f, 0.0f};
        glm::vec3 position{0.0f};
        glm::vec3 size{100.0f, 100.0f, 0.0f};
    };
    struct Rumble {
        float strength = 0.5f;  // 0..1
        int ms = 60;
    };
    // The scenes where the back action pauses when no page's button takes it.
    std::vector<int> pause_scenes;
    // The action of the input map whose press opens and closes the pages.
    std::string back_action = "back";
    Control pause_button;
    Control options_button;
    // Cues that shake the phone or the pad while vibration is on.
    std::map<std::string, Rumble, std::less<>> rumble;
};

// Reads and checks root/shell.json; a root without one has no pause page (its scenes play as
// before). Throws ContentError "FILE: /pointer: what was expected".
ShellLayout load_shell_layout(const std::string& root, const std::string& display);

// The player's pages above the game, the same in every front end: the pause page (Resume,
// Restart level, Options, Quit to title) and the options page with its reset confirmation, the
// pause button on the level's game panel and the options button on the title's menu.
//
// While a page is open the game is paused outside game time: the runner steps no frames and the
// game is never told. What the pages ask of the game (restart the level, quit to the title, reset
// the progress) is done at the next frame's input stage, as a touch would be. Everything here
// comes from events between frames or from script steps, so a window, a browser and a headless
// run of one script write one trace.
class PlayerShell : public System {
public:
    enum class Page { none, pause, options, confirm_reset };
    using Changed = std::function<void(const PlayerOptions&)>;
    using Recorder = std::function<void(const std::string& element)>;

    PlayerShell(World& world, const ComponentRegistry& registry, ShellLayout layout,
                std::vector<std::string> back_presses, OptionsFile& options);

    Page page() const { return page_; }
    // No game frame steps while this holds.
    bool holds_frames() const { return page_ != Page::none; }

    // The back action (Escape, the pad's Start and Back, the phone's back key): on a page it goes
    // back (to the pause page, or on to the game); in a pausing scene, when no listed button would
    // take it, it opens the pause page. False when it is the game's: the caller presses the
    // listed buttons as before.
    bool back();
    // Whether back() would take the press now, without doing it.
    bool takes_back() const;
    // A touch at `at` (screen pixels from the bottom left), pressed and released there: true
    // when it was the shell's (any touch while a page is open is).
    bool tap(const glm::vec2& at);
    bool covers(const glm::vec2& at) const;
    // An element by name ("Shell/Pause/Resume"), as a script or a recording names it; "" when
    // it was taken, else why not.
    std::string click(const std::string& element);
    // The back action as a script step: the same decision, and the listed button pressed through
    // the canvas when it is the game's.
    void scripted_back();

    // The screen in pixels, for taps and drawing (the window's, or headless the run's size).
    void set_screen(glm::vec2 size) { screen_ = size; }
    // What to draw over the game, in screen pixels.
    std::vector<ShellBox> boxes() const;

    const PlayerOptions& options() const { return options_.options(); }
    const std::string& back_action() const { return layout_.back_action; }
    // How a cue just played shakes the phone or the pad, or nullptr: not one of the rumble's
    // cues, or vibration is off.
    const ShellLayout::Rumble* rumble_for(std::string_view cue) const {
        auto it = layout_.rumble.find(cue);
        return it == layout_.rumble.end() || !options().vibration ? nullptr : &it->second;
    }
    // Told after every change (and once at the start): the front end applies them.
    void set_changed(Changed changed);
    void set_fullscreen_offered(bool offered) { fullscreen_offered_ = offered; }
    // Told every shell element that was taken (and "escape" for the back action), to record.
    void set_recorder(Recorder recorder) { recorder_ = std::move(recorder); }

    void on_input() override;
    void on_scene_unload() override { left_scene_ = false; }

private:
    struct Item {
        std::string name;
        ScreenRect rect;
        std::string label;
        bool button = true;
        float text = 40.0f;  // canvas units
    };
    enum class Ask { none, restart, quit, reset };

    std::vector<Item> items() const;
    // The player's text of `key` in the chosen language; `english` where the world has no table
    // (a test's). A "{}" in it stands for `value`.
    std::string say(std::string_view key, std::string_view english, const std::string& value = {}) const;
    std::optional<ScreenRect> control_rect(const ShellLayout::Control& c) const;
    bool control_shown(const ShellLayout::Control& c) const;
    float scale() const;
    bool pausing_scene() const;
    SceneObject* back_button() const;
    bool act(const std::string& name);
    void change(const std::function<void(PlayerOptions&)>& edit);
    void record(const std::string& name);
    void call(const std::string& type, const std::string& op, const Json& args);

    World& world_;
    const ComponentRegistry& registry_;
    ShellLayout layout_;
    std::vector<std::string> back_presses_;
    OptionsFile& options_;
    Page page_ = Page::none;
    Page options_from_ = Page::none;  // where the options page goes back to
    Ask ask_ = Ask::none;
    bool left_scene_ = false;  // a restart or quit was asked in this scene
    Changed changed_;
    Recorder recorder_;
    bool fullscreen_offered_ = false;
    glm::vec2 screen_{1920.0f, 1080.0f};
};

}  // namespace vezu::app
