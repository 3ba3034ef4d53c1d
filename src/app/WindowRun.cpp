#include "app/WindowRun.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "app/Autoplay.hpp"
#include "app/Dump.hpp"
#include "platform/audio/AudioDevice.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/content/Content.hpp"
#include "platform/content/Schema.hpp"
#include "platform/debug/Overlay.hpp"
#include "platform/io/Browser.hpp"
#include "platform/io/SettingsStore.hpp"
#include "platform/render/GL.hpp"
#include "platform/render/Renderer.hpp"
#include "platform/scene/World.hpp"
#include "platform/tools/DevUi.hpp"
#include "platform/tools/Inspector.hpp"
#include "platform/window/Png.hpp"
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

bool write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    const bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return f != nullptr && std::fclose(f) == 0 && ok;
}

// Every file under the content folder with its size and modification time: a change to any of
// them changes this text.
std::string content_stamp(const std::string& root) {
    std::string stamp;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto size = it->file_size(ec);
        const auto time = it->last_write_time(ec).time_since_epoch().count();
        stamp += fmt::format("{} {} {}\n", it->path().string(), size, time);
    }
    return stamp;
}

// A key or press that ends a pause; letting go of one does nothing.
bool is_press(const SDL_Event& e) {
    return (e.type == SDL_KEYDOWN && e.key.repeat == 0) || e.type == SDL_MOUSEBUTTONDOWN ||
           e.type == SDL_FINGERDOWN || e.type == SDL_CONTROLLERBUTTONDOWN;
}

bool is_input(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return true;
        default:
            return false;
    }
}

}  // namespace

PauseEffect pause_effect(const SDL_Event& e, bool paused, bool pause_on_focus_loss) {
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        return pause_on_focus_loss && !paused ? PauseEffect::pause : PauseEffect::none;
    if (!paused || !is_input(e)) return PauseEffect::none;
    return is_press(e) ? PauseEffect::resume : PauseEffect::swallow;
}

bool wants_window(const RunOptions& o) {
#ifdef __EMSCRIPTEN__
    return !o.headless;  // a page always has its canvas
#endif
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
    run->renderer_ = std::make_unique<Renderer>(&Window::context_current);
    if (!run->renderer_->init(find_font(), error)) {
        std::fprintf(stderr, "vezu: the renderer cannot start (%s); running headless\n", error.c_str());
        return nullptr;
    }
    // No sound device is no reason to stop: one line, and the game plays silent.
    run->audio_ = std::make_unique<AudioDevice>([](const std::string& line) { say(line); });
    if (std::string warning; !run->audio_->open(warning)) say(warning);
    run->audio_->connect(world);
    run->input_ = &world.emplace_service<WindowInput>(world, registry, std::move(map));
    // Always recorded, so that F9 can save the session so far without --record.
    run->input_->set_recording(true);
    run->registry_ = &registry;
    run->watch_ = o.watch;
    // The bot plays on with nobody at the window: losing focus does not stop it.
    run->pause_on_focus_loss_ = !o.autoplay;
    std::string ui_error;
    run->dev_ui_ = DevUi::open(*run->window_, ui_error);
    if (!run->dev_ui_) say("no inspector and no pause banner: " + ui_error);
    run->inspector_ = std::make_unique<Inspector>(world, registry);
    run->inspector_->on_edit(
        [run = run.get()](ScriptStep step) { run->unstamped_edits_.push_back(std::move(step)); });
    if (const ContentLibrary* content = world.service<ContentLibrary>())
        if (o.watch) run->content_stamp_ = content_stamp(content->root());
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
    // ImGui's backends go before the window and its context do.
    dev_ui_.reset();
    if (input_ != nullptr) input_->close_controllers();
}

bool WindowRun::closed() const {
    return window_->closed();
}

