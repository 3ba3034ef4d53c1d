#include "app/WindowRun.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <thread>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "app/Autoplay.hpp"
#include "platform/audio/AudioDevice.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/content/Schema.hpp"
#include "platform/debug/Overlay.hpp"
#include "platform/io/Browser.hpp"
#include "platform/io/SettingsStore.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/scene/World.hpp"
#include "platform/window/Window.hpp"
#include "platform/window/WindowInput.hpp"

namespace vezu::app {

namespace fs = std::filesystem;

namespace {

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

void say(const std::string& line) {
    std::fprintf(stderr, "vezu: window: %s\n", line.c_str());
}

}  // namespace

bool wants_window(const RunOptions& o) {
    return !o.headless && (env_set("DISPLAY") || env_set("WAYLAND_DISPLAY") || env_set("SDL_VIDEODRIVER"));
}

InputMap load_content_input_map(const std::string& root, const std::string& display,
                                const ComponentRegistry& registry) {
    const fs::path file = fs::path(root) / "input.json";
    std::error_code ec;
    if (!fs::exists(file, ec)) return {};
    return load_input_map(file.string(), display, registry);
}

std::unique_ptr<WindowRun> WindowRun::open(World& world, const RunOptions& o,
                                           const ComponentRegistry& registry, InputMap map) {
    std::unique_ptr<WindowRun> run(new WindowRun());
    std::string error;
    WindowSettings settings;
    settings.width = o.window_width;
    settings.height = o.window_height;
    settings.fullscreen = o.fullscreen;
    run->window_ = Window::open(settings, error);
    if (!run->window_) {
        std::fprintf(stderr, "vezu: %s; running headless\n", error.c_str());
        return nullptr;
    }
    run->renderer_ = std::make_unique<Renderer>();
    if (!run->renderer_->init(find_font(), error)) {
        std::fprintf(stderr, "vezu: the renderer cannot start (%s); running headless\n", error.c_str());
        return nullptr;
    }
    // No sound device is no reason to stop: one line, and the game plays silent.
    run->audio_ = std::make_unique<AudioDevice>([](const std::string& line) { say(line); });
    if (std::string warning; !run->audio_->open(warning)) say(warning);
    run->audio_->connect(world);
    run->input_ = &world.emplace_service<WindowInput>(world, registry, std::move(map));
    run->input_->set_recording(!o.record.empty());
    // The canvas lays out in the window's pixels from the first frame on.
    const WindowSize size = run->window_->size();
    run->input_->set_size(size);
    if (!size.empty())
        if (CameraViews* views = world.service<CameraViews>())
            views->set_screen_size(size.pixels.x, size.pixels.y);
    // A player at a window has a browser; the trace records the address either way.
    if (Browser* browser = world.service<Browser>()) browser->set_system_opener(true);
    run->screenshot_width_ = o.screenshot_width;
    run->store_path_ = o.store_path.empty() ? SettingsStore::default_path() : o.store_path;
    if (const Overlay* overlay = world.service<Overlay>()) run->overlay_gathered_ = overlay->enabled();
    if (!o.quiet)
        say(fmt::format("{}x{} pixels, OpenGL on {}, vsync {}", size.pixels.x, size.pixels.y,
                        run->window_->gl_renderer(), run->window_->vsync() ? "on" : "off"));
    return run;
}

WindowRun::~WindowRun() {
    if (input_ != nullptr) input_->close_controllers();
}

bool WindowRun::closed() const {
    return window_->closed();
}

bool WindowRun::pump() {
    return window_->poll([this](const SDL_Event& e) {
        if (e.type == SDL_AUDIODEVICEREMOVED && e.adevice.iscapture == 0) {
            audio_->device_removed(e.adevice.which);
            return;
        }
        if (e.type == SDL_KEYDOWN && e.key.repeat == 0) {
            if (e.key.keysym.sym == SDLK_F1) {
                renderer_->set_overlay_shown(!renderer_->overlay_shown());
                say(std::string("enemy overlay ") + (renderer_->overlay_shown() ? "shown" : "hidden") +
                    (overlay_gathered_ ? "" : " (nothing is gathered for it: start with --overlay)"));
                return;
            }
            if (e.key.keysym.sym == SDLK_F12) {
                shot_asked_ = true;
                return;
            }
        }
        input_->handle(e, window_->size());
    });
}

void WindowRun::draw(World& world) {
    const WindowSize size = window_->size();
    input_->set_size(size);
    // Minimized or resized to nothing: no picture, and the canvas keeps its last layout.
    if (!drawing_ || size.empty() || !window_->begin_frame()) return;
    try {
        renderer_->draw(world, size.pixels.x, size.pixels.y);
    } catch (const std::exception& e) {
        // The picture is lost, not the game: it plays on, paced, until the window is closed.
        say(std::string("a frame could not be drawn (") + e.what() + "); the game goes on without a picture");
        drawing_ = false;
        return;
    }
    if (const GLenum e = glGetError(); e != GL_NO_ERROR && !gl_error_said_) {
        say(fmt::format("OpenGL error 0x{:04x} in a frame; the game goes on", e));
        gl_error_said_ = true;
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    if (shot_asked_) {
        shot_asked_ = false;
        const std::string path = next_shot_path();
        if (write_png(path, size.pixels.x, size.pixels.y, window_->read_pixels(size.pixels.x, size.pixels.y)))
            say("screenshot " + path);
        else
            say("the screenshot could not be written to " + path);
    }
    window_->present();
}

std::string WindowRun::next_shot_path() const {
    // Beside the saved data; a run that saves nothing (:memory:) puts them in the current folder.
    fs::path dir = store_path_ == ":memory:" ? fs::current_path() : fs::path(store_path_).parent_path();
    if (dir.empty()) dir = fs::current_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (int n = 1;; ++n) {
        const fs::path p = dir / fmt::format("vezu-{:04d}.png", n);
        if (!fs::exists(p, ec) || n >= 9999) return p.string();
    }
}

void WindowRun::write_screenshot(World& world, const std::string& path) {
    const WindowSize size = window_->size();
    if (!drawing_ || size.empty() || !window_->begin_frame()) {
        say("no picture for --screenshot " + path + ": the window shows nothing");
        return;
    }
    // The world is as the last frame left it, and drawing reads it only: this is that frame.
    try {
        renderer_->draw(world, size.pixels.x, size.pixels.y);
    } catch (const std::exception& e) {
        say("no picture for --screenshot " + path + ": " + e.what());
        return;
    }
    if (!write_png(path, size.pixels.x, size.pixels.y, window_->read_pixels(size.pixels.x, size.pixels.y),
                   screenshot_width_))
        say("--screenshot " + path + ": cannot be written");
}

void WindowRun::write_record(const std::string& path) const {
    // One step a line, as a person would write a script.
    std::string text = "{\"steps\": [";
    const auto& steps = input_->recorded();
    for (std::size_t k = 0; k < steps.size(); ++k)
        text += (k ? ",\n  " : "\n  ") + steps[k].dump();
    text += steps.empty() ? "]}\n" : "\n]}\n";
    std::FILE* f = std::fopen(path.c_str(), "w");
    const bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f == nullptr || std::fclose(f) != 0 || !ok)
        say("--record " + path + ": cannot be written");
    else
        say(fmt::format("{} recorded step(s) in {}", steps.size(), path));
}

long long WindowRun::play(World& world, const RunOptions& o, Autoplay* bot) {
    using Steady = std::chrono::steady_clock;
    const auto frame =
        std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(1.0 / o.fps));
    Clock& clock = world.clock();
    const bool to_goal = bot != nullptr && !o.frames && !o.seconds;
    // The same ends as headless, so the same frames run and the trace is the same.
    const double limit_seconds = to_goal ? Autoplay::kTimeLimit : o.seconds.value_or(0.0);
    const double real_limit = 10.0 * limit_seconds + 60.0;
    long long count = 0;
    auto due = Steady::now();
    while (true) {
        if (o.frames) {
            if (count >= *o.frames) break;
        } else if (o.seconds || to_goal) {
            if (count > 0 && to_goal && bot->done()) break;
            if (count > 0 && o.seconds && clock.time() + clock.delta_time() > *o.seconds + Clock::kEpsilon)
                break;
            if (count > 0 && clock.real_time() + clock.unscaled_delta_time() > real_limit + Clock::kEpsilon) {
                if (to_goal)
                    world.log().line(
                        fmt::format("run: game time stood at {:.3f} s; the bot stopped after {} frames",
                                    clock.time(), clock.frame() + 1));
                else
                    world.log().line(
                        fmt::format("run: game time stood at {:.3f} s of {} s; stopped after {} frames",
                                    clock.time(), *o.seconds, clock.frame() + 1));
                break;
            }
        }
        if (!pump()) break;  // closed: the store has committed every write already
        try {
            world.step();
        } catch (...) {
            // The game's code threw: the runner stops the run; what led there is kept for a replay.
            if (!o.record.empty()) write_record(o.record);
            throw;
        }
        ++count;
        if (bot != nullptr) bot->observe();
        draw(world);
        window_->show();
        // After the frame ran, whether or not a picture was drawn.
        audio_->present(world);

        // Frame n at its real time: sleep to it; a slow frame moves the schedule on (the game
        // slows down) rather than running frames in a burst to catch up.
        due += frame;
        const auto now = Steady::now();
        if (now < due)
            std::this_thread::sleep_until(due);
        else
            due = now;
    }
    if (!o.screenshot.empty()) write_screenshot(world, o.screenshot);
    if (!o.record.empty()) write_record(o.record);
    return count;
}

}  // namespace vezu::app
