#include "platform/tools/SessionRecording.hpp"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "platform/core/Clock.hpp"

namespace vezu {

namespace fs = std::filesystem;

namespace {

bool write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    const bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return f != nullptr && std::fclose(f) == 0 && ok;
}

}  // namespace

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

void SessionRecording::write(const std::string& path) const {
    if (!write_text(path, text()))
        say_("--record " + path + ": cannot be written");
    else
        say_(fmt::format("{} recorded step(s) in {}", input_.size() + edits_.size(), path));
}

void SessionRecording::save(const std::string& dir, const std::string& dump, long long frame) const {
    // Named by the date and time of the press; a second press in the same second gets a number.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::error_code ec;
    std::string base = std::string("vezu-session-") + stamp;
    for (int n = 2; fs::exists(fs::path(dir) / (base + ".json"), ec) && n < 100; ++n)
        base = fmt::format("vezu-session-{}-{}", stamp, n);
    const std::string script = (fs::path(dir) / (base + ".json")).string();
    const std::string dump_file = (fs::path(dir) / (base + "-dump.json")).string();
    if (!write_text(script, text()) || !write_text(dump_file, dump)) {
        say_("F9: the session could not be saved in " + dir);
        return;
    }
    say_(fmt::format("F9 saved frame {}: the recording in {} and the dump in {}", frame, script, dump_file));
}

}  // namespace vezu