bool WindowRun::pump(World& world) {
    return window_->poll([this, &world](const SDL_Event& e) {
        if (e.type == SDL_AUDIODEVICEREMOVED && e.adevice.iscapture == 0) {
            audio_->device_removed(e.adevice.which);
            return;
        }
        const PauseEffect pause = pause_effect(e, controls_.paused, pause_on_focus_loss_);
        if (pause == PauseEffect::pause) set_paused(true, "the window lost focus", world);
        if (e.type == SDL_KEYDOWN && e.key.repeat == 0) {
            switch (e.key.keysym.sym) {
                case SDLK_F1:
                    renderer_->set_overlay_shown(!renderer_->overlay_shown());
                    controls_.overlay_shown = renderer_->overlay_shown();
                    say(std::string("enemy overlay ") + (renderer_->overlay_shown() ? "shown" : "hidden") +
                        (overlay_gathered_ ? "" : " (nothing is gathered for it: start with --overlay)"));
                    return;
                case SDLK_F2:
                    if (!dev_ui_) {
                        say("the inspector cannot open: Dear ImGui did not start");
                        return;
                    }
                    inspector_->set_shown(!inspector_->shown());
                    // Every kind is captured only while someone looks at it (the bot takes its own
                    // kinds anyway); the file it writes is the same.
                    world.trace().capture(inspector_->shown());
                    if (!world.service<Autoplay>()) world.trace().clear_captured();
                    return;
                case SDLK_F5:
                    reload_asked_ = true;
                    return;
                case SDLK_F9:
                    save_asked_ = true;
                    return;
                case SDLK_F12:
                    shot_asked_ = true;
                    return;
                case SDLK_p:
                case SDLK_PAUSE:
                    if (!(dev_ui_ && inspector_->shown() && dev_ui_->handle(e))) {
                        set_paused(!controls_.paused, "P", world);
                        return;
                    }
                    return;
                default:
                    break;
            }
        }
        // The panel takes what lands on it; the game never sees those.
        if (dev_ui_ && inspector_->shown() && dev_ui_->handle(e)) return;
        // Paused, a touch or key only resumes; it reaches the game neither now nor later.
        if (pause == PauseEffect::resume) set_paused(false, "", world);
        if (pause == PauseEffect::resume || pause == PauseEffect::swallow) return;
        input_->handle(e, window_->size());
    });
}

void WindowRun::set_paused(bool on, const char* why, World& world) {
    if (on == controls_.paused) return;
    controls_.paused = on;
    controls_.step_once = false;
    // Held keys and fingers are let go, as when the window loses focus: nothing stays pressed
    // through a pause whose releases the game never sees.
    if (on) input_->release_all();
    // Every voice holds while the window is paused.
    audio_->set_paused(on);
    if (on)
        say(fmt::format("paused at frame {} ({}); a touch or a key resumes", world.clock().frame(), why));
    else
        say(fmt::format("resumed at frame {}", world.clock().frame()));
}

