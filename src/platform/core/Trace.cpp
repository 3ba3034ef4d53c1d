/*
 * Turns events into stamped JSON lines for a file or standard output, and into JSON objects for
 * readers in the process. An emitted event goes straight out unless a merged line is open in the
 * same frame; from then on every event queues in held_, so that the merged line can grow without
 * losing its place. end_frame drains that queue, and closing, taking captures or an event of
 * another frame triggers it. The first write failure is kept in failure_ until the next open.
 */
#include "platform/core/Trace.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "platform/core/Clock.hpp"

namespace vezu {

namespace {

// Invalid UTF-8 in a string is dumped as U+FFFD; the library's default handler would throw.
constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
// A trace file is written in blocks of this size rather than a line at a time.
constexpr std::size_t kFileBuffer = 1 << 16;

// Rounded so that frame n at 60 fps reads as n/60 and not as a neighbouring float.
double stamp_of(double time) {
    // Six decimals: a float 1/60 widened to 0.01666666753 reads as 0.016667.
    return std::round(time * 1e6) / 1e6;
}

// The line is the stamp followed by the fields in their order; a field named like a stamp would
// take the stamp's place, so such fields go through the whole object instead.
bool plain_fields(const TraceFields& fields) {
    // Only an object's dump has the braces that format_line splices into.
    if (!fields.is_object()) return false;
    return !fields.contains("f") && !fields.contains("t") && !fields.contains("ev");
}

TraceFields line_of(long long frame, double time, std::string_view ev, const TraceFields& fields) {
    TraceFields line = TraceFields::object();
    line["f"] = frame;
    line["t"] = stamp_of(time);
    line["ev"] = ev;
    // Assigning to an existing key keeps its position, so a field "t" replaces the stamp's value
    // in second place.
    for (auto& [key, value] : fields.items())
        line[key] = value;
    return line;
}

}  // namespace

Trace::~Trace() {
    close();
}

bool Trace::open(const std::string& path, std::string& error) {
    close();
    failure_.clear();
    if (path == "-") {
        file_ = stdout;
        return true;
    }
    // After a refusal file_ stays null from the close above, so nothing is written while capturing
    // still works.
    if (!owned_.open(path, OutputFile::Mode::replace, error)) return false;
    owned_.set_buffer(kFileBuffer);
    file_ = owned_.stream();
    return true;
}

bool Trace::close() {
    // Must come while file_ is still set: held lines are written through it.
    end_frame();
    if (file_ != nullptr && owned_.is_open()) {
        std::string error;
        if (!owned_.close(error) && failure_.empty()) failure_ = error;
    } else if (file_ != nullptr && std::fflush(file_) != 0) {
        note_stdout_failure();
    }
    file_ = nullptr;
    return failure_.empty();
}

// Lines held behind a merged one stay in held_; only end_frame releases them.
void Trace::flush() {
    if (file_ == nullptr) return;
    if (owned_.is_open()) {
        if (!owned_.flush() && failure_.empty()) failure_ = owned_.error();
    } else if (std::fflush(file_) != 0) {
        note_stdout_failure();
    }
}

void Trace::note_stdout_failure() {
    if (failure_.empty()) failure_ = errno != 0 ? std::strerror(errno) : "a write failed";
}

void Trace::capture_kinds(std::initializer_list<std::string_view> kinds) {
    for (std::string_view k : kinds)
        if (std::find(kinds_.begin(), kinds_.end(), k) == kinds_.end()) kinds_.emplace_back(k);
}

bool Trace::captures(std::string_view ev) const {
    return capturing_all_ || std::find(kinds_.begin(), kinds_.end(), ev) != kinds_.end();
}

std::vector<TraceFields> Trace::take_captured() {
    end_frame();
    std::vector<TraceFields> taken;
    taken.swap(captured_);
    return taken;
}

void Trace::emit(std::string_view ev, TraceFields fields) {
    const bool capturing = captures(ev);
    if (file_ == nullptr && !capturing) return;
    const long long frame = clock_ ? clock_->frame() : 0;
    const double time = clock_ ? clock_->time() : 0.0;
    // held_frame_ means something only while held_ has lines, hence the emptiness test first.
    if (!held_.empty() && frame != held_frame_) end_frame();
    if (held_.empty()) {
        if (file_ != nullptr) write_line(frame, time, ev, fields);
        if (capturing) captured_.push_back(line_of(frame, time, ev, fields));
        return;
    }
    // Behind a merged line that may still grow: kept in order until the frame ends.
    Held h;
    h.ev = ev;
    if (file_ != nullptr) {
        format_line(frame, time, ev, fields);
        h.text = text_;
        h.to_file = true;
    }
    if (capturing) {
        h.line = line_of(frame, time, ev, fields);
        h.to_reader = true;
    }
    held_.push_back(std::move(h));
}

void Trace::merge(std::string_view ev, std::uint64_t id, const std::string& obj, std::string_view param,
                  std::string_view op, TraceFields value) {
    const bool capturing = captures(ev);
    if (file_ == nullptr && !capturing) return;
    const long long frame = clock_ ? clock_->frame() : 0;
    const double time = clock_ ? clock_->time() : 0.0;
    if (!held_.empty() && frame != held_frame_) end_frame();
    if (held_.empty()) {
        held_frame_ = frame;
    }
    auto at = merging_.find(id);
    // One object merges into one line per kind at a time: writes of kinds A, B, A for the same id
    // make three lines, as each change of kind starts a new one.
    if (at == merging_.end() || held_[at->second].ev != ev) {
        Held h;
        h.ev = ev;
        h.merged = true;
        h.to_file = file_ != nullptr;
        h.to_reader = capturing;
        h.line = line_of(frame, time, ev, {{"obj", obj}, {"id", id}, {"writes", TraceFields::array()}});
        held_.push_back(std::move(h));
        // An index, not a pointer, since held_ may reallocate as it grows.
        at = merging_.insert_or_assign(id, held_.size() - 1).first;
    }
    TraceFields write = TraceFields::object();
    write["param"] = param;
    write["op"] = op;
    write["value"] = std::move(value);
    held_[at->second].line["writes"].push_back(std::move(write));
}

void Trace::end_frame() {
    if (held_.empty()) return;
    for (Held& h : held_) {
        if (h.to_file) {
            if (h.merged) {
                text_ = h.line.dump(-1, ' ', false, kReplace);
                text_.push_back('\n');
            } else {
                text_.swap(h.text);
            }
            put_text();
        }
        // Moves the object away, so it has to follow the dump above.
        if (h.to_reader) captured_.push_back(std::move(h.line));
    }
    // Cleared together, because merging_ holds positions in held_.
    held_.clear();
    merging_.clear();
}

void Trace::write_line(long long frame, double time, std::string_view ev, const TraceFields& fields) {
    format_line(frame, time, ev, fields);
    put_text();
}

void Trace::format_line(long long frame, double time, std::string_view ev, const TraceFields& fields) {
    text_.clear();
    if (plain_fields(fields)) {
        // The same text the whole line's object would dump to, without building that object.
        fmt::format_to(std::back_inserter(text_), "{{\"f\":{},\"t\":", frame);
        text_ += TraceFields(stamp_of(time)).dump();
        text_ += ",\"ev\":";
        text_ += TraceFields(ev).dump(-1, ' ', false, kReplace);
        const std::string rest = fields.dump(-1, ' ', false, kReplace);
        // Empty fields dump as "{}", whose tail "}" just ends the line. With {"a":1} a comma is
        // needed: frame 3 at 0.05 s gives {"f":3,"t":0.05,"ev":"x","a":1}.
        if (rest.size() > 2) text_ += ',';
        text_.append(rest, 1, std::string::npos);
    } else {
        text_ = line_of(frame, time, ev, fields).dump(-1, ' ', false, kReplace);
    }
    text_.push_back('\n');
}

void Trace::put_text() {
    if (owned_.is_open()) {
        owned_.write(text_);
        return;
    }
    // Standard output is shared with the run's other lines, which must come in order.
    errno = 0;
    // errno was zeroed above, so an error left by an earlier call is not reported as the reason.
    if (std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size() || std::fflush(file_) != 0)
        note_stdout_failure();
}

}  // namespace vezu
