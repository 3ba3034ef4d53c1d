#include "app/Runner.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

#include <SDL_locale.h>
#include <fmt/format.h>
#include <CLI/CLI.hpp>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "app/Autoplay.hpp"
#include "app/BalanceRecord.hpp"
#include "app/CueExport.hpp"
#include "app/Dump.hpp"
#include "app/InputBridge.hpp"
#include "app/PlayerOptions.hpp"
#include "app/PlayerShell.hpp"
#include "app/RunEnd.hpp"
#include "app/SchemaExport.hpp"
#include "app/Script.hpp"
#include "app/Version.hpp"
#include "app/WindowRun.hpp"
#include "game/DAT_Enums.hpp"
#include "game/GameRegistry.hpp"
#include "platform/content/Content.hpp"
#include "platform/content/Schema.hpp"
#include "platform/core/Files.hpp"
#include "platform/debug/Overlay.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/scene/World.hpp"

namespace vezu::app {

namespace {

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// Whether this run gets a window: a display is there (DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER
// set) and --headless was not asked for.
bool wants_window(const RunOptions& o) {
#ifdef __EMSCRIPTEN__
    return !o.headless;  // a page always has its canvas
#endif
    return !o.headless && (env_set("DISPLAY") || env_set("WAYLAND_DISPLAY") || env_set("SDL_VIDEODRIVER"));
}

// Exactly one line on standard error: the message is never split.
int refuse(std::string message) {
    // The message may hold text from the command line or from an exception, and either can contain
    // line breaks. Returning 2 lets callers refuse and leave in a single return statement.
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s\n", message.c_str());
    return 2;
}

const char* kFooter = R"(Script (--script FILE): {"steps": [{"at": SECONDS, ACTION}, ...]}. A step runs at the
input stage of the first frame whose game time reaches "at"; equal times keep file order.
Each step has exactly one action:
  "call": "[Path:]Class.operation", "args": [...]   on the object at Path, else the class's live
                                                     instance, else its first active one;
                                                     enum arguments by number
  "click": "UI/Panels/Title/btn_Level2", "count": 1  a press and release through the canvas
  "axis": "Vertical", "value": 1.0                   held until changed (-1..1)
  "key": "space", "down": true                       held until changed; "escape" is the back
                                                     action (the pause page in a level)
  "click": "Shell/Pause/Resume"                      a control of the player's pages
  "set": "[Path:]Class.field", "value": VALUE        a field, as content would write it

Trace (--trace FILE|-): one JSON object a line with "f" (frame), "t" (game time), "ev" and:
  scene index name          load index|name           store key kind value
  cue op cue fade [obj]     clip obj clip             group obj opacity interactable blocks
  active obj on             button obj on             text obj text
  stage stage               state obj of state        spawn obj template pos
  destroy obj               anim obj writes           log text
  timescale value           url url                   release

Dump (--dump FILE|-): at exit, {"f", "t", "scene", "store", "objects": [...]} as JSON.
Without --seconds or --frames a headless run lasts 10 s of game time, a window until it is closed.
Window keys: W/A/S/D or arrows walk, J/K attack, Q/E sidestep, Escape back or the pause page, P pause, F1 overlay,
F2 inspector, F5 reload content, F9 save the session (recording and dump), F12 screenshot.
Exit status: 0 after a run; 2 for a bad flag, script or content, with one line on standard error.)";

// "KEY=VALUE": a VALUE with a '.' is a number, else an integer.
std::optional<Pref> parse_pref(const std::string& text, std::string& error) {
    // The first '=' splits the text: "lives=3" gives the key "lives" and the integer 3,
    // "volume=0.5" a float. In "a=b=1" the value is "b=1", which then fails as an integer. An
    // empty key is refused, and so is an empty value further down.
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "expected KEY=VALUE";
        return std::nullopt;
    }
    Pref p;
    p.key = text.substr(0, eq);
    const std::string value = text.substr(eq + 1);
    const char* first = value.data();
    const char* last = value.data() + value.size();
    if (value.find('.') != std::string::npos) {
        // strtod reports a range error only through errno, so an old value has to be cleared
        // first. The result must also fit a float: "1.0e39" is a fine double but lies above the
        // largest float, about 3.4e38, and is refused.
        errno = 0;
        char* end = nullptr;
        double d = std::strtod(first, &end);
        if (value.empty() || end != last || errno == ERANGE || !std::isfinite(d) ||
            std::abs(d) > std::numeric_limits<float>::max()) {
            error = "\"" + value + "\" is not a number";
            return std::nullopt;
        }
        p.is_float = true;
        p.float_value = static_cast<float>(d);
        return p;
    }
    // Without a '.' only a whole integer passes. "12x" stops at the x, so ptr is not at the end;
    // "1e5" stops at the e in the same way; "3000000000" sets ec because it does not fit an int.
    int v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (value.empty() || ec != std::errc() || ptr != last) {
        error = "\"" + value + "\" is not a 32-bit integer (write a number with a '.')";
        return std::nullopt;
    }
    p.int_value = v;
    return p;
}

