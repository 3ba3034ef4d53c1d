/*
 * Turns a timeline's JSON into a Timeline and builds the time-sorted event list that a player
 * steps through. Timeline::read_file takes the name from the path and the registry and clips from
 * the library, then parse_timeline runs a TimelineReader over the document. The reader takes the
 * length first, because each later time is checked against it, then the three lists, and sorts the
 * events last. The first error throws ContentError, so a half-read timeline is never returned.
 */
#include "platform/anim/Timeline.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "platform/anim/ClipLibrary.hpp"
#include "platform/anim/TimelineLibrary.hpp"
#include "platform/content/ContentJson.hpp"
#include "platform/content/OperationCall.hpp"
#include "platform/content/Schema.hpp"

namespace vezu {

// Rebuilds the list from scratch, so calling it again on the same timeline adds no duplicates.
// Events refer to their entries by index, so any later change to the three lists needs another
// call.
void Timeline::index_events() {
    using Kind = TimelineEvent::Kind;
    events.clear();
    for (std::size_t i = 0; i < activations.size(); ++i) {
        events.push_back({activations[i].start, Kind::switch_on, i});
        events.push_back({activations[i].end, Kind::switch_off, i});
    }
    for (std::size_t i = 0; i < clips.size(); ++i)
        events.push_back({clips[i].at, Kind::clip, i});
    for (std::size_t i = 0; i < signals.size(); ++i)
        events.push_back({signals[i].at, Kind::signal, i});
    // Equal times fall back on the order of the Kind enumerators, so reordering that enum changes
    // playback. With activations 0 to 2 and 2 to 5, the events are on at 0, off at 2, on at 2, off
    // at 5, whichever activation is listed first. The stable sort keeps file order where time and
    // kind both match.
    std::stable_sort(events.begin(), events.end(), [](const TimelineEvent& a, const TimelineEvent& b) {
        if (a.at != b.at) return a.at < b.at;
        return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    });
}

namespace {

using schema_detail::describe_json;

// Reads one file; every error names the file and the JSON path.
class TimelineReader {
public:
    TimelineReader(const std::string& file, const ComponentRegistry* registry, const ClipLibrary* clips)
        : file_(file), registry_(registry), clips_(clips) {}

    Timeline read(const std::string& name, const Json& j) {
        Timeline t;
        // The caller's name is the one kept; the document's own "name" is only handed to the check
        // below.
        t.name = name;
        t.file = file_;
        if (!j.is_object())
            fail("",
                 "expected a timeline {\"name\", \"length\", \"activations\", \"clips\", \"signals\"}, got " +
                     describe_json(j));
        expect_keys(file_, "", j, {"name", "length", "activations", "clips", "signals"}, "a timeline");
        expect_own_name(file_, j, name, "timeline");
        if (!j.contains("length")) fail("", "missing \"length\", the timeline's length in seconds");
        t.length = number(j["length"], "/length", "a length in seconds");
        if (t.length <= 0.0) fail("/length", "a timeline's length must be more than 0 seconds");
        // Must be set before any list is read: time() uses it as the upper bound, and at its
        // initial 0 would refuse every time above 0.
        length_ = t.length;

        if (j.contains("activations")) {
            const Json& list = list_at(j, "activations", "/activations");
            for (std::size_t i = 0; i < list.size(); ++i)
                t.activations.push_back(read_activation(list[i], "/activations/" + std::to_string(i)));
        }
        if (j.contains("clips")) {
            const Json& list = list_at(j, "clips", "/clips");
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string ptr = "/clips/" + std::to_string(i);
                TimelineClip c = read_clip(list[i], ptr);
                // Clips and signals must be listed in time order, while activations may come in
                // any order, since their spans can overlap.
                if (!t.clips.empty()) in_order(c.at, t.clips.back().at, ptr + "/at");
                t.clips.push_back(std::move(c));
            }
        }
        if (j.contains("signals")) {
            const Json& list = list_at(j, "signals", "/signals");
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string ptr = "/signals/" + std::to_string(i);
                TimelineSignal s = read_signal(list[i], ptr);
                if (!t.signals.empty()) in_order(s.at, t.signals.back().at, ptr + "/at");
                t.signals.push_back(std::move(s));
            }
        }

        // Last, once the lists are complete, as the events index into them.
        t.index_events();
        return t;
    }

private:
    [[noreturn]] void fail(const std::string& ptr, const std::string& what) const {
        throw ContentError(file_, ptr, what);
    }

    static std::string seconds(double d) { return fmt::format("{} s", d); }

    // The key must be present: operator[] on a const Json does not insert a missing one. The
    // result refers into the caller's document.
    const Json& list_at(const Json& obj, const char* key, const std::string& ptr) const {
        const Json& v = obj[key];
        if (!v.is_array()) fail(ptr, std::string("expected a list of ") + key + ", got " + describe_json(v));
        return v;
    }

    double number(const Json& v, const std::string& ptr, const char* what) const {
        if (!v.is_number()) fail(ptr, std::string("expected ") + what + ", got " + describe_json(v));
        const double d = v.get<double>();
        // Values are kept as double but must fit a float, so 1e39 is refused although a double can
        // hold it.
        if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
            fail(ptr, v.dump() + " is not a finite 32-bit number");
        return d;
    }

