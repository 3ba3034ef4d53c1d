#pragma once

#include <functional>
#include <memory>
#include <string>

#include <SDL.h>

#include "platform/tools/DevUi.hpp"
#include "platform/tools/Inspector.hpp"
#include "platform/tools/PictureSwitches.hpp"

namespace vezu {

class PlayerPause;
class Window;

// What Dear ImGui draws over the game's picture: the inspector (F2) with its controls of the
// frame loop and the drawing, and a content error. Without Dear ImGui none of it shows, and the
// game plays on. The pause's banner is the canvas's, in the game's font: it shows either way.
class DevPanel {
public:
    using Say = std::function<void(const std::string&)>;

    DevPanel(World& world, Window& window, const ComponentRegistry& registry, PictureSwitches& picture,
             Say say);
    ~DevPanel();

    // Dear ImGui started: the inspector can open.
    bool opens() const { return dev_ui_ != nullptr; }
    Inspector& inspector() { return *inspector_; }
    InspectorControls& controls() { return controls_; }
    // Game frames per display frame, as the panel sets it.
    double pace() const;
    // The open panel takes what lands on it; the game never sees those.
    bool takes(const SDL_Event& event);
    // After each frame: the trace events it wrote, while the panel is shown (the bot takes its
    // own kinds, so only a run without it clears them).
    void after_frame(World& world, bool bot_plays);
    // Before the world's picture: `paused_text` ("Paused" in English) across it while the pause holds.
    void before_picture(const PlayerPause& pause, const std::string& paused_text);
    // Into the back buffer after the world's picture; `content_error` empty when there is none.
    void draw(World& world, PlayerPause& pause, const std::string& content_error);

private:
    void draw_inspector(World& world, PlayerPause& pause);

    PictureSwitches& picture_;
    std::unique_ptr<DevUi> dev_ui_;
    std::unique_ptr<Inspector> inspector_;
    InspectorControls controls_;
};

}  // namespace vezu
