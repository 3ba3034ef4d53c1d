#include "platform/tools/SessionRecording.hpp"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "platform/core/Clock.hpp"
#include "platform/core/Files.hpp"
#include "platform/tools/Screenshots.hpp"

namespace vezu {

namespace fs = std::filesystem;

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

void SessionRecording::stamp_edits(double time) {
    for (ScriptStep& step : unstamped_) {
        step.at = time;
        edits_.push_back(script_step_json(step));
    }
    unstamped_.clear();
}

bool SessionRecording::write(const std::string& path) const {
    if (std::string error; !write_whole_file(path, text(), OutputFile::Mode::replace, error)) {
        say_("--record " + path + ": cannot be written: " + error);
        return false;
    }
    say_(fmt::format("{} recorded step(s) in {}", input_.size() + edits_.size(), path));
    return true;
}

void SessionRecording::save(const std::string& dir, const std::string& dump, long long frame) const {
    // Named by the date and time of the press; a second press in the same second gets a number.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string script = free_name(
        dir,
        [&](int n) {
            return fmt::format("vezu-session-{}{}.json", stamp, n == 1 ? "" : fmt::format("-{}", n));
        },
        1);
    if (script.empty()) {
        say_("F9: the session could not be saved: every name vezu-session-" + std::string(stamp) +
             "-N.json in " + dir + " is taken");
        return;
    }
    const std::string dump_file = script.substr(0, script.size() - 5) + "-dump.json";
    // New files only: nothing that has the names meanwhile is overwritten.
    if (std::string why; !write_whole_file(script, text(), OutputFile::Mode::create_new, why) ||
                         !write_whole_file(dump_file, dump, OutputFile::Mode::create_new, why)) {
        say_("F9: the session could not be saved in " + dir + ": " + why);
        return;
    }
    say_(fmt::format("F9 saved frame {}: the recording in {} and the dump in {}", frame, script, dump_file));
}

}  // namespace vezu
