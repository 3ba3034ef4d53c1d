#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/VezuProcess.hpp"

namespace vezu::test {

inline bool have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// For the game's process when it opens SDL's video: libdbus (which SDL opens) keeps what it
// allocated until the process ends, by its own design, and Mesa's drivers are unloaded with
// theirs, so a sanitizer build would report them as leaks of ours. Our own code's leaks are
// still found by every headless run and by the unit tests.
inline const std::string kWindowEnv =
    "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" ";

// Runs build/vezu in a window on a virtual screen (1280x720 unless `screen` says otherwise), from `dir` (F12
// writes there with
// --store :memory:), with xdotool commands played at it once its window is up (see
// window-session.sh). Its outputs go to out.txt and err.txt in `dir`; returns the exit status.
inline int run_windowed(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        const std::vector<std::string>& xdotool,
                        const std::string& audio_env = "SDL_AUDIODRIVER=dummy",
                        const std::string& screen = "1280x720") {
    std::string cmd = "cd " + shell_quoted(dir.string()) + " && " + kWindowEnv + audio_env +
                      " xvfb-run -a -s '-screen 0 " + screen + "x24' sh " +
                      shell_quoted(VEZU_SOURCE_DIR "/tests/app/window-session.sh");
    for (const auto& a : xdotool)
        cmd += " " + shell_quoted(a);
    cmd += " -- " + shell_quoted(VEZU_BINARY);
    for (const auto& a : args)
        cmd += " " + shell_quoted(a);
    cmd += " >" + shell_quoted((dir / "out.txt").string()) + " 2>" +
           shell_quoted((dir / "err.txt").string()) + " </dev/null";
    int status = -1;
    // Parallel xvfb-run -a calls can race for one display number (xvfb-run fails, or the game
    // finds no server on the number it was given): try again when that happens.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int raw = std::system(cmd.c_str());
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        const std::string err = read_file(dir / "err.txt");
        if (err.find("xvfb-run: error") == std::string::npos &&
            err.find("no display could be opened") == std::string::npos)
            break;
    }
    return status;
}

}  // namespace vezu::test
