#include "app/WindowRun.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <fmt/format.h>

#include "app/Autoplay.hpp"
#include "app/Dump.hpp"
#include "app/InputBridge.hpp"
#include "app/PlayerShell.hpp"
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
                                           const ComponentRegistry& registry, InputMap map,
                                           PlayerShell& shell) {
    std::unique_ptr<WindowRun> run(new WindowRun());
    // --fullscreen asks for this run; otherwise the player's option does.
    run->fullscreen_ = o.fullscreen || shell.options().fullscreen;
    RunOptions opened = o;
    opened.fullscreen = run->fullscreen_;
    if (!run->open_window(world, opened)) return nullptr;
    run->open_tools(world, o, registry, std::move(map));
    run->shell_ = &shell;
#ifndef __EMSCRIPTEN__
    shell.set_fullscreen_offered(true);
#endif
    shell.set_recorder([input = run->input_](const std::string& element) {
        input->record_later(element == "escape" ? ScriptStep::key_to("escape", true)
                                                : ScriptStep::click_on(element));
    });
    run->open_haptic();
    run->audio_->set_cue_heard([r = run.get()](std::string_view cue) { r->heard(cue); });
    shell.set_changed([r = run.get()](const PlayerOptions& options) { r->apply(options); });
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
    quality_forced_ = !o.quality_text.empty();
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
    // P's pause lets the voices go only when no page of the player's holds them too.
    tools.hold_sound = [this](bool held) {
        audio_->set_paused(held || (shell_ != nullptr && shell_->holds_frames()));
    };
    tools_ = std::make_unique<WindowTools>(world, *window_, registry, *input_, tools, say);
    // The canvas lays out in the window's pixels from the first frame on.
    const WindowSize size = window_->size();
    input_->set_size(size);
    if (!size.empty())
        if (CameraViews* views = world.service<CameraViews>())
            views->set_screen_size(size.pixels.x, size.pixels.y);
    set_screen_shape(world, o.safe_area ? *o.safe_area : window_->safe_insets(),
                     o.dpi ? *o.dpi : window_->pixels_per_inch());
    // A player at a window has a browser; the trace records the address either way.
    if (Browser* browser = world.service<Browser>()) browser->set_system_opener(true);
}

WindowRun::~WindowRun() {
    if (shell_ != nullptr) {
        shell_->set_changed(nullptr);
        shell_->set_recorder(nullptr);
    }
    if (audio_) audio_->set_cue_heard(nullptr);
    if (haptic_ != nullptr) SDL_HapticClose(haptic_);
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

void WindowRun::apply(const PlayerOptions& o) {
    audio_->set_bus_volume(SoundBus::music, o.music_gain());
    audio_->set_bus_volume(SoundBus::effects, o.effects_gain());
    if (renderer_) renderer_->set_text_scale(o.text_scale());
#ifndef __EMSCRIPTEN__
    if (o.fullscreen != fullscreen_ && window_) {
        fullscreen_ = o.fullscreen;
        if (SDL_SetWindowFullscreen(window_->sdl_window(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) !=
            0)
            say(std::string("fullscreen could not be switched: ") + SDL_GetError());
    }
#endif
    // --quality holds for its run, as --fullscreen does.
    if (!quality_forced_)
        set_quality(o.quality == PlayerOptions::Quality::low ? RenderQuality::low : RenderQuality::high);
}

void WindowRun::open_haptic() {
    // A phone's vibrator is a haptic device of its own; pads rumble through their controller.
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;
    for (int k = 0; k < SDL_NumHaptics() && haptic_ == nullptr; ++k) {
        SDL_Haptic* h = SDL_HapticOpen(k);
        if (h == nullptr) continue;
        if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0)
            haptic_ = h;
        else
            SDL_HapticClose(h);
    }
}

void WindowRun::heard(std::string_view cue) {
    if (shell_ == nullptr) return;
    const ShellLayout::Rumble* r = shell_->rumble_for(cue);
    if (r == nullptr) return;
    input_->rumble(r->strength, r->ms);
    if (haptic_ != nullptr) SDL_HapticRumblePlay(haptic_, r->strength, static_cast<Uint32>(r->ms));
#ifdef __EMSCRIPTEN__
    EM_ASM(
        {
            if (navigator.vibrate) navigator.vibrate($0);
        },
        r->ms);
#endif
}

namespace {

bool is_pointer(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return e.button.which != SDL_TOUCH_MOUSEID;
        case SDL_MOUSEMOTION:
            return e.motion.which != SDL_TOUCH_MOUSEID;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            return e.tfinger.touchId != SDL_MOUSE_TOUCHID;
        default:
            return false;
    }
}

bool is_game_input(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEWHEEL:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return true;
        default:
            return is_pointer(e);
    }
}

}  // namespace

