#include "platform/tools/DevPanel.hpp"

#include <algorithm>

#include "platform/scene/World.hpp"
#include "platform/tools/PlayerPause.hpp"

namespace vezu {

DevPanel::DevPanel(World& world, Window& window, const ComponentRegistry& registry, PictureSwitches& picture,
                   Say say)
    : picture_(picture) {
    std::string ui_error;
    dev_ui_ = DevUi::open(window, ui_error);
    if (!dev_ui_) say("no inspector: " + ui_error);
    inspector_ = std::make_unique<Inspector>(world, registry);
}

// ImGui's backends go before the window and its context do: the panel goes first.
DevPanel::~DevPanel() = default;

double DevPanel::pace() const {
    return std::clamp(static_cast<double>(controls_.pace), 0.05, 4.0);
}

bool DevPanel::takes(const SDL_Event& e) {
    return dev_ui_ && inspector_->shown() && dev_ui_->handle(e);
}

void DevPanel::after_frame(World& world, bool bot_plays) {
    if (!inspector_->shown()) return;
    inspector_->take_events(world.trace().captured());
    if (!bot_plays) world.trace().clear_captured();
}

void DevPanel::before_picture(const PlayerPause& pause, const std::string& paused_text) {
    picture_.banner = pause.paused() ? paused_text : "";
}

void DevPanel::draw(World& world, PlayerPause& pause, const std::string& content_error) {
    // Closed and with nothing to say, the panel costs nothing.
    const bool shown = inspector_->shown();
    if (!dev_ui_ || (!shown && content_error.empty())) return;
    dev_ui_->begin_frame();
    if (shown) draw_inspector(world, pause);
    if (!content_error.empty())
        DevUi::error_box(
            "Content error: the old content stays until the file is fixed (F5 or --watch reloads)",
            content_error);
    dev_ui_->end_frame();
}

void DevPanel::draw_inspector(World& world, PlayerPause& pause) {
    const bool overlay = controls_.overlay_shown;
    controls_.paused = pause.paused();
    controls_.step_once = false;
    inspector_->draw(controls_);
    if (controls_.overlay_shown != overlay) picture_.overlay = controls_.overlay_shown;
    // Drawn from the next picture on, and kept when the panel closes, as F1's overlay is.
    picture_.physics = controls_.physics_shown;
    picture_.navmesh = controls_.navmesh_shown;
    // The panel's pause is the same pause as P's, with its release of held input.
    pause.set(controls_.paused, "the inspector", world.clock().frame());
    if (controls_.step_once) pause.ask_step();
}

}  // namespace vezu
