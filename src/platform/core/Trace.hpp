#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // One write to a named value of an object (an animation parameter). An object's writes of one
    // frame make one `ev` line, {"obj", "id", "writes": [{"param", "op", "value"}, ...]} in the
    // order written, standing where the first write came and stamped with its frame; lines after
    // it wait until the frame ends (end_frame) or the clock moves on, so the order stays as written.
    void merge(std::string_view ev, std::uint64_t id, const std::string& obj, std::string_view param,
               std::string_view op, TraceFields value);
    // Writes out the frame's merged lines and those held behind them.
    void end_frame();

    const std::vector<TraceFields>& captured() const {
        const_cast<Trace*>(this)->end_frame();
        return captured_;
    }
    // Hands over what was captured since the last call, without a copy, and starts afresh.
    std::vector<TraceFields> take_captured();
    void clear_captured() {
        end_frame();
        captured_.clear();
    }

private:
    bool captures(std::string_view ev) const;
    void write_line(long long frame, double time, std::string_view ev, const TraceFields& fields);

    void note_stdout_failure();
    void format_line(long long frame, double time, std::string_view ev, const TraceFields& fields);
    void put_text();
    // A line of the frame waiting behind a merged one: its text for the file, its object for a
    // reader; or a merged line still taking writes.
    struct Held {
        std::string ev;
        std::string text;
        bool to_file = false;
        bool to_reader = false;
        TraceFields line;  // the reader's object; for a merged line, its "writes" grow here
        bool merged = false;
        std::uint64_t id = 0;
        std::string obj;
    };

    const Clock* clock_ = nullptr;
    std::FILE* file_ = nullptr;  // the owned file's stream, or standard output
    OutputFile owned_;
    std::string failure_;
    bool capturing_all_ = false;
    std::vector<std::string> kinds_;
    std::vector<TraceFields> captured_;
    std::string text_;  // the line being written, kept for its capacity
    std::vector<Held> held_;
    std::unordered_map<std::uint64_t, std::size_t> merging_;  // object id -> its line in held_
    long long held_frame_ = 0;
};

}  // namespace vezu
