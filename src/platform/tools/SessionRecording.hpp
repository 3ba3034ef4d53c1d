#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/content/ScriptStep.hpp"

namespace vezu {

// A session's recording as a runner script: the window's input steps and the inspector's `set`
// steps, both in time order, merged so that an edit runs before the input of its frame.
std::string recording_text(const nlohmann::ordered_json& input, const nlohmann::ordered_json& edits);

// What the player did in a window, as a script that replays it headless to the same trace: the
// steps the input translator hands over as it applies them, and the inspector's edits, stamped
// with the first frame that ran with them. Written at exit by --record and at any time by F9.
class SessionRecording {
public:
    using Say = std::function<void(const std::string&)>;

    explicit SessionRecording(Say say) : say_(std::move(say)) {}

    // A step of the window's input, "at" its frame's time.
    void add_input(nlohmann::ordered_json step) { input_.push_back(std::move(step)); }
    // An edit made between frames, a `set` step: it is stamped by the next frame that runs.
    void add_edit(ScriptStep step) { unstamped_.push_back(std::move(step)); }
    // After each frame, with its game time.
    void stamp_edits(double time);

    std::string text() const { return recording_text(input_, edits_); }
    // --record FILE.
    void write(const std::string& path) const;
    // F9: the recording and `dump` as vezu-session-DATE-TIME.json and ...-dump.json in `dir`.
    void save(const std::string& dir, const std::string& dump, long long frame) const;

private:
    Say say_;
    nlohmann::ordered_json input_ = nlohmann::ordered_json::array();
    nlohmann::ordered_json edits_ = nlohmann::ordered_json::array();
    std::vector<ScriptStep> unstamped_;
};

}  // namespace vezu
