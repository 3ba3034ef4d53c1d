#include "platform/core/Trace.hpp"

#include <cmath>

#include "platform/core/Clock.hpp"

namespace vezu {

Trace::~Trace() {
    if (owns_file_ && file_ != nullptr) std::fclose(file_);
}

bool Trace::open(const std::string& path) {
    if (path == "-") {
        file_ = stdout;
        owns_file_ = false;
        return true;
    }
    file_ = std::fopen(path.c_str(), "w");
    owns_file_ = file_ != nullptr;
    return file_ != nullptr;
}

void Trace::close() {
    if (owns_file_ && file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    owns_file_ = false;
}

void Trace::emit(std::string_view ev, TraceFields fields) {
    if (!on()) return;
    TraceFields line = TraceFields::object();
    long long frame = clock_ ? clock_->frame() : 0;
    double time = clock_ ? clock_->time() : 0.0;
    line["f"] = frame;
    // Rounded so that frame n at 60 fps reads as n/60 and not as a neighbouring float.
    line["t"] = std::round(time * 1e6) / 1e6;
    line["ev"] = ev;
    for (auto& [key, value] : fields.items())
        line[key] = value;
    if (file_ != nullptr) {
        std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        text.push_back('\n');
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fflush(file_);
    }
    if (capturing_) captured_.push_back(std::move(line));
}

}  // namespace vezu