bool WindowRun::shell_takes(const SDL_Event& e) {
    const WindowSize size = window_->size();
    const InputMap& map = input_->map();
    const std::string& back = shell_->back_action();
    // The back action: a key or a pad's button the input map gives it.
    auto is_back = [&](const std::string& action_key, const std::map<std::string, std::string>& by) {
        auto it = by.find(action_key);
        return it != by.end() && it->second == back;
    };
    bool taken = false;
    if (e.type == SDL_KEYDOWN && e.key.repeat == 0 &&
        is_back(WindowInput::key_name(e.key.keysym.sym), map.keys)) {
        taken = shell_->back();
    } else if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const char* name =
            SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.cbutton.button));
        if (name != nullptr && is_back(name, map.controller)) taken = shell_->back();
    }
    if (!taken && is_pointer(e) && e.type != SDL_MOUSEMOTION && e.type != SDL_FINGERMOTION) {
        const bool mouse = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP;
        if (mouse && e.button.button != SDL_BUTTON_LEFT) return shell_->holds_frames();
        const glm::vec2 at =
            mouse ? input_->to_pixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y), size)
                  : input_->finger_to_pixels(e.tfinger.x, e.tfinger.y, size);
        const bool down = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_FINGERDOWN;
        shell_->set_screen({static_cast<float>(size.pixels.x), static_cast<float>(size.pixels.y)});
        if (down && shell_->covers(at)) {
            // Acted on at the release, as a button is: the game never sees this touch.
            shell_press_ = true;
            taken = true;
        } else if (!down && shell_press_) {
            shell_press_ = false;
            shell_->tap(at);
            taken = true;
        }
    }
    if (!taken && (shell_press_ && is_pointer(e))) taken = true;
    follow_shell();
    return taken || (shell_->holds_frames() && is_game_input(e));
}

void WindowRun::follow_shell() {
    // While a page is open the game hears nothing; nothing stays held into it either.
    if (shell_->holds_frames() && !shell_was_open_) {
        input_->release_all();
        audio_->set_paused(true);
    } else if (!shell_->holds_frames() && shell_was_open_ && !tools_->paused()) {
        audio_->set_paused(false);
    }
    shell_was_open_ = shell_->holds_frames();
}

void WindowRun::set_quality(RenderQuality quality) {
    if (renderer_ != nullptr) renderer_->set_quality(quality);
}

void WindowRun::route(const SDL_Event& e, World& world) {
    if (e.type == SDL_AUDIODEVICEREMOVED && e.adevice.iscapture == 0)
        audio_->device_removed(e.adevice.which);
    else if (!tools_->takes(e, world) && !shell_takes(e))
        input_->handle(e, window_->size());
}

bool WindowRun::render(World& world, const WindowSize& size, std::string& error) {
    try {
        const ContentLibrary* content = world.service<ContentLibrary>();
        const PictureSwitches& shown =
            tools_->before_picture(content ? content->strings().text("window.paused", "Paused") : "Paused");
        renderer_->set_debug_shown(shown.overlay, shown.physics, shown.navmesh);
        renderer_->set_banner(shown.banner);
        shell_->set_screen({static_cast<float>(size.pixels.x), static_cast<float>(size.pixels.y)});
        renderer_->set_shell(shell_->boxes());
        renderer_->draw(world, size.pixels.x, size.pixels.y);
        tools_->draw(world);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

void WindowRun::follow_screen_shape(World& world) {
    // The flags stand for a phone the window is not; else the display says, as it changes.
    const std::array<float, 4> insets = window_->safe_insets();
    set_screen_shape(world, options_ && options_->safe_area ? *options_->safe_area : insets,
                     options_ && options_->dpi ? *options_->dpi : window_->pixels_per_inch());
}

void WindowRun::draw(World& world) {
    const WindowSize size = window_->size();
    input_->set_size(size);
    follow_screen_shape(world);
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
    if (shell_->holds_frames()) {
        // The player's pages: outside game time, as the P pause.
        pacer_->hold(FramePacer::now());
    } else if (tools_->paused()) {
        steps = tools_->take_step() ? 1 : 0;
        pacer_->hold(FramePacer::now());
    } else {
        steps = pacer_->frames_due(FramePacer::now(), tools_->pace());
    }
    // A script's step may open the player's pages inside a frame: no further frame then.
    for (int k = 0; k < steps && running_ && !shell_->holds_frames(); ++k)
        step(world);
    // A script's step may have opened or closed them.
    follow_shell();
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
