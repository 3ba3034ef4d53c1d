/*
 * Passes each log line to the echo and the trace as their settings allow, then keeps it in bounded
 * lists; only the echo folds repeats.
 */
#include "platform/core/DevLog.hpp"

#include <cstdio>

#include "platform/core/Trace.hpp"

namespace vezu {

void DevLog::line(std::string text) {
    add(std::move(text), false);
}

void DevLog::warning(std::string text) {
    add(std::move(text), true);
}

void DevLog::add(std::string text, bool warning) {
    if (echo_ == Echo::all || (warning && echo_ == Echo::warnings)) echo(text);
    if (trace_ != nullptr && trace_->wants("log")) trace_->emit("log", {{"text", text}});
    if (warning) keep(warnings_, text);
    // The move comes last because the echo, the trace and warnings_ still read text.
    keep(lines_, std::move(text));
}

void DevLog::echo(const std::string& text) {
    if (text == last_echoed_) {
        ++repeats_;
        return;
    }
    // The old run's count has to come out before the new line, because it speaks of "the line
    // above".
    flush_echo();
    std::fprintf(stderr, "%s\n", text.c_str());
    last_echoed_ = text;
}

void DevLog::keep(std::vector<std::string>& lines, std::string text) {
    // Bounded so that a long run that logs every frame cannot grow without end.
    if (lines.size() >= 100000) lines.erase(lines.begin(), lines.begin() + 50000);
    lines.push_back(std::move(text));
}

void DevLog::flush_echo() {
    if (repeats_ > 0) std::fprintf(stderr, "  (the line above %lld more times)\n", repeats_);
    repeats_ = 0;
}

// Searches only kept lines, so one trimmed by keep() is no longer found.
bool DevLog::contains(const std::string& fragment) const {
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace vezu
