#include "platform/io/AudioCues.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "platform/core/Clock.hpp"
#include "platform/core/DevLog.hpp"
#include "platform/core/Trace.hpp"

namespace vezu {

namespace {

constexpr std::size_t kKeptCalls = 4096;

}  // namespace

void CueTable::add(std::string id, CueDef def) {
    defs_.insert_or_assign(std::move(id), def);
}

const CueDef* CueTable::find(std::string_view id) const {
    auto it = defs_.find(id);
    return it == defs_.end() ? nullptr : &it->second;
}

std::vector<std::string> CueTable::ids() const {
    std::vector<std::string> out;
    out.reserve(defs_.size());
    for (const auto& [id, def] : defs_)
        out.push_back(id);
    return out;
}

AudioCues::AudioCues(const Clock& clock, Trace& trace, DevLog& log)
    : clock_(&clock), trace_(&trace), log_(&log) {}

// Instances already playing keep the window they were given when they started.
void AudioCues::set_table(CueTable table) {
    table_ = std::move(table);
}

void AudioCues::play(std::string_view cue) {
    prune();
    record("play", cue, 0.0, std::nullopt);
    const CueDef* def = known(cue);
    if (def == nullptr) return;
    instances_.push_back({std::string(cue), ends_for(*def), false, {}});
    if (output_ != nullptr) output_->played(cue, *def, nullptr, clock_->real_time());
}

void AudioCues::play_at(std::string_view cue, CueAnchor anchor) {
    prune();
    record("play", cue, 0.0, anchor.path);
    const CueDef* def = known(cue);
    if (def == nullptr) return;
    if (anchor.alive && !anchor.alive()) {
        log_->line(
            fmt::format("audio cue \"{}\" attached to \"{}\", which is gone: not played", cue, anchor.path));
        return;
    }
    if (output_ != nullptr) output_->played(cue, *def, &anchor, clock_->real_time());
    instances_.push_back({std::string(cue), ends_for(*def), true, std::move(anchor)});
}

void AudioCues::stop(std::string_view cue, double fade) {
    prune();
    fade = checked_fade(fade, cue);
    record("stop", cue, fade, std::nullopt);
    // Its log line names a mistyped id, which would leave the real cue sounding.
    if (known(cue) != nullptr && output_ != nullptr) output_->stopped(cue, fade, clock_->real_time());
    double until = clock_->real_time() + fade;
    // A fade already under way is never lengthened by a later, slower stop.
    for (auto& instance : instances_)
        if (instance.cue == cue) instance.ends = std::min(instance.ends, until);
    prune();
}

void AudioCues::stop_all(double fade) {
    prune();
    fade = checked_fade(fade, "stop_all");
    record("stop_all", {}, fade, std::nullopt);
    if (output_ != nullptr) output_->stopped_all(fade, clock_->real_time());
    double until = clock_->real_time() + fade;
    for (auto& instance : instances_)
        instance.ends = std::min(instance.ends, until);
    prune();
}

bool AudioCues::is_playing(std::string_view cue) const {
    double now = clock_->real_time();
    return std::any_of(instances_.begin(), instances_.end(),
                       [&](const Instance& i) { return i.cue == cue && live(i, now); });
}

bool AudioCues::live(const Instance& instance, double now) const {
    // The same tolerance as waits: a 1 s cue started at frame 0 has ended at frame 60.
    if (now >= instance.ends - Clock::kEpsilon) return false;
    if (instance.attached && instance.anchor.alive && !instance.anchor.alive()) return false;
    return true;
}

// Run on every call, so a long run holds only the instances still sounding.
void AudioCues::prune() {
    double now = clock_->real_time();
    std::erase_if(instances_, [&](const Instance& i) { return !live(i, now); });
}

double AudioCues::checked_fade(double fade, std::string_view what) {
    if (fade >= 0.0) return fade;
    // Negative or NaN: a caller's fault; stop at once rather than keep the sound forever.
    log_->line(fmt::format("audio cue {}: fade {} is not a length, stopping at once", what, fade));
    return 0.0;
}

double AudioCues::ends_for(const CueDef& def) const {
    if (def.loop) return std::numeric_limits<double>::infinity();
    // Not a positive length (NaN included) plays for no time at all.
    return clock_->real_time() + (def.length > 0.0 ? def.length : 0.0);
}

void AudioCues::record(std::string_view op, std::string_view cue, double fade,
                       std::optional<std::string_view> obj) {
    if (trace_->wants("cue")) {
        TraceFields fields = TraceFields::object();
        fields["op"] = op;
        fields["cue"] = cue;
        fields["fade"] = fade;
        if (obj) fields["obj"] = *obj;
        trace_->emit("cue", std::move(fields));
    }
    // Bounded, so a run of hours cannot grow without end. A record is some 170 bytes and the
    // endless level makes 20,000 calls a game hour: 100,000 kept took 17 MB after five hours.
    // Tests read a few hundred at most; the trace keeps every call.
    if (calls_.size() >= kKeptCalls) calls_.erase(calls_.begin(), calls_.begin() + kKeptCalls / 2);
    calls_.push_back(
        {std::string(op), std::string(cue), fade, std::string(obj.value_or("")), clock_->real_time()});
}

const CueDef* AudioCues::known(std::string_view cue) {
    const CueDef* def = table_.find(cue);
    if (def == nullptr) log_->line(fmt::format("unknown audio cue \"{}\"", cue));
    return def;
}

}  // namespace vezu