// 0 to kMaxFrames, digits only.
std::optional<long long> frame_count(const std::string& text) {
    // The whole text has to be used up: "12.5" stops at the '.' and is refused. A number too large
    // for a long long sets ec instead of wrapping round or being clamped.
    long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || v < 0 || v > kMaxFrames)
        return std::nullopt;
    return v;
}

std::optional<int> scene_number(const std::string& text) {
    // Nothing is returned for a text that is not entirely an int, and the caller then takes it as
    // a name: "2" is scene number 2, while "title" and "2b" are names.
    int v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// Whether the run will be able to write the file, leaving one that exists as it is and making none:
// a refused run must not truncate last run's dump. "" when it can, else why not.
std::string output_problem(const std::string& path) {
    std::string error;
    if (path == "-" || check_output_file(path, error)) return "";
    return error;
}

// The dump at the end of the run: standard output for "-".
bool write_file(const std::string& path, const std::string& text, std::string& error) {
    if (path == "-") {
        errno = 0;
        const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        if (std::fflush(stdout) == 0 && ok) return true;
        error = errno != 0 ? std::strerror(errno) : "a write failed";
        return false;
    }
    return write_whole_file(path, text, OutputFile::Mode::replace, error);
}

// Headless: frames back to back until the run's end. Returns how many ran. A page of the
// player's left open holds the frames, as in a window, but nobody is here to close it: the run
// ends there, with one line (on standard error only: the game never knows of the pause).
long long play(World& world, const RunEnd& end, Autoplay* bot, const std::function<void()>& after_frame,
               const PlayerShell* shell) {
    // The goal is a scene load: the bot looks before it is built, and a run that ends there never
    // builds the next scene.
    if (end.to_goal())
        world.set_scene_load_gate([bot] {
            bot->observe();
            return !bot->done();
        });
    long long count = 0;
    while (!end.reached(world, count)) {
        world.step();
        ++count;
        if (end.to_goal()) bot->observe();
        if (after_frame) after_frame();
        if (shell != nullptr && shell->holds_frames() && !end.reached(world, count)) {
            std::fprintf(stderr,
                         "vezu: run: the pause page was left open at frame %lld and nothing in the script "
                         "closes it; the run ends here\n",
                         world.clock().frame());
            break;
        }
    }
    return count;
}

}  // namespace

