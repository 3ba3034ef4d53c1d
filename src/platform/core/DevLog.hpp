#pragma once

#include <string>
#include <vector>

namespace vezu {

class Trace;

// Plain developer log lines. Echoed to standard error, kept for tests, and traced as `log`.
// The echo folds a run of the same line into the line and one count (behaviours that log every
// frame would bury everything else); the trace and the kept lines have every one.
class DevLog {
public:
    DevLog() = default;
    DevLog(const DevLog&) = delete;
    DevLog& operator=(const DevLog&) = delete;
    ~DevLog() { flush_echo(); }

    void line(std::string text);
    // Writes the count of a folded run now, if there is one.
    void flush_echo();

    void set_echo(bool on) {
        if (!on) flush_echo();
        echo_ = on;
    }
    void set_trace(Trace* trace) { trace_ = trace; }
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(const std::string& fragment) const;
    void clear() { lines_.clear(); }

private:
    bool echo_ = true;
    std::string last_echoed_;
    long long repeats_ = 0;  // of last_echoed_, not yet written
    Trace* trace_ = nullptr;
    std::vector<std::string> lines_;
};

}  // namespace vezu
