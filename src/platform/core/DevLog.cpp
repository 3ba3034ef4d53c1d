#include "platform/core/DevLog.hpp"

#include <cstdio>

#include "platform/core/Trace.hpp"

namespace vezu {

void DevLog::line(std::string text) {
    if (echo_) {
        if (text == last_echoed_) {
            ++repeats_;
        } else {
            flush_echo();
            std::fprintf(stderr, "%s\n", text.c_str());
            last_echoed_ = text;
        }
    }
    if (trace_ != nullptr) trace_->emit("log", {{"text", text}});
    // Bounded so that a long run that logs every frame cannot grow without end.
    if (lines_.size() >= 100000) lines_.erase(lines_.begin(), lines_.begin() + 50000);
    lines_.push_back(std::move(text));
}

void DevLog::flush_echo() {
    if (repeats_ > 0) std::fprintf(stderr, "  (the line above %lld more times)\n", repeats_);
    repeats_ = 0;
}

bool DevLog::contains(const std::string& fragment) const {
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace vezu
