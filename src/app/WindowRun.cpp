#include "app/WindowRun.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include <fmt/format.h>

#include "app/Autoplay.hpp"
#include "app/Dump.hpp"
#include "platform/audio/AudioDevice.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/content/Content.hpp"
#include "platform/io/Browser.hpp"
#include "platform/io/SettingsStore.hpp"
#include "platform/render/FontPath.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/scene/World.hpp"
#include "platform/tools/WindowTools.hpp"
#include "platform/window/Window.hpp"
#include "platform/window/WindowInput.hpp"

namespace vezu::app {

static void say(const std::string& line) {
    std::fprintf(stderr, "vezu: window: %s\n", line.c_str());
}

std::unique_ptr<WindowRun> WindowRun::open(World& world, const RunOptions& o,
                                           const ComponentRegistry& registry, InputMap map) {
    std::unique_ptr<WindowRun> run(new WindowRun());
    if (!run->open_window(world, o)) return nullptr;
    run->open_tools(world, o, registry, std::move(map));
    const WindowSize size = run->window_->size();
    if (!run->font_note_.empty()) say("font: " + run->font_note_);
    if (!o.quiet)
        say(fmt::format("{}x{} pixels, OpenGL on {}, vsync {}", size.pixels.x, size.pixels.y,
                        run->window_->gl_renderer(), run->window_->vsync() ? "on" : "off"));
    return run;
}

bool WindowRun::open_window(World& world, const RunOptions& o) {
    std::string error;
    window_ = Window::open({o.window_width, o.window_height, o.fullscreen}, error);
    if (!window_) {
        std::fprintf(stderr, "vezu: %s; running headless\n", error.c_str());
        return false;
    }
    renderer_ = std::make_unique<Renderer>(&Window::context_current);
    renderer_->set_quality(o.quality);
    const ContentLibrary* content = world.service<ContentLibrary>();
    const std::string root = content ? content->root() : default_content_root();
    const std::string font = find_font_path(root, font_note_, default_content_root());
    if (!renderer_->init(font, error)) {
        std::fprintf(stderr, "vezu: the renderer cannot start (%s); running headless\n", error.c_str());
        return false;
    }
    if (font_note_.empty()) font_note_ = renderer_->font_note();
    return true;
}

void WindowRun::open_tools(World& world, const RunOptions& o, const ComponentRegistry& registry,
                           InputMap map) {
    // No sound device is no reason to stop: one line, and the game plays silent.
    audio_ = std::make_unique<AudioDevice>([](const std::string& line) { say(line); });
    if (std::string warning; !audio_->open(warning)) say(warning);
    audio_->connect(world);
    registry_ = &registry;
    input_ = &world.emplace_service<WindowInput>(world, registry, std::move(map));
    WindowTools::Setup tools;
    tools.bot_plays = o.autoplay;
    tools.watch = o.watch;
    tools.store_path = o.store_path.empty() ? SettingsStore::default_path() : o.store_path;
    tools.screenshot_width = o.screenshot_width;
    tools.hold_sound = [audio = audio_.get()](bool held) { audio->set_paused(held); };
    tools_ = std::make_unique<WindowTools>(world, *window_, registry, *input_, tools, say);
    // The canvas lays out in the window's pixels from the first frame on.
    const WindowSize size = window_->size();
    input_->set_size(size);
    if (!size.empty())
        if (CameraViews* views = world.service<CameraViews>())
            views->set_screen_size(size.pixels.x, size.pixels.y);
    // A player at a window has a browser; the trace records the address either way.
    if (Browser* browser = world.service<Browser>()) browser->set_system_opener(true);
}

WindowRun::~WindowRun() {
    // ImGui's backends go before the window and its context do.
    tools_.reset();
    if (input_ != nullptr) input_->close_controllers();
}

bool WindowRun::closed() const {
    return window_->closed();
}

bool WindowRun::failed_write() const {
    return tools_ != nullptr && tools_->failed_write();
}

void WindowRun::set_quality(RenderQuality quality) {
    if (renderer_ != nullptr) renderer_->set_quality(quality);
}

void WindowRun::route(const SDL_Event& e, World& world) {
    if (e.type == SDL_AUDIODEVICEREMOVED && e.adevice.iscapture == 0)
        audio_->device_removed(e.adevice.which);
    else if (!tools_->takes(e, world))
        input_->handle(e, window_->size());
}

bool WindowRun::render(World& world, const WindowSize& size, std::string& error) {
    try {
        const PictureSwitches& shown = tools_->before_picture();
        renderer_->set_debug_shown(shown.overlay, shown.physics, shown.navmesh);
        renderer_->set_banner(shown.banner);
        renderer_->draw(world, size.pixels.x, size.pixels.y);
        tools_->draw(world);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

void WindowRun::draw(World& world) {
    const WindowSize size = window_->size();
    input_->set_size(size);
    // Minimized or resized to nothing: no picture, and the canvas keeps its last layout.
    if (!drawing_ || size.empty() || !window_->begin_frame()) return;
    if (std::string error; !render(world, size, error)) {
        // The picture is lost, not the game: it plays on, paced, until the window is closed.
        say("a frame could not be drawn (" + error + "); the game goes on without a picture");
        drawing_ = false;
        return;
    }
    ++pictures_;
    if (const unsigned e = window_->take_gl_error(); e != 0 && !gl_error_said_) {
        say(fmt::format("OpenGL error 0x{:04x} in a frame; the game goes on", e));
        gl_error_said_ = true;
    }
    tools_->after_picture(size.pixels.x, size.pixels.y,
                          [&] { return window_->read_pixels(size.pixels.x, size.pixels.y); });
    window_->present();
}

void WindowRun::write_screenshot(World& world, const std::string& path) {
    const WindowSize size = window_->size();
    if (!drawing_ || size.empty() || !window_->begin_frame()) {
        say("no picture for --screenshot " + path + ": the window shows nothing");
        return;
    }
    // The world is as the last frame left it, and drawing reads it only: this is that frame.
    if (std::string error; !render(world, size, error)) {
        say("no picture for --screenshot " + path + ": " + error);
        return;
    }
    tools_->write_screenshot(path, size.pixels.x, size.pixels.y,
                             window_->read_pixels(size.pixels.x, size.pixels.y));
}

void WindowRun::begin(World& world, const RunOptions& o, Autoplay* bot) {
    options_ = &o;
    bot_ = bot;
    end_.emplace(o, bot, true);
    pacer_.emplace(o.fps);
    count_ = 0;
    began_ = FramePacer::now();
    // As headless: the bot looks before the load its goal asks for is built, and a run that ends
    // there never builds the next scene. The inspector gets what the bot takes.
    if (end_->to_goal())
        world.set_scene_load_gate([this, &world, bot] {
            tools_->after_frame(world);
            bot->observe();
            return !bot->done();
        });
    running_ = !end_->reached(world, count_);
}

bool WindowRun::tick(World& world) {
    if (!running_) return false;
    // Closed: the store has committed every write already.
    if (!window_->poll([&](const SDL_Event& e) { route(e, world); })) return running_ = false;
    tools_->before_frames(world);
    // None while paused (or the one asked for by the inspector's step). Pacing is real time
    // only: the game's time scale and its frames are the same at any pace.
    int steps = 0;
    if (tools_->paused()) {
        steps = tools_->take_step() ? 1 : 0;
        pacer_->hold(FramePacer::now());
    } else {
        steps = pacer_->frames_due(FramePacer::now(), tools_->pace());
    }
    for (int k = 0; k < steps && running_; ++k)
        step(world);
    // A paced window has the time: its trace file is whole up to the last frame shown, should
    // the session be killed.
    world.trace().flush();
    tools_->after_frames(world, [&] { return dump_text(world, *registry_); });
    draw(world);
    window_->show();
    // After the frame ran, whether or not a picture was drawn.
    audio_->present(world);
    return running_;
}

void WindowRun::step(World& world) {
    try {
        world.step();
    } catch (...) {
        // The game's code threw: the runner stops the run; what led there is kept for a replay.
        running_ = false;
        tools_->write_record(options_->record);
        throw;
    }
    ++count_;
    tools_->after_frame(world);
    if (bot_ != nullptr) bot_->observe();
    running_ = !end_->reached(world, count_);
}

long long WindowRun::finish(World& world) {
    running_ = false;
    // The gate holds this window; the world outlives it.
    world.set_scene_load_gate(nullptr);
    if (!options_->screenshot.empty()) write_screenshot(world, options_->screenshot);
    tools_->write_record(options_->record);
    if (!options_->quiet)
        say(fmt::format("{} frames in {} pictures over {:.2f} s, {:.0f} frames' time dropped", count_,
                        pictures_, FramePacer::now() - began_, pacer_->dropped()));
    return count_;
}

long long WindowRun::play(World& world, const RunOptions& o, Autoplay* bot) {
    using Steady = std::chrono::steady_clock;
    const auto frame =
        std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(1.0 / o.fps));
    begin(world, o, bot);
    // Display frames at the game's rate: sleep to the next one's time; a late one moves the
    // schedule on, and the pacer runs the frames that fell due meanwhile.
    auto due = Steady::now();
    while (tick(world)) {
        due += frame;
        const auto now = Steady::now();
        if (now < due)
            std::this_thread::sleep_until(due);
        else
            due = now;
    }
    return finish(world);
}

}  // namespace vezu::app
