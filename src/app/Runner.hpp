#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vezu::app {

// A settings key written before the first scene loads.
struct Pref {
    std::string key;
    bool is_float = false;
    int int_value = 0;
    float float_value = 0.0f;
};

// What the command line asks for.
struct RunOptions {
    bool headless = false;
    // Standard error shows the warnings of the developer log by default, every line with verbose,
    // none with quiet.
    bool verbose = false;
    bool quiet = false;
    std::string content;     // empty: the default content folder (default_content_root)
    std::string schema_dir;  // --schema: write the content's JSON Schemas here and exit
    std::string scene = "0";
    std::string store_path;  // empty: the player's settings file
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
    // The game plays itself; without --seconds or --frames the run lasts until the bot's goal.
    bool autoplay = false;
    // The window's size: --width and --height when given, else 1280x720; the canvas and the
    // camera then follow the window's pixels, which the trace never depends on.
    int window_width = 1280;
    int window_height = 720;
    bool fullscreen = false;
    std::string screenshot;    // the last frame as a PNG at exit
    int screenshot_width = 0;  // above 0: that PNG scaled down to this width
    std::string record;        // window: what the player did, as a --script file
    bool watch = false;        // window: reload the content folder when a file in it changes
    // The editor overlay gathers its shapes (the enemies' ranges and paths); its drawers are
    // game code, so this is a run setting, the same headless and in the window; F1 only shows it.
    bool overlay = false;
    // The bot's skill: "" (competent) or "novice".
    std::string autoplay_skill;
    // The difficulty the bot picks: 0 normal, 1 easier, 2 casual.
    int difficulty = 0;
    // One JSON line about the bot's run, written at its end.
    std::string balance_out;
    // --cue NAME --out FILE.wav: write that cue's sound and stop, running nothing.
    std::string cue;
    std::string cue_out;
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

// Both, for main().
int run_main(int argc, char** argv);

}  // namespace vezu::app