namespace {

using Difficulty = DAT_Enums::difficulty;

// A whole text as a finite number, or nothing.
std::optional<float> parse_number(const std::string& text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return static_cast<float>(v);
}

// "L,T,R,B": four pixel counts within a screen's size.
std::optional<std::array<float, 4>> parse_insets(const std::string& text) {
    std::array<float, 4> insets{};
    std::size_t at = 0;
    for (int k = 0; k < 4; ++k) {
        const std::size_t comma = k < 3 ? text.find(',', at) : text.size();
        if (comma == std::string::npos) return std::nullopt;
        const std::optional<float> v = parse_number(text.substr(at, comma - at));
        if (!v || !(*v >= 0.0f && *v <= static_cast<float>(kMaxScreenSize))) return std::nullopt;
        insets[static_cast<std::size_t>(k)] = *v;
        at = comma + 1;
    }
    return insets;
}

// "normal, easier or casual": the enumeration's own names.
std::string difficulty_choices() {
    const EnumInfo& info = enum_info<Difficulty>();
    std::string text;
    for (std::size_t k = 0; k < info.entries.size(); ++k)
        text += (k == 0                         ? ""
                 : k + 1 == info.entries.size() ? " or "
                                                : ", ") +
                std::string(info.entries[k].name);
    return text;
}

// What the flags hold as text until they are checked.
struct FlagTexts {
    std::vector<std::string> prefs;
    double seconds = 0.0;
    // Read as text: CLI11 would hold a number beyond a long long at its limit without a word.
    std::string frames;
    std::vector<std::string> skill;
    std::string difficulty = std::string(enum_info<Difficulty>().name_of(0));
    std::string safe_area;
    std::string dpi;
    CLI::Option* seconds_flag = nullptr;
    CLI::Option* frames_flag = nullptr;
    CLI::Option* autoplay_flag = nullptr;
};

void add_common_flags(CLI::App& app, CommonOptions& o, FlagTexts& t) {
    app.add_flag("--headless", o.headless, "run without a window (also the case when there is no display)");
    app.add_option("--content", o.content,
                   "content root (default: ../share/vezu/content beside the binary, else the repository's "
                   "content/ for a binary in its build tree)")
        ->type_name("DIR");
    app.add_option(
           "--lang", o.lang,
           "the language of the texts, such as cs (default: the system's; English where the content has "
           "no table for it)")
        ->type_name("CODE");
    app.add_option("--scene", o.scene, "first scene, by number or name (default 0, the title)")
        ->type_name("N|NAME");
    app.add_option("--store", o.store_path,
                   "settings store: a file, or :memory: to start empty and write nothing (default "
                   "$XDG_DATA_HOME/vezu/settings.db)")
        ->type_name("PATH|:memory:");
    app.add_option("--options", o.options_path,
                   "the player's options (volumes, vibration, text size, ...): a JSON file, or :memory: "
                   "to start from the defaults and keep nothing (default $XDG_CONFIG_HOME/vezu/options.json, "
                   "in a browser the page's storage)")
        ->type_name("FILE|:memory:");
    app.add_option("--pref", t.prefs,
                   "KEY=VALUE written to the store before the first scene loads; a VALUE with a '.' is a "
                   "number, else an integer; repeatable")
        ->type_name("KEY=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--nav-cache", o.nav_cache,
                   "keep built nav meshes in DIR, or off (default: $XDG_CACHE_HOME/vezu in a window, off "
                   "headless)")
        ->type_name("DIR|off");
    app.add_option("--seed", o.seed, "random seed (default 1)")->type_name("N");
    app.add_option("--fps", o.fps, "frames per second of the simulated clock (default 60)")->type_name("N");
    t.seconds_flag =
        app.add_option("--seconds", t.seconds, "how long to run, in game time (default 10)")->type_name("T");
    t.frames_flag = app.add_option("--frames", t.frames, "how many frames to run")->type_name("N");
    t.seconds_flag->excludes(t.frames_flag);
    app.add_option("--script", o.script, "timed inputs and calls, JSON (see below)")->type_name("FILE");
    app.add_option("--trace", o.trace, "events as JSON lines, to FILE or - for standard output")
        ->type_name("FILE|-");
    app.add_option("--dump", o.dump,
                   "at exit, every object with its fields and the store's keys, to FILE or -")
        ->type_name("FILE|-");
    app.add_option(
           "--width", o.width,
           "screen width: the window's (default 1280), headless the canvas's and the camera's (default 1920)")
        ->type_name("N");
    app.add_option(
           "--height", o.height,
           "screen height: the window's (default 720), headless the canvas's and the camera's (default 1080)")
        ->type_name("N");
    app.add_option("--safe-area", t.safe_area,
                   "the screen's safe-area insets in pixels, left, top, right and bottom (a phone's notch "
                   "and bars), which the canvas keeps its controls and texts out of")
        ->type_name("L,T,R,B");
    app.add_option("--dpi", t.dpi,
                   "the screen's pixels per inch, by which the stick and the buttons keep their least size "
                   "in millimetres (default: the window's display; headless unknown)")
        ->type_name("N");
    app.add_flag(
        "--overlay", o.overlay,
        "gather the enemy debug overlay (ranges, paths) from the first frame; F1 shows it in the window");
    auto* verbose = app.add_flag("--verbose", o.verbose,
                                 "echo the whole developer log on standard error (by default only its "
                                 "warnings; the trace always has every line)");
    app.add_flag("--quiet", o.quiet, "keep even the developer log's warnings off standard error")
        ->excludes(verbose);
}

void add_window_flags(CLI::App& app, WindowOptions& o) {
    app.add_flag("--fullscreen", o.fullscreen, "window: fill the screen");
    app.add_option("--quality", o.quality_text,
                   std::string("window: the picture's quality, low (phones, the browser: cheaper shadows and "
                               "lights) or high (default ") +
                       name_of(kDefaultRenderQuality) + "); the game plays the same at either")
        ->type_name("low|high");
    app.add_option("--screenshot", o.screenshot, "window: the last frame as a PNG at exit")
        ->type_name("FILE");
    app.add_option("--screenshot-width", o.screenshot_width,
                   "window: --screenshot's picture scaled down to this width (keeping its shape)")
        ->type_name("N");
    app.add_option(
           "--record", o.record,
           "window: what the player did (keys, button clicks, the stick's axes), written at exit as a "
           "--script file")
        ->type_name("FILE");
    app.add_flag("--watch", o.watch,
                 "window: reload the content folder and restart the scene when a file in it is saved "
                 "(F5 does it by hand)");
}

void add_bot_flags(CLI::App& app, BotOptions& o, FlagTexts& t) {
    t.autoplay_flag =
        app.add_option(
               "--autoplay", t.skill,
               "the game plays itself from the scene on: without --seconds or --frames until the first "
               "level it plays is finished (exit 0) or 10 minutes of game time have passed (exit 1); "
               "\"novice\" plays as a beginner would (slower, no sidesteps, one attack button), "
               "\"human\" as a player with a human's reaction times, aim and thumbs (seeded by --seed)")
            ->expected(0, 1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->type_name("[novice|human]");
    app.add_option("--difficulty", t.difficulty,
                   "the difficulty the bot picks before a wave fight: " + difficulty_choices() +
                       " (default " + t.difficulty + ")")
        ->type_name("NAME");
    app.add_option(
           "--balance-out", o.balance_out,
           "with --autoplay: at the end, one JSON line about the run (level, seed, difficulty, profile, "
           "finished, deaths, damage by enemy kind, time per wave, kills, score, health over time), "
           "appended to FILE")
        ->type_name("FILE");
}

void add_export_flags(CLI::App& app, ExportOptions& o) {
    auto* cue = app.add_option("--cue", o.cue, "write this cue's sound to the --out file and exit")
                    ->type_name("NAME");
    auto* cue_out = app.add_option("--out", o.cue_out, "the WAV file --cue writes")->type_name("FILE.wav");
    cue->needs(cue_out);
    cue_out->needs(cue);
    // Packaging and content tools: each answers and exits.
    app.set_version_flag("--version", version_text(),
                         "print the version (and the commit it was built from) and exit");
    app.add_option("--schema", o.schema_dir,
                   "write a JSON Schema for every kind of content file into DIR (made when missing) and exit")
        ->type_name("DIR");
}

// The platform's first preferred locale ("cs_CZ"), where the environment names none.
std::string preferred_locale() {
    SDL_Locale* locales = SDL_GetPreferredLocales();
    std::string out;
    if (locales != nullptr && locales[0].language != nullptr) {
        out = locales[0].language;
        if (locales[0].country != nullptr) out += std::string("_") + locales[0].country;
    }
    SDL_free(locales);
    return out;
}

std::optional<int> check_common(const CLI::App& app, RunOptions& o, const FlagTexts& t) {
    if (t.seconds_flag->count() > 0) o.seconds = t.seconds;
    if (app.count("--width") > 0) o.window_width = o.width;
    if (app.count("--height") > 0) o.window_height = o.height;
    if (t.frames_flag->count() > 0) {
        o.frames = frame_count(t.frames);
        if (!o.frames)
            return refuse(fmt::format("vezu: --frames {}: expected a whole number of frames from 0 to {}",
                                      t.frames, kMaxFrames));
    }
    // Checked here rather than by CLI11's range checks, whose texts print the whole double range.
    if (!(o.fps >= kMinFps && o.fps <= kMaxFps))
        return refuse(
            fmt::format("vezu: --fps {}: expected {} to {} frames per second", o.fps, kMinFps, kMaxFps));
    if (o.seconds && !(*o.seconds >= 0.0 && *o.seconds <= kMaxSeconds))
        return refuse(fmt::format("vezu: --seconds {}: expected 0 to {} seconds of game time", *o.seconds,
                                  kMaxSeconds));
    if (o.width < 1 || o.height < 1 || o.width > kMaxScreenSize || o.height > kMaxScreenSize)
        return refuse(
            fmt::format("vezu: --width {} --height {}: expected a screen size from 1x1 to {}x{} pixels",
                        o.width, o.height, kMaxScreenSize, kMaxScreenSize));
    if (app.count("--safe-area") > 0) {
        o.safe_area = parse_insets(t.safe_area);
        if (!o.safe_area)
            return refuse(
                fmt::format("vezu: --safe-area {}: expected four pixel counts L,T,R,B, each 0 to {}",
                            t.safe_area, kMaxScreenSize));
    }
    if (app.count("--dpi") > 0) {
        const std::optional<float> dpi = parse_number(t.dpi);
        if (!dpi || !(*dpi >= 1.0f && *dpi <= 10000.0f))
            return refuse(fmt::format("vezu: --dpi {}: expected pixels per inch, 1 to 10000", t.dpi));
        o.dpi = dpi;
    }
    for (const auto& text : t.prefs) {
        std::string error;
        auto p = parse_pref(text, error);
        if (!p) return refuse("vezu: --pref " + text + ": " + error);
        o.prefs.push_back(*p);
    }
    if (app.count("--lang") > 0) {
        const std::optional<std::string> code = language_code(o.lang);
        if (!code)
            return refuse("vezu: --lang " + o.lang +
                          ": expected a language code, letters with an optional region (cs, pt-BR)");
        o.lang = *code;
        o.lang_asked = true;
    } else {
        o.lang = system_language([](const char* name) { return std::getenv(name); }, preferred_locale);
    }
    if (o.scene.empty()) return refuse("vezu: --scene: expected a number or a name");
    if (o.script.empty() && app.count("--script") > 0) return refuse("vezu: --script: expected a file");
    return std::nullopt;
}

std::optional<int> check_window(WindowOptions& o) {
    if (!o.quality_text.empty()) {
        const std::optional<RenderQuality> quality = render_quality_named(o.quality_text);
        if (!quality) return refuse("vezu: --quality " + o.quality_text + ": expected low or high");
        o.quality = *quality;
    }
    if (o.screenshot_width < 0 || o.screenshot_width > kMaxScreenSize)
        return refuse(fmt::format("vezu: --screenshot-width {}: expected a width in pixels, 0 to {}",
                                  o.screenshot_width, kMaxScreenSize));
    return std::nullopt;
}

std::optional<int> check_bot(RunOptions& o, const FlagTexts& t) {
    o.autoplay = t.autoplay_flag->count() > 0;
    // Given more than once, the last one counts.
    if (!t.skill.empty() && !t.skill.back().empty()) {
        if (t.skill.back() != "novice" && t.skill.back() != "human")
            return refuse("vezu: --autoplay " + t.skill.back() +
                          ": expected nothing, \"novice\" or \"human\"");
        o.autoplay_skill = t.skill.back();
    }
    const std::optional<int> difficulty = enum_info<Difficulty>().value_of(t.difficulty);
    if (!difficulty)
        return refuse("vezu: --difficulty " + t.difficulty + ": expected " + difficulty_choices());
    o.difficulty = *difficulty;
    if (!o.balance_out.empty() && !o.autoplay)
        return refuse("vezu: --balance-out " + o.balance_out + ": needs --autoplay, whose run it describes");
    // It watches the headless loop's frames; a window paces its own.
    if (!o.balance_out.empty() && !o.headless)
        return refuse("vezu: --balance-out " + o.balance_out + ": needs --headless");
    return std::nullopt;
}

}  // namespace

std::optional<int> parse_command_line(int argc, char** argv, RunOptions& o) {
    CLI::App app{
        "Vezu: a 3D action brawler. Without a window it runs headless: --headless plays a scene "
        "on a simulated clock, for tests, QA and level design.",
        "vezu"};
    app.footer(kFooter);
    FlagTexts texts;
    add_common_flags(app, o, texts);
    add_window_flags(app, o);
    add_bot_flags(app, o, texts);
    add_export_flags(app, o);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        return refuse(std::string("vezu: ") + e.what() + " (see --help)");
    }
    if (auto refused = check_bot(o, texts)) return refused;
    if (auto refused = check_common(app, o, texts)) return refused;
    return check_window(o);
}

