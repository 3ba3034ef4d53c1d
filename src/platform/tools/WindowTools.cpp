#include "platform/tools/WindowTools.hpp"

#include <filesystem>

#include "platform/debug/Overlay.hpp"
#include "platform/scene/World.hpp"
#include "platform/tools/ContentReload.hpp"
#include "platform/tools/DevKeys.hpp"
#include "platform/tools/DevPanel.hpp"
#include "platform/tools/PlayerPause.hpp"
#include "platform/tools/Screenshots.hpp"
#include "platform/tools/SessionRecording.hpp"
#include "platform/window/WindowInput.hpp"

namespace vezu {

WindowTools::WindowTools(World& world, Window& window, const ComponentRegistry& registry, WindowInput& input,
                         const Setup& setup, Say say)
    : setup_(setup), say_(say) {
    // Held as a whole path, so that F9 and F12 still find the store's folder should the current
    // folder go.
    if (std::error_code ec; setup_.store_path != ":memory:")
        if (std::filesystem::path whole = std::filesystem::absolute(setup_.store_path, ec); !ec)
            setup_.store_path = whole.string();
    // Always recorded, so that F9 can save the session so far without --record.
    recording_ = std::make_unique<SessionRecording>(say);
    input.set_recorder(
        [r = recording_.get()](nlohmann::ordered_json step) { r->add_input(std::move(step)); });
    pause_ = std::make_unique<PlayerPause>(input, setup.hold_sound, say, !setup.bot_plays);
    panel_ = std::make_unique<DevPanel>(world, window, registry, picture_, say);
    panel_->inspector().on_edit([r = recording_.get()](ScriptStep step) { r->add_edit(std::move(step)); });
    DevKeys::Setup keys;
    keys.inspector_opens = panel_->opens();
    if (const Overlay* overlay = world.service<Overlay>()) keys.overlay_gathered = overlay->enabled();
    keys.bot_plays = setup.bot_plays;
    keys_ = std::make_unique<DevKeys>(picture_, panel_->inspector(), panel_->controls(), keys, say);
    shots_ = std::make_unique<Screenshots>(setup_.store_path, setup.screenshot_width, say);
    reload_ = std::make_unique<ContentReload>(world, setup.watch, say);
}

// The panel (ImGui's backends) goes here, before the window and its context do.
WindowTools::~WindowTools() = default;

bool WindowTools::takes(const SDL_Event& e, World& world) {
    const long long frame = world.clock().frame();
    const PauseEffect pause = pause_->see(e, frame);
    if (keys_->handle(e, world)) return true;
    // The panel takes what lands on it (a P typed into one of its fields among it).
    if (PlayerPause::is_toggle(e)) {
        if (!panel_->takes(e)) pause_->set(!pause_->paused(), "P", frame);
        return true;
    }
    if (panel_->takes(e)) return true;
    return pause_->holds(pause, frame);
}

void WindowTools::before_frames(World& world) {
    if (keys_->take_reload()) reload_->reload(world, "F5");
    reload_->watch(world);
}

bool WindowTools::paused() const {
    return pause_->paused();
}

bool WindowTools::take_step() {
    return pause_->take_step();
}

double WindowTools::pace() const {
    return panel_->pace();
}

void WindowTools::after_frame(World& world) {
    // Edits made before this frame are steps at its time: it is the first that ran with them.
    recording_->stamp_edits(world.clock().time());
    panel_->after_frame(world, setup_.bot_plays);
}

void WindowTools::after_frames(World& world, const std::function<std::string()>& dump) {
    if (!keys_->take_save()) return;
    std::string why;
    const std::string dir = saved_files_dir(setup_.store_path, why);
    if (dir.empty())
        say_("F9: the session could not be saved: " + why);
    else
        recording_->save(dir, dump(), world.clock().frame());
}

const PictureSwitches& WindowTools::before_picture(const std::string& paused_text) {
    panel_->before_picture(*pause_, paused_text);
    return picture_;
}

void WindowTools::draw(World& world) {
    panel_->draw(world, *pause_, reload_->error());
}

void WindowTools::after_picture(int width, int height,
                                const std::function<std::vector<std::uint8_t>()>& read) {
    if (keys_->take_shot()) shots_->write_next(width, height, read());
}

void WindowTools::write_record(const std::string& path) const {
    if (!path.empty() && !recording_->write(path)) failed_write_ = true;
}

void WindowTools::write_screenshot(const std::string& path, int width, int height,
                                   const std::vector<std::uint8_t>& rgb) const {
    if (!shots_->write_exit(path, width, height, rgb)) failed_write_ = true;
}

}  // namespace vezu
