#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Files.hpp"

namespace vezu {

class Clock;
using TraceFields = nlohmann::ordered_json;

// Events as JSON lines, each stamped with the frame and the game time at which the frame runs.
// Off by default; the runner points it at a file or standard output, tests capture it in memory.
// A reader in the process captures every kind or only the kinds it reads: an event that nobody
// writes or reads is not built at all (callers ask `wants` before they build the fields).
class Trace {
public:
    Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace();

    void set_clock(const Clock* clock) { clock_ = clock; }
    // "-" writes to standard output, a line at a time; a file is written in large blocks, the rest
    // at close. Returns false when the file cannot be opened (only a regular file is), with
    // `error` saying why.
    bool open(const std::string& path, std::string& error);
    bool open(const std::string& path) {
        std::string error;
        return open(path, error);
    }
    // Ends writing to the file (closed unless it is standard output); capturing is left as it is.
    // False when a line could not be written (a full disk, a closed pipe): `failure` says why.
    bool close();
    // Writes out what the file's block holds so far.
    void flush();
    // Why writing failed, "" while every line has reached the file or standard output.
    const std::string& failure() const { return failure_; }
    // Every kind (tests, the inspector). Off leaves the kinds asked for by `capture_kinds`.
    void capture(bool on) { capturing_all_ = on; }
    // A reader that follows only these kinds; asked for in addition to those asked before.
    void capture_kinds(std::initializer_list<std::string_view> kinds);
    bool on() const { return file_ != nullptr || capturing_all_ || !kinds_.empty(); }
    // Whether an event of this kind is written or captured.
    bool wants(std::string_view ev) const { return file_ != nullptr || captures(ev); }

    void emit(std::string_view ev, TraceFields fields = TraceFields::object());

    const std::vector<TraceFields>& captured() const { return captured_; }
    // Hands over what was captured since the last call, without a copy, and starts afresh.
    std::vector<TraceFields> take_captured();
    void clear_captured() { captured_.clear(); }

private:
    bool captures(std::string_view ev) const;
    void write_line(long long frame, double time, std::string_view ev, const TraceFields& fields);

    void note_stdout_failure();

    const Clock* clock_ = nullptr;
    std::FILE* file_ = nullptr;  // the owned file's stream, or standard output
    OutputFile owned_;
    std::string failure_;
    bool capturing_all_ = false;
    std::vector<std::string> kinds_;
    std::vector<TraceFields> captured_;
    std::string text_;  // the line being written, kept for its capacity
};

}  // namespace vezu