namespace {

// What the check phase leaves for the play phase.
struct CheckedRun {
    ContentLibrary* content = nullptr;
    ScriptPlayer* player = nullptr;
    Script script;
    std::optional<int> number;  // the first scene by number, else by name
    InputMap input_map;         // what keys and controller buttons do in a window
    ShellLayout shell_layout;   // the player's pages: where their controls sit
    std::unique_ptr<OptionsFile> options;
    PlayerShell* shell = nullptr;
};

// The world a run plays in, and a cue export reads its content into.
WorldConfig world_config(const RunOptions& o) {
    WorldConfig config;
    config.fps = o.fps;
    config.seed = o.seed;
    // The player's store opens once everything has been checked: a refused run touches no file.
    config.store_path = ":memory:";
    // Held back until the checks pass, so that a refusal is one line and nothing else.
    config.echo_log = false;
    return config;
}

// Reads the content, the script and the input map into the world.
std::optional<int> load_content(World& world, const RunOptions& o, CheckedRun& checked) {
    const std::string root = o.content.empty() ? default_content_root() : o.content;
    if (root.empty())
        return refuse(
            "vezu: no content folder: none beside the binary (../share/vezu/content) and this binary is "
            "not in its build tree; name one with --content DIR");
    // A link loop or a path that cannot be looked at is refused as a missing folder is.
    if (std::error_code ec; !std::filesystem::is_directory(root, ec))
        return refuse("vezu: --content " + root + ": not a folder" + (ec ? " (" + ec.message() + ")" : ""));
    auto& content = world.emplace_service<ContentLibrary>(world, root);
    // First in the frame's input stage: scripted steps come before pointer events, axes and keys.
    auto& player = world.emplace_service<ScriptPlayer>(world, content.registry());
    register_game(world, content.registry());
    checked.content = &content;
    checked.player = &player;

    try {
        if (!o.script.empty()) checked.script = load_script(o.script, content.registry());
        content.set_language(o.lang, o.lang_asked);
        content.load();
        checked.input_map =
            load_content_input_map(root, content.display_path("input.json"), content.registry());
        checked.shell_layout = load_shell_layout(root, content.display_path("shell.json"));
        if (const std::string& a = checked.shell_layout.back_action;
            !checked.shell_layout.pause_scenes.empty() && !checked.input_map.actions.contains(a))
            throw ContentError(content.display_path("shell.json"), "/back_action",
                               "\"" + a + "\" is no action of input.json");
    } catch (const ContentError& e) {
        return refuse(e.what());
    } catch (const std::exception& e) {
        return refuse(std::string("vezu: content in ") + root + ": " + e.what());
    }
    return std::nullopt;
}

// Reads the content and the script and checks every flag against them before anything is
// written: a refused run is one line on standard error and touches no file but the trace's.
std::optional<int> check_run(World& world, const RunOptions& o, CheckedRun& checked) {
    if (auto refused = load_content(world, o, checked)) return refused;
    const std::string& root = checked.content->root();
    add_placeholder_scenes(world);

    checked.number = scene_number(o.scene);
    if (checked.number ? !world.scenes().has(*checked.number) : !world.scenes().has(o.scene)) {
        std::string known;
        for (int i : world.scenes().indices())
            known += (known.empty() ? "" : ", ") + std::to_string(i);
        return refuse("vezu: --scene " + o.scene + ": no such scene in " + root + " (scenes: " + known + ")");
    }

    const std::pair<const char*, const std::string*> outputs[] = {{"--dump", &o.dump},
                                                                  {"--screenshot", &o.screenshot},
                                                                  {"--record", &o.record},
                                                                  {"--balance-out", &o.balance_out}};
    for (const auto& [flag, path] : outputs) {
        if (path->empty()) continue;
        // A picture and a recording are files, never standard output.
        const bool file_only = path == &o.screenshot || path == &o.record;
        const std::string problem =
            *path == "-" && file_only ? "standard output is not a file" : output_problem(*path);
        if (!problem.empty())
            return refuse(fmt::format("vezu: {} {}: cannot be written: {}", flag, *path, problem));
    }
    // Last of the checks: opening the trace empties its file.
    std::string trace_error;
    if (!o.trace.empty() && !world.trace().open(o.trace, trace_error))
        return refuse("vezu: --trace " + o.trace + ": cannot be written: " + trace_error);
    return std::nullopt;
}

// Checked: from here on the run goes, and the log speaks. Opens the store, writes the prefs,
// opens the window when there is a display, hands the script over and adds the bot when asked;
// returns the bot or nullptr.
Autoplay* prepare_play(World& world, const RunOptions& o, CheckedRun& checked,
                       std::unique_ptr<WindowRun>& window) {
    if (!o.quiet) {
        for (const auto& line : o.verbose ? world.log().lines() : world.log().warnings())
            std::fprintf(stderr, "%s\n", line.c_str());
        world.log().set_echo(o.verbose ? DevLog::Echo::all : DevLog::Echo::warnings);
    }
    world.set_store(SettingsStore::open(o.store_path.empty() ? SettingsStore::default_path() : o.store_path,
                                        world.log()));
    for (const Pref& p : o.prefs) {
        if (p.is_float)
            world.store().set_float(p.key, p.float_value);
        else
            world.store().set_int(p.key, p.int_value);
    }
    set_screen_size(world, o.width, o.height);
    set_screen_shape(world, o.safe_area, o.dpi);
    // The player's pages, in every run: a script's Escape pauses headless as in the window.
    checked.options = std::make_unique<OptionsFile>(o.options_path, [](const std::string& line) {
        std::fprintf(stderr, "vezu: options: %s\n", line.c_str());
    });
    std::vector<std::string> back_presses;
    if (auto a = checked.input_map.actions.find(checked.shell_layout.back_action);
        a != checked.input_map.actions.end())
        back_presses = a->second.press;
    checked.shell = &world.emplace_service<PlayerShell>(
        world, checked.content->registry(), checked.shell_layout, std::move(back_presses), *checked.options);
    checked.shell->set_screen({static_cast<float>(o.width), static_cast<float>(o.height)});
    checked.player->set_shell(checked.shell);
    if (o.overlay)
        if (Overlay* overlay = world.service<Overlay>()) overlay->set_enabled(true);
    ContentLibrary& content = *checked.content;
    // Without a window to be had, one line has said why and the run goes on headless.
    if (wants_window(o))
        window = WindowRun::open(world, o, content.registry(), std::move(checked.input_map), *checked.shell);
    if (NavMesh* nav = world.service<NavMesh>()) {
        // Headless runs (tests, CI, the bot) leave the player's cache alone unless asked.
        const std::string folder = o.nav_cache == "off"   ? ""
                                   : !o.nav_cache.empty() ? o.nav_cache
                                   : window               ? NavCache::default_folder()
                                                          : "";
        const bool quiet = o.quiet;
        nav->set_cache(folder, [quiet](const std::string& line) {
            if (!quiet) std::fprintf(stderr, "vezu: %s\n", line.c_str());
        });
    }
    checked.player->set_template_finder(
        [&content](const std::string& name) { return content.find_template(name); });
    checked.player->set_script(std::move(checked.script));
    // After every other facility: its touches go through the canvas like a scripted click.
    if (!o.autoplay) return nullptr;
    return &world.emplace_service<Autoplay>(world, o.trace == "-" || o.dump == "-" ? stderr : stdout,
                                            o.autoplay_skill == "novice"  ? Autoplay::Skill::novice
                                            : o.autoplay_skill == "human" ? Autoplay::Skill::human
                                                                          : Autoplay::Skill::competent,
                                            o.difficulty, o.seed);
}

// What watches a run besides the world: the balance record, after every frame.
struct RunWatch {
    std::unique_ptr<BalanceRecord> record;
    std::function<void()> after_frame;
};

RunWatch watch_run(const RunOptions& o, World& world, Autoplay* bot) {
    RunWatch watch;
    if (bot != nullptr && !o.balance_out.empty()) {
        watch.record = std::make_unique<BalanceRecord>(world);
        bot->set_listener([r = watch.record.get()](const TraceFields& e) { r->on_event(e); });
        watch.after_frame = [bot, r = watch.record.get()] {
            bot->observe();
            r->after_frame();
        };
    }
    return watch;
}

void start_first_scene(World& world, const RunOptions& o, const CheckedRun& checked) {
    if (checked.number)
        world.start_scene(*checked.number);
    else
        world.start_scene(o.scene);
}

void say_stopped(World& world, const std::exception& e) {
    world.log().warning(fmt::format("run: stopped at frame {}: {}", world.clock().frame(), e.what()));
}

// After the run's last frame (`threw`: a frame threw, and was said): the bot's report, the balance
// line, the dump, and the trace closed. Returns the exit status.
int conclude_run(World& world, const RunOptions& o, const CheckedRun& checked, Autoplay* bot,
                 WindowRun* window, RunWatch& watch, long long frames, bool threw, RunSummary* summary) {
    int status = threw ? 1 : 0;
    if (!threw && bot != nullptr && !o.frames && !o.seconds && !bot->goal_reached() &&
        !(window && window->closed()))
        status = 1;
    if (window && window->failed_write()) status = 1;
    if (bot != nullptr) bot->report();
    if (watch.record) {
        const int level = bot->goal_level().value_or(world.scenes().active_index());
        const std::string text =
            watch.record
                ->line(level, o.seed, enum_info<Difficulty>().name_of(o.difficulty),
                       o.autoplay_skill.empty() ? "competent" : o.autoplay_skill, bot->goal_reached(),
                       bot->deaths(), bot->kills(), bot->seconds_backing_off())
                .dump() +
            "\n";
        if (std::string error; !write_whole_file(o.balance_out, text, OutputFile::Mode::append, error)) {
            world.log().warning("run: the balance line could not be written to " + o.balance_out + ": " +
                                error);
            status = status == 0 ? 1 : status;
        }
    }
    const ScriptPlayer& player = *checked.player;
    if (player.pending() > 0)
        world.log().warning(fmt::format("script: {}: {} step(s) did not run: the run ended at {:.3f} s",
                                        o.script, player.pending(), world.clock().time()));

    if (std::string error;
        !o.dump.empty() && !write_file(o.dump, dump_text(world, checked.content->registry()), error)) {
        world.log().warning("run: the dump could not be written to " + o.dump + ": " + error);
        status = status == 0 ? 1 : status;
    }
    if (o.trace != "-" && o.dump != "-")
        std::printf("vezu: ran %lld frames, %.3f s of game time, scene %d \"%s\"\n", frames,
                    world.clock().time(), world.scenes().active_index(),
                    world.scenes().active_name().c_str());
    if (summary != nullptr) *summary = {frames, world.clock().time()};
    // The world's teardown after the run is no part of it: its destroy events stay out.
    if (!world.trace().close()) {
        std::fprintf(stderr, "vezu: --trace %s: the trace could not be written completely: %s\n",
                     o.trace.c_str(), world.trace().failure().c_str());
        status = status == 0 ? 1 : status;
    }
    return status;
}

// Plays the first scene for the asked time (or to the bot's goal), then concludes the run.
// Returns the exit status.
int play_run(World& world, const RunOptions& o, const CheckedRun& checked, Autoplay* bot, WindowRun* window,
             RunSummary* summary) {
    RunWatch watch = watch_run(o, world, bot);
    long long frames = 0;
    bool threw = false;
    try {
        start_first_scene(world, o, checked);
        if (window)
            frames = window->play(world, o, bot);
        else
            frames = play(world, RunEnd(o, bot, false), bot, watch.after_frame, checked.shell);
    } catch (const std::exception& e) {
        say_stopped(world, e);
        threw = true;
    }
    return conclude_run(world, o, checked, bot, window, watch, frames, threw, summary);
}

#ifdef __EMSCRIPTEN__
// A run in a page: the browser calls one display frame at a time (its animation frames) and gets
// the thread back in between, so the run's state lives on the heap after run() has returned, and
// the last frame concludes the run.
struct PageRun {
    explicit PageRun(const RunOptions& o) : options(o), world(world_config(options)) {}
    RunOptions options;
    World world;
    CheckedRun checked;
    std::unique_ptr<WindowRun> window;
    Autoplay* bot = nullptr;
    RunWatch watch;
};

void page_frame(void* arg) {
    auto* page = static_cast<PageRun*>(arg);
    bool more = false;
    bool threw = false;
    try {
        more = page->window->tick(page->world);
    } catch (const std::exception& e) {
        say_stopped(page->world, e);
        threw = true;
    }
    // The page counts the frames shown, for its measures of speed and of the first picture.
    EM_ASM({
        Module["vezuFrames"] = (Module["vezuFrames"] || 0) + 1;
        if (!Module["vezuFirstFrame"]) Module["vezuFirstFrame"] = performance.now();
    });
    if (more) return;
    emscripten_cancel_main_loop();
    // As in a window's own loop: a frame that threw ends the run without its screenshot.
    const long long frames = threw ? 0 : page->window->finish(page->world);
    conclude_run(page->world, page->options, page->checked, page->bot, page->window.get(), page->watch,
                 frames, threw, nullptr);
    delete page;
    // For the page's tests: the trace and the dump are whole.
    EM_ASM({ Module["vezuEnded"] = true; });
}

// Returns at once once the frames are handed to the browser; the exit status of a run that ends
// before its first frame.
int run_in_page(const RunOptions& o) {
    auto page = std::make_unique<PageRun>(o);
    if (auto refused = check_run(page->world, page->options, page->checked)) return *refused;
    page->bot = prepare_play(page->world, page->options, page->checked, page->window);
    if (!page->window)
        return play_run(page->world, page->options, page->checked, page->bot, nullptr, nullptr);
    page->watch = watch_run(page->options, page->world, page->bot);
    try {
        start_first_scene(page->world, page->options, page->checked);
    } catch (const std::exception& e) {
        say_stopped(page->world, e);
        return conclude_run(page->world, page->options, page->checked, page->bot, page->window.get(),
                            page->watch, 0, true, nullptr);
    }
    page->window->begin(page->world, page->options, page->bot);
    // 0: the browser's own rate; no simulated endless loop, so run() returns to main.
    emscripten_set_main_loop_arg(page_frame, page.release(), 0, 0);
    return 0;
}
#endif

}  // namespace

