#include "platform/DevLog.hpp"

#include <cstdio>

#include "platform/Trace.hpp"

namespace vezu {

void DevLog::line(std::string text) {
    if (echo_) std::fprintf(stderr, "%s\n", text.c_str());
    if (trace_ != nullptr) trace_->emit("log", {{"text", text}});
    // Bounded so that a long run that logs every frame cannot grow without end.
    if (lines_.size() >= 100000) lines_.erase(lines_.begin(), lines_.begin() + 50000);
    lines_.push_back(std::move(text));
}

bool DevLog::contains(const std::string& fragment) const {
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace vezu
