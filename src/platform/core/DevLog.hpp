#pragma once

#include <string>
#include <vector>

namespace vezu {

class Trace;

// Plain developer log lines, kept for tests and traced as `log`. Warnings are lines a player or a
// tester should see too (a store moved aside, a script step that failed); the echo on standard
// error shows every line, only the warnings, or nothing.
// The echo folds a run of the same line into the line and one count (behaviours that log every
// frame would bury everything else); the trace and the kept lines have every one.
class DevLog {
public:
    enum class Echo { none, warnings, all };

    DevLog() = default;
    DevLog(const DevLog&) = delete;
    DevLog& operator=(const DevLog&) = delete;
    ~DevLog() { flush_echo(); }

    void line(std::string text);
    void warning(std::string text);
    // Writes the count of a folded run now, if there is one.
    void flush_echo();

    void set_echo(Echo echo) {
        if (echo == Echo::none) flush_echo();
        echo_ = echo;
    }
    // Every line, or none.
    void set_echo(bool on) { set_echo(on ? Echo::all : Echo::none); }
    void set_trace(Trace* trace) { trace_ = trace; }
    const std::vector<std::string>& lines() const { return lines_; }
    // The warnings among lines(), in order.
    const std::vector<std::string>& warnings() const { return warnings_; }
    bool contains(const std::string& fragment) const;
    void clear() {
        lines_.clear();
        warnings_.clear();
    }

private:
    void add(std::string text, bool warning);
    void echo(const std::string& text);
    static void keep(std::vector<std::string>& lines, std::string text);

    Echo echo_ = Echo::all;
    std::string last_echoed_;
    long long repeats_ = 0;  // of last_echoed_, not yet written
    Trace* trace_ = nullptr;
    std::vector<std::string> lines_;
    std::vector<std::string> warnings_;
};

}  // namespace vezu