int run(const RunOptions& o, RunSummary* summary) {
#ifdef __EMSCRIPTEN__
    if (wants_window(o)) return run_in_page(o);
#endif
    World world(world_config(o));
    CheckedRun checked;
    if (auto refused = check_run(world, o, checked)) return *refused;
    std::unique_ptr<WindowRun> window;
    Autoplay* bot = prepare_play(world, o, checked, window);
    return play_run(world, o, checked, bot, window.get(), summary);
}

// The registry as the game fills it, written out; no content is read.
int run_schema_export(const RunOptions& o) {
    WorldConfig config;
    config.store_path = ":memory:";
    config.echo_log = false;
    World world(config);
    auto& content = world.emplace_service<ContentLibrary>(world, o.content);
    register_game(world, content.registry());
    if (std::string error = write_content_schemas(content.registry(), o.schema_dir); !error.empty())
        return refuse("vezu: --schema " + error);
    std::printf("vezu: wrote the content schemas into %s\n", o.schema_dir.c_str());
    return 0;
}

int run_cue_export(const RunOptions& o) {
    World world(world_config(o));
    CheckedRun checked;
    if (auto refused = load_content(world, o, checked)) return *refused;
    return export_cue(world, o.cue, o.cue_out);
}

}  // namespace vezu::app