    // A time on the timeline: 0 to its length.
    double time(const Json& obj, const char* key, const std::string& ptr) const {
        if (!obj.contains(key)) fail(ptr, std::string("missing \"") + key + "\", a time in seconds");
        const double d = number(obj[key], ptr + "/" + key, "a time in seconds");
        // Both ends are allowed: in a timeline of 5 s, a clip at 5 passes and one at 5.5 fails.
        if (d < 0.0 || d > length_)
            fail(ptr + "/" + key, seconds(d) + " is outside the timeline (0 to " + seconds(length_) + ")");
        return d;
    }

    void in_order(double at, double before, const std::string& ptr) const {
        // Equal times pass: 1, 2, 2 is in order, while 2, 1.5 fails at the second entry.
        if (at < before)
            fail(ptr, "must be in time order: " + seconds(at) + " comes after " + seconds(before));
    }

    std::string text(const Json& obj, const char* key, const std::string& ptr, const char* what,
                     bool required, bool allow_empty) const {
        // Only an absent key counts as left out. An optional key that is present must still hold a
        // string, and a non-empty one unless allow_empty is set.
        if (!obj.contains(key)) {
            if (required) fail(ptr, std::string("missing \"") + key + "\", " + what);
            return {};
        }
        const Json& v = obj[key];
        if (!v.is_string() || (!allow_empty && v.get<std::string>().empty()))
            fail(ptr + "/" + key, std::string("expected ") + what + ", got " + describe_json(v));
        return v.get<std::string>();
    }

    TimelineActivation read_activation(const Json& j, const std::string& ptr) const {
        if (!j.is_object())
            fail(ptr, "expected an activation {\"path\", \"start\", \"end\"}, got " + describe_json(j));
        expect_keys(file_, ptr, j, {"path", "start", "end"}, "an activation");
        TimelineActivation a;
        a.path = text(j, "path", ptr, "the path of an object", true, false);
        a.start = time(j, "start", ptr);
        a.end = time(j, "end", ptr);
        // An empty span must be refused: at equal times the switch-off sorts before the switch-on,
        // so the object would be left on.
        if (a.end <= a.start)
            fail(ptr + "/end", seconds(a.end) + " must come after the start (" + seconds(a.start) + ")");
        return a;
    }

    TimelineClip read_clip(const Json& j, const std::string& ptr) const {
        if (!j.is_object())
            fail(ptr, "expected a clip start {\"path\", \"clip\", \"at\"}, got " + describe_json(j));
        expect_keys(file_, ptr, j, {"path", "clip", "at"}, "a clip start");
        TimelineClip c;
        c.path = text(j, "path", ptr, "the path of an object with a clip player", false, true);
        c.clip = text(j, "clip", ptr, "the name of a clip", true, false);
        // Without a clip library, or with an empty one, the name goes unchecked here.
        if (clips_ != nullptr && !clips_->empty() && !clips_->contains(c.clip))
            fail(ptr + "/clip", "no clip named \"" + c.clip + "\" in the clip files" +
                                    did_you_mean(c.clip, clips_->names()));
        c.at = time(j, "at", ptr);
        return c;
    }

    TimelineSignal read_signal(const Json& j, const std::string& ptr) const {
        if (!j.is_object())
            fail(ptr, "expected a signal {\"at\", \"op\", \"arg\", \"target\", \"component\"}, got " +
                          describe_json(j));
        expect_keys(file_, ptr, j, {"at", "op", "arg", "target", "component"}, "a signal");
        TimelineSignal s;
        s.at = time(j, "at", ptr);
        s.op = text(j, "op", ptr, "the name of an operation", true, false);
        if (j.contains("arg")) {
            s.arg = j["arg"];
            // A written null is an error, because a null arg already stands for a signal without
            // an argument; is_primitive() alone would let it through.
            if (!s.arg.is_primitive() || s.arg.is_null())
                fail(ptr + "/arg", "expected a number, a text or a flag, got " + describe_json(s.arg));
        }
        s.target = text(j, "target", ptr, "the path of an object (\"\": the player's own)", false, true);
        // Leaving "component" out gives "", but writing "" is an error, unlike for "target".
        s.component = text(j, "component", ptr, "the name of a component type", false, false);
        if (registry_ != nullptr) {
            std::string problem = check_operation_call(*registry_, s.component, s.op, s.arg);
            if (!problem.empty()) {
                // Picks the key to blame: a named component type that the registry lacks is
                // reported at "/component", anything else, such as an operation the type does not
                // have, at "/op".
                const bool about_type = !s.component.empty() && registry_->find(s.component) == nullptr;
                fail(ptr + (about_type ? "/component" : "/op"), problem);
            }
        }
        return s;
    }

    // Held by reference, so the file string must outlive the reader.
    const std::string& file_;
    const ComponentRegistry* registry_;
    const ClipLibrary* clips_;
    double length_ = 0.0;
};

}  // namespace

Timeline parse_timeline(const std::string& file, const std::string& name, const Json& json,
                        const ComponentRegistry* registry, const ClipLibrary* clips) {
    // The reader is a temporary that lives until read() returns, within the lifetime of `file`.
    return TimelineReader(file, registry, clips).read(name, json);
}

std::vector<Timeline> Timeline::read_file(const std::string& file, const Json& json,
                                          const TimelineLibrary& library) {
    std::vector<Timeline> out;
    // The stem drops the folder and the last extension: "content/timelines/intro.json" gives
    // "intro". A throw here leaves the library unchanged, since add_file adds items only after
    // this returns.
    out.push_back(parse_timeline(file, std::filesystem::path(file).stem().string(), json, library.registry(),
                                 library.clips()));
    return out;
}

}  // namespace vezu
