#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vezu {

class Clock;
using TraceFields = nlohmann::ordered_json;

// Events as JSON lines, each stamped with the frame and the game time at which the frame runs.
// Off by default; the runner points it at a file or standard output, tests capture it in memory.
class Trace {
public:
    Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace();

    void set_clock(const Clock* clock) { clock_ = clock; }
    // "-" writes to standard output. Returns false when the file cannot be opened.
    bool open(const std::string& path);
    // Ends writing to the file (closed unless it is standard output); capturing is left as it is.
    void close();
    void capture(bool on) { capturing_ = on; }
    bool on() const { return file_ != nullptr || capturing_; }

    void emit(std::string_view ev, TraceFields fields = TraceFields::object());

    const std::vector<TraceFields>& captured() const { return captured_; }
    void clear_captured() { captured_.clear(); }

private:
    const Clock* clock_ = nullptr;
    std::FILE* file_ = nullptr;
    bool owns_file_ = false;
    bool capturing_ = false;
    std::vector<TraceFields> captured_;
};

}  // namespace vezu