void WindowRun::draw(World& world) {
    const WindowSize size = window_->size();
    input_->set_size(size);
    // Minimized or resized to nothing: no picture, and the canvas keeps its last layout.
    if (!drawing_ || size.empty() || !window_->begin_frame()) return;
    try {
        renderer_->set_banner(controls_.paused ? "Paused" : "");
        renderer_->draw(world, size.pixels.x, size.pixels.y);
        draw_dev_ui(world);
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

void WindowRun::draw_dev_ui(World& world) {
    // Closed and with nothing to say, the panel costs nothing.
    const bool shown = inspector_->shown();
    if (!dev_ui_ || (!shown && content_error_.empty())) return;
    dev_ui_->begin_frame();
    if (shown) {
        const bool overlay = controls_.overlay_shown;
        const bool paused = controls_.paused;
        inspector_->draw(controls_);
        if (controls_.overlay_shown != overlay) renderer_->set_overlay_shown(controls_.overlay_shown);
        // Drawn from the next picture on, and kept when the panel closes, as F1's overlay is.
        renderer_->set_physics_shown(controls_.physics_shown);
        renderer_->set_navmesh_shown(controls_.navmesh_shown);
        // The panel's pause is the same pause as P's, with its release of held input.
        if (controls_.paused != paused) {
            const bool step = controls_.step_once;
            controls_.paused = paused;
            set_paused(!paused, "the inspector", world);
            controls_.step_once = step;
        }
    }
    if (!content_error_.empty())
        DevUi::error_box(
            "Content error: the old content stays until the file is fixed (F5 or --watch reloads)",
            content_error_);
    dev_ui_->end_frame();
}

std::string WindowRun::saved_data_dir() const {
    // A run that saves nothing (:memory:) puts them in the current folder.
    fs::path dir = store_path_ == ":memory:" ? fs::current_path() : fs::path(store_path_).parent_path();
    if (dir.empty()) dir = fs::current_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir.string();
}

std::string WindowRun::next_shot_path() const {
    const fs::path dir = saved_data_dir();
    std::error_code ec;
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
        renderer_->set_banner(controls_.paused ? "Paused" : "");
        renderer_->draw(world, size.pixels.x, size.pixels.y);
        draw_dev_ui(world);
    } catch (const std::exception& e) {
        say("no picture for --screenshot " + path + ": " + e.what());
        return;
    }
    if (!write_png(path, size.pixels.x, size.pixels.y, window_->read_pixels(size.pixels.x, size.pixels.y),
                   screenshot_width_))
        say("--screenshot " + path + ": cannot be written");
}

std::string recording_text(const nlohmann::ordered_json& input, const nlohmann::ordered_json& edits) {
    // An edit comes before the window's input of the same frame: it was made before that frame
    // ran, and a script's steps of one time run in file order. One step a line, as a person
    // would write a script.
    std::string text = "{\"steps\": [";
    std::size_t i = 0, k = 0, n = 0;
    while (i < input.size() || k < edits.size()) {
        const bool edit_first =
            k < edits.size() && (i >= input.size() || edits[k]["at"].get<double>() <=
                                                          input[i]["at"].get<double>() + Clock::kEpsilon);
        text += (n++ ? ",\n  " : "\n  ") + (edit_first ? edits[k++] : input[i++]).dump();
    }
    text += n == 0 ? "]}\n" : "\n]}\n";
    return text;
}

std::string WindowRun::record_text() const {
    return recording_text(input_->recorded(), edits_);
}

void WindowRun::write_record(const std::string& path) const {
    if (!write_text(path, record_text()))
        say("--record " + path + ": cannot be written");
    else
        say(fmt::format("{} recorded step(s) in {}", input_->recorded().size() + edits_.size(), path));
}

void WindowRun::save_session(World& world) {
    // Named by the date and time of the press; a second press in the same second gets a number.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const fs::path dir = saved_data_dir();
    std::error_code ec;
    std::string base = std::string("vezu-session-") + stamp;
    for (int n = 2; fs::exists(dir / (base + ".json"), ec) && n < 100; ++n)
        base = fmt::format("vezu-session-{}-{}", stamp, n);
    const std::string script = (dir / (base + ".json")).string();
    const std::string dump = (dir / (base + "-dump.json")).string();
    if (!write_text(script, record_text()) || !write_text(dump, dump_text(world, *registry_))) {
        say("F9: the session could not be saved in " + dir.string());
        return;
    }
    say(fmt::format("F9 saved frame {}: the recording in {} and the dump in {}", world.clock().frame(),
                    script, dump));
}

void WindowRun::reload_content(World& world, const char* why) {
    ContentLibrary* content = world.service<ContentLibrary>();
    if (content == nullptr) return;
    try {
        // On an error the library keeps what it had: the scene plays on with the old content.
        content->load();
    } catch (const std::exception& e) {
        if (content_error_ != e.what()) say(std::string("content error (") + why + "): " + e.what());
        content_error_ = e.what();
        return;
    }
    content_error_.clear();
    // The way the game loads a scene: at the end of the next frame, the old one unloaded first.
    const int scene = world.scenes().active_index();
    world.scenes().load(scene);
    say(fmt::format("content reloaded from {} ({}); scene {} restarted", content->root(), why, scene));
}

void WindowRun::watch_content(World& world) {
    const auto now = std::chrono::steady_clock::now();
    if (!watch_ || now < next_watch_) return;
    next_watch_ = now + std::chrono::seconds(1);
    const ContentLibrary* content = world.service<ContentLibrary>();
    if (content == nullptr) return;
    std::string stamp = content_stamp(content->root());
    if (stamp == content_stamp_) return;
    content_stamp_ = std::move(stamp);
    reload_content(world, "a file changed");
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
    // Whether the run has reached its end, asked before each frame.
    auto finished = [&]() {
        if (o.frames) return count >= *o.frames;
        if (!o.seconds && !to_goal) return false;
        if (count > 0 && to_goal && bot->done()) return true;
        if (count > 0 && o.seconds && clock.time() + clock.delta_time() > *o.seconds + Clock::kEpsilon)
            return true;
        if (count > 0 && clock.real_time() + clock.unscaled_delta_time() > real_limit + Clock::kEpsilon) {
            if (to_goal)
                world.log().line(
                    fmt::format("run: game time stood at {:.3f} s; the bot stopped after {} frames",
                                clock.time(), clock.frame() + 1));
            else
                world.log().line(
                    fmt::format("run: game time stood at {:.3f} s of {} s; stopped after {} frames",
                                clock.time(), *o.seconds, clock.frame() + 1));
            return true;
        }
        return false;
    };
    // As headless: the bot looks before the load its goal asks for is built, and a run that ends
    // there never builds the next scene. The inspector gets what the bot takes.
    if (to_goal)
        world.set_scene_load_gate([this, &world, bot] {
            if (inspector_->shown()) inspector_->take_events(world.trace().captured());
            bot->observe();
            return !bot->done();
        });
    auto due = Steady::now();
    bool running = !finished();
    while (running) {
        if (!pump(world)) break;  // closed: the store has committed every write already
        if (reload_asked_) {
            reload_asked_ = false;
            reload_content(world, "F5");
        }
        watch_content(world);
        // The frames this display frame runs: one at the normal pace, none while paused (or the
        // one asked for by the inspector's step), fewer or more at its pace. Pacing is real time
        // only: the game's time scale and its frames are the same at any pace.
        int steps = 0;
        if (controls_.paused) {
            steps = controls_.step_once ? 1 : 0;
            controls_.step_once = false;
        } else {
            pace_budget_ += std::clamp(static_cast<double>(controls_.pace), 0.05, 4.0);
            steps = std::min(4, static_cast<int>(std::floor(pace_budget_)));
            pace_budget_ -= steps;
        }
        for (int k = 0; k < steps && running; ++k) {
            try {
                world.step();
            } catch (...) {
                // The game's code threw: the runner stops the run; what led there is kept for a replay.
                if (!o.record.empty()) write_record(o.record);
                throw;
            }
            ++count;
            // Edits made before this frame are steps at its time: it is the first that ran with them.
            for (ScriptStep& step : unstamped_edits_) {
                step.at = clock.time();
                edits_.push_back(script_step_json(step));
            }
            unstamped_edits_.clear();
            if (inspector_->shown()) {
                inspector_->take_events(world.trace().captured());
                if (bot == nullptr) world.trace().clear_captured();
            }
            if (bot != nullptr) bot->observe();
            running = !finished();
        }
        // A paced window has the time: its trace file is whole up to the last frame shown, should
        // the session be killed.
        world.trace().flush();
        if (save_asked_) {
            save_asked_ = false;
            save_session(world);
        }
        draw(world);
        window_->show();
        // After the frame ran, whether or not a picture was drawn.
        audio_->present(world);

        // Frame n at its real time: sleep to it; a slow frame moves the schedule on (the game
        // slows down) rather than running frames in a burst to catch up.
        due += frame;
        const auto now = Steady::now();
#ifdef __EMSCRIPTEN__
        // The page counts the frames shown, for its measures of speed and of the first picture.
        EM_ASM({
            Module["vezuFrames"] = (Module["vezuFrames"] || 0) + 1;
            if (!Module["vezuFirstFrame"]) Module["vezuFirstFrame"] = performance.now();
        });
        // The browser draws and delivers events only once the page has the thread back.
        emscripten_sleep(now < due
                             ? static_cast<unsigned>(
                                   std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count())
                             : 0);
        if (now >= due) due = now;
#else
        if (now < due)
            std::this_thread::sleep_until(due);
        else
            due = now;
#endif
    }
    // The gate holds this window; the world outlives it.
    world.set_scene_load_gate(nullptr);
    if (!o.screenshot.empty()) write_screenshot(world, o.screenshot);
    if (!o.record.empty()) write_record(o.record);
    return count;
}

}  // namespace vezu::app
