#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/RenderQuality.hpp"

namespace vezu::app {

// A settings key written before the first scene loads.
struct Pref {
    std::string key;
    bool is_float = false;
    int int_value = 0;
    float float_value = 0.0f;
};

// What every run reads: where the game comes from, how long it plays, what it writes.
struct CommonOptions {
    bool headless = false;
    // Standard error shows the warnings of the developer log by default, every line with verbose,
    // none with quiet.
    bool verbose = false;
    bool quiet = false;
    std::string content;  // empty: the default content folder (default_content_root)
    // The texts' language: --lang, else the system's (LC_ALL, LC_MESSAGES, LANG, then the
    // platform's list); empty for English. Only the texts change with it, never the game.
    std::string lang;
    bool lang_asked = false;  // given by --lang, so that one the content lacks is warned of
    std::string scene = "0";
    std::string store_path;    // empty: the player's settings file
    std::string options_path;  // empty: the player's options file (or the page's storage)
    std::vector<Pref> prefs;
    std::uint32_t seed = 1;
    double fps = 60.0;
    std::optional<double> seconds;
    std::optional<long long> frames;
    std::string script;
    std::string trace;
    std::string dump;
    int width = 1920;
    int height = 1080;
    // A phone's screen for the canvas, headless or in a window: its safe-area insets in pixels
    // (left, top, right, bottom) and its pixels per inch; unset, the window's display says (a
    // desktop has no insets), headless none and unknown.
    std::optional<std::array<float, 4>> safe_area;
    std::optional<float> dpi;
    // The editor overlay gathers its shapes (the enemies' ranges and paths); its drawers are
    // game code, so this is a run setting, the same headless and in the window; F1 only shows it.
    bool overlay = false;
    // Where built nav meshes are kept: "" the default (the player's cache folder in a window,
    // none headless), "off", or a folder.
    std::string nav_cache;
};

// What only a window reads.
struct WindowOptions {
    // The window's size: --width and --height when given, else 1280x720; the canvas and the
    // camera then follow the window's pixels, which the trace never depends on.
    int window_width = 1280;
    int window_height = 720;
    bool fullscreen = false;
    // The picture's cost: low for phones and the browser, high on the desktop. The picture only.
    RenderQuality quality = kDefaultRenderQuality;
    std::string quality_text;  // as given, checked with the other window flags
    std::string screenshot;    // the last frame as a PNG at exit
    int screenshot_width = 0;  // above 0: that PNG scaled down to this width
    std::string record;        // what the player did, as a --script file
    bool watch = false;        // reload the content folder when a file in it changes
};

// The bot: the game plays itself; without --seconds or --frames the run lasts until its goal.
struct BotOptions {
    bool autoplay = false;
    // The bot's skill: "" (competent), "novice" or "human".
    std::string autoplay_skill;
    // The difficulty the bot picks, a DAT_Enums::difficulty by number.
    int difficulty = 0;
    // One JSON line about the bot's run, written at its end.
    std::string balance_out;
};

// Exports that write a file and stop, running nothing: --cue NAME --out FILE.wav writes that cue's
// sound; --schema DIR the content's JSON Schemas.
struct ExportOptions {
    std::string cue;
    std::string cue_out;
    std::string schema_dir;
};

// What the command line asks for, by group; each group's flags are read and checked together.
struct RunOptions : CommonOptions, WindowOptions, BotOptions, ExportOptions {
    enum class Mode { play, export_cue, export_schemas };
    // --schema reads no content, so it goes first.
    Mode mode() const {
        if (!schema_dir.empty()) return Mode::export_schemas;
        return cue.empty() ? Mode::play : Mode::export_cue;
    }
};

// A run lasts this much game time when neither --seconds nor --frames says otherwise.
inline constexpr double kDefaultRunSeconds = 10.0;
// What a run may ask for, so that no flag makes a run (or one frame of it) endless.
inline constexpr double kMinFps = 1.0;
inline constexpr double kMaxFps = 1000.0;
inline constexpr long long kMaxFrames = 100'000'000;
inline constexpr double kMaxSeconds = 1'000'000.0;
inline constexpr int kMaxScreenSize = 16384;

// Reads the command line. Returns an exit status when the program should stop here (0 after
// --help, 2 for a bad flag, with its one line already on standard error), else nothing.
std::optional<int> parse_command_line(int argc, char** argv, RunOptions& options);

// How far a run got, for callers that time it.
struct RunSummary {
    long long frames = 0;
    double game_time = 0.0;
};

// Loads the content and the script, plays the first scene for the asked time, writes the dump.
// Returns 0 after a run; 2, with one line on standard error, for bad content, a bad script or a
// flag that names something that does not exist; 1 when the game's code throws during play.
int run(const RunOptions& options, RunSummary* summary = nullptr);

// Loads the content and writes --cue's sound to --out, running no frame. Returns export_cue's
// status, or 2 for content that does not load.
int run_cue_export(const RunOptions& options);

// Writes a JSON Schema for every kind of content file into --schema's folder, reading no content.
// Returns 0, or 2 with one line on standard error when the folder cannot be written.
int run_schema_export(const RunOptions& options);

}  // namespace vezu::app
