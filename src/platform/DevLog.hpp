#pragma once

#include <string>
#include <vector>

namespace vezu {

class Trace;

// Plain developer log lines. Echoed to standard error, kept for tests, and traced as `log`.
class DevLog {
public:
    void line(std::string text);

    void set_echo(bool on) { echo_ = on; }
    void set_trace(Trace* trace) { trace_ = trace; }
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(const std::string& fragment) const;
    void clear() { lines_.clear(); }

private:
    bool echo_ = true;
    Trace* trace_ = nullptr;
    std::vector<std::string> lines_;
};

}  // namespace vezu
