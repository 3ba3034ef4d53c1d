/*
 * Samples the keyed tracks of animation clips and turns clip files from JSON into checked Clip
 * values. Clip::read_file takes the registry from the library and calls parse_clip_file, whose
 * ClipReader works down from the file to clips, tracks and keys, carrying a JSON path along for
 * its messages. A track's target is settled before its keys, since the target decides how a key's
 * value is read and bounded. The first problem throws, so a caller gets the complete list or
 * nothing. Sampling leans on the key order that the reader enforces.
 */
#include "platform/anim/Clip.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/anim/ClipLibrary.hpp"
#include "platform/content/ContentJson.hpp"
#include "platform/content/Schema.hpp"
#include "platform/core/Clock.hpp"

namespace vezu {

// Finds the two keys around `time` by binary search and blends them. With keys 0 at 0 s and 10 at
// 2 s, time 0.5 gives f = 0.25 and so 2.5.
glm::vec3 ClipTrack::sample(double time) const {
    if (keys.empty()) return glm::vec3{0.0f};
    // Without this margin a time that rounding left just short of a key would still show the key
    // before it, which on a stepped track is the wrong flag.
    const double reach = time + Clock::kEpsilon;
    // The first key later than `time`; the key before it is the one reached.
    auto next = std::upper_bound(keys.begin(), keys.end(), reach,
                                 [](double t, const ClipKey& k) { return t < k.time; });
    // No key has been reached yet, so there is no earlier one to step back to below.
    if (next == keys.begin()) return keys.front().value;
    if (next == keys.end()) return keys.back().value;
    // Among keys sharing one time the search passes all of them, so the last one counts as
    // reached. Here a.time <= reach < b.time, so the division below never has a zero divisor.
    const ClipKey& a = *(next - 1);
    const ClipKey& b = *next;
    if (stepped()) return a.value;
    // `time` itself can lie slightly before a.time when the key was reached through the margin;
    // the clamp turns that negative fraction into 0.
    const float f = static_cast<float>(std::clamp((time - a.time) / (b.time - a.time), 0.0, 1.0));
    // Angles get no wrap-around: halfway from 350 to 10 degrees is 180, not 0.
    return a.value + (b.value - a.value) * f;
}

// The clip reader also uses this text in its error for two tracks with the same target.
std::string ClipTrack::describe() const {
    std::string what;
    switch (property) {
        case ClipProperty::number_field:
        case ClipProperty::flag_field:
            what = component + "." + field;
            break;
        case ClipProperty::position:
            what = "position";
            break;
        case ClipProperty::rotation:
            what = "rotation";
            break;
        case ClipProperty::active:
            what = "active";
            break;
    }
    return what + " of \"" + path + "\"";
}

namespace {

using schema_detail::describe_json;

// Reads one file; every error names the file and the JSON path.
class ClipReader {
public:
    // Keeps references to both arguments, so a reader must not outlive them.
    ClipReader(const std::string& file, const ComponentRegistry& registry)
        : file_(file), registry_(registry) {}

    // Clips come back in file order, and their index in the list is the one used in the JSON
    // paths.
    std::vector<Clip> read(const Json& json) {
        if (!json.is_object()) fail("", "expected an object {\"clips\": [...]}, got " + describe_json(json));
        expect_keys(file_, "", json, {"clips"}, "a clip file");
        if (!json.contains("clips")) fail("", "missing \"clips\", the list of clips");
        const Json& list = json["clips"];
        if (!list.is_array()) fail("/clips", "expected a list of clips, got " + describe_json(list));
        std::vector<Clip> clips;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string ptr = "/clips/" + std::to_string(i);
            Clip clip = read_clip(list[i], ptr);
            // Duplicates inside one file have to be caught here, because Clip::read_file compares
            // only with clips the library already holds.
            for (std::size_t j = 0; j < clips.size(); ++j)
                if (clips[j].name == clip.name)
                    fail(ptr + "/name",
                         "clip \"" + clip.name + "\" is already defined at /clips/" + std::to_string(j));
            clips.push_back(std::move(clip));
        }
        return clips;
    }

private:
    // Being noreturn lets the checks read straight on: the code after a failed test, such as a
    // null `type` or `info`, is never reached.
    [[noreturn]] void fail(const std::string& ptr, const std::string& what) const {
        throw ContentError(file_, ptr, what);
    }

    // Writes whole numbers without a fraction, so 2.0 reads "2" while 0.5 stays "0.5". The 1e15
    // limit keeps the cast well inside the range of long long.
    static std::string number_text(double x) {
        Json n = x;
        if (std::abs(x) < 1e15 && x == std::floor(x)) n = static_cast<long long>(x);
        return n.dump();
    }

    // Returns a double, as key times and lengths are kept, but refuses what a float cannot hold:
    // 1e39 fails, since the largest float is about 3.4e38. The casts to float in read_value depend
    // on this.
    double finite_number(const Json& j, const std::string& ptr, const char* want) const {
        if (!j.is_number()) fail(ptr, std::string("expected ") + want + ", got " + describe_json(j));
        const double d = j.get<double>();
        if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
            fail(ptr, j.dump() + " is not a finite 32-bit number");
        return d;
    }

    // The length is read before the tracks because key times are checked against it.
    Clip read_clip(const Json& j, const std::string& ptr) const {
        if (!j.is_object())
            fail(ptr, "expected a clip {\"name\", \"length\", \"tracks\"}, got " + describe_json(j));
        expect_keys(file_, ptr, j, {"name", "length", "loop", "tracks"}, "a clip");
        Clip clip;
        // Kept so that a later file reusing this clip's name can be told where the name was first
        // defined.
        clip.file = file_;
        if (!j.contains("name")) fail(ptr, "missing \"name\"");
        if (!j["name"].is_string() || j["name"].get<std::string>().empty())
            fail(ptr + "/name", "expected the clip's name, got " + describe_json(j["name"]));
        clip.name = j["name"].get<std::string>();
        if (!j.contains("length")) fail(ptr, "missing \"length\" (seconds)");
        clip.length = finite_number(j["length"], ptr + "/length", "a length in seconds");
        // Zero is accepted for a clip that does not loop; its keys then all sit at the start.
        if (clip.length < 0.0)
            fail(ptr + "/length", "a length cannot be negative, got " + number_text(clip.length));
        if (j.contains("loop")) {
            if (!j["loop"].is_boolean())
                fail(ptr + "/loop", "expected true or false, got " + describe_json(j["loop"]));
            clip.loop = j["loop"].get<bool>();
            // A loop of length 0 would start over without any time passing.
            if (clip.loop && clip.length <= 0.0)
                fail(ptr + "/length", "a looping clip needs a length above 0");
        }
        if (!j.contains("tracks")) fail(ptr, "missing \"tracks\"");
        const Json& tracks = j["tracks"];
        if (!tracks.is_array())
            fail(ptr + "/tracks", "expected a list of tracks, got " + describe_json(tracks));
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            const std::string tptr = ptr + "/tracks/" + std::to_string(k);
            ClipTrack track = read_track(tracks[k], tptr, clip.length);
            // Two tracks on one property would fight; the later would silently win.
            for (std::size_t m = 0; m < clip.tracks.size(); ++m) {
                // For property tracks `component` and `field` are both empty, so path and property
                // alone decide. Position and rotation of one object may therefore each have a
                // track.
                const ClipTrack& o = clip.tracks[m];
                if (o.path == track.path && o.property == track.property && o.component == track.component &&
                    o.field == track.field)
                    fail(tptr, "drives the same " + track.describe() + " as " + ptr + "/tracks/" +
                                   std::to_string(m));
            }
            clip.tracks.push_back(std::move(track));
        }
        return clip;
    }

    ClipTrack read_track(const Json& j, const std::string& ptr, double length) const {
        if (!j.is_object()) fail(ptr, "expected a track object, got " + describe_json(j));
        expect_keys(file_, ptr, j, {"path", "component", "field", "property", "keys"}, "a track");
        ClipTrack track;
        read_track_path(j, ptr, track);
        // A number field's designer range bounds its keys too.
        std::optional<double> min, max;
        // Must come before the keys: it sets track.property, which selects how values are parsed,
        // and fills in min and max.
        read_track_target(j, ptr, track, min, max);
        read_track_keys(j, ptr, length, min, max, track);
        return track;
    }

    void read_track_path(const Json& j, const std::string& ptr, ClipTrack& track) const {
        // A track without "path" keeps the empty one and drives the player's own object.
        if (j.contains("path")) {
            const Json& p = j["path"];
            if (!p.is_string())
                fail(ptr + "/path",
                     "expected a relative path (\"\" for the object itself), got " + describe_json(p));
            track.path = p.get<std::string>();
            // The emptiness test comes first because front() and back() need at least one
            // character. "/Lid", "Lid/" and "Lid//Hinge" are all refused.
            if (!track.path.empty() && (track.path.front() == '/' || track.path.back() == '/' ||
                                        track.path.find("//") != std::string::npos))
                fail(ptr + "/path",
                     "\"" + track.path + "\" is not a relative path like \"Child/Grandchild\"");
        }
    }

    // What the track drives: a property of the object, or a number or flag field of a component.
    void read_track_target(const Json& j, const std::string& ptr, ClipTrack& track,
                           std::optional<double>& min, std::optional<double>& max) const {
        if (j.contains("property")) {
            if (j.contains("component") || j.contains("field"))
                fail(ptr + "/property", "a track drives either a property or a component's field, not both");
            const Json& p = j["property"];
            // A value that is not a string matches none of the names below and ends in the same
            // error as a misspelt one.
            const std::string name = p.is_string() ? p.get<std::string>() : "";
            if (name == "position")
                track.property = ClipProperty::position;
            else if (name == "rotation")
                track.property = ClipProperty::rotation;
            else if (name == "active")
                track.property = ClipProperty::active;
            else
                fail(ptr + "/property",
                     "expected one of position, rotation, active, got " + describe_json(p));
        } else {
            if (!j.contains("component"))
                fail(ptr, "a track needs \"component\" and \"field\", or \"property\"");
            const Json& c = j["component"];
            if (!c.is_string())
                fail(ptr + "/component", "expected a component type name, got " + describe_json(c));
            track.component = c.get<std::string>();
            // Names are resolved while loading, so a typing mistake shows up with its JSON path
            // instead of during play.
            const ComponentType* type = registry_.find(track.component);
            if (type == nullptr)
                fail(ptr + "/component", "unknown component \"" + track.component + "\"" +
                                             did_you_mean(track.component, registry_.names()));
            if (!j.contains("field")) fail(ptr, "a track on " + track.component + " needs \"field\"");
            const Json& f = j["field"];
            if (!f.is_string()) fail(ptr + "/field", "expected a field name, got " + describe_json(f));
            track.field = f.get<std::string>();
            const FieldInfo* info = type->field(track.field);
            if (info == nullptr) {
                std::vector<std::string> names;
                for (const FieldInfo& fi : type->fields)
                    names.push_back(fi.name);
                fail(ptr + "/field", track.component + " has no field \"" + track.field + "\"" +
                                         did_you_mean(track.field, names));
            }
            // The field's accessor decides what can be animated. It is stored in the track, so the
            // field can be reached later without another lookup by name.
            if (info->number_slot) {
                track.property = ClipProperty::number_field;
                track.number_slot = info->number_slot;
                // Either bound may be absent. For the other kinds of track both stay empty.
                min = info->min;
                max = info->max;
            } else if (info->flag_slot) {
                track.property = ClipProperty::flag_field;
                track.flag_slot = info->flag_slot;
            } else {
                // A field with neither accessor, being no single number or flag, cannot be driven.
                fail(ptr + "/field", track.component + "." + track.field + " is of kind " +
                                         info->kind_name() + "; a clip drives single number and flag fields");
            }
        }
    }

    // Checks keys in file order, each against the one before it, and so establishes the ordering
    // that the binary search in ClipTrack::sample needs.
    void read_track_keys(const Json& j, const std::string& ptr, double length, std::optional<double> min,
                         std::optional<double> max, ClipTrack& track) const {
        if (!j.contains("keys")) fail(ptr, "missing \"keys\", a list of [time, value]");
        const Json& keys = j["keys"];
        if (!keys.is_array() || keys.empty())
            fail(ptr + "/keys",
                 "expected a non-empty list of keys [time, value], got " + describe_json(keys));
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::string kptr = ptr + "/keys/" + std::to_string(k);
            const Json& key = keys[k];
            if (!key.is_array() || key.size() != 2)
                fail(kptr, "expected a key [time, value], got " + describe_json(key));
            ClipKey out;
            out.time = finite_number(key[0], kptr + "/0", "a time in seconds");
            if (out.time < 0.0)
                fail(kptr + "/0", "a key time cannot be negative, got " + number_text(out.time));
            // Equal times are allowed and make a jump: with keys [1, 5] and [1, 9] the track runs
            // up to 5, then shows 9 once time 1 is reached.
            if (!track.keys.empty() && out.time < track.keys.back().time)
                fail(kptr + "/0", "key time " + number_text(out.time) + " is before the previous key's " +
                                      number_text(track.keys.back().time));
            // The margin lets through a last key that rounding put just past the end.
            if (out.time > length + Clock::kEpsilon)
                fail(kptr + "/0", "key time " + number_text(out.time) + " is beyond the clip's length " +
                                      number_text(length));
            out.value = read_value(key[1], kptr + "/1", track.property, min, max);
            track.keys.push_back(out);
        }
    }

    glm::vec3 read_value(const Json& v, const std::string& ptr, ClipProperty property,
                         std::optional<double> min, std::optional<double> max) const {
        switch (property) {
            case ClipProperty::number_field: {
                const double d = finite_number(v, ptr, "a number");
                // Both bounds are inclusive, and one that is absent is not tested.
                if ((min && d < *min) || (max && d > *max))
                    fail(ptr, number_text(d) + " is outside " + number_text(min.value_or(d)) + ".." +
                                  number_text(max.value_or(d)));
                return {static_cast<float>(d), 0.0f, 0.0f};
            }
            case ClipProperty::flag_field:
            case ClipProperty::active:
                if (!v.is_boolean()) fail(ptr, "expected true or false, got " + describe_json(v));
                // Stepped tracks are never blended, so a sample is exactly 0 or 1 again.
                return {v.get<bool>() ? 1.0f : 0.0f, 0.0f, 0.0f};
            case ClipProperty::position:
            case ClipProperty::rotation: {
                if (!v.is_array() || v.size() != 3)
                    fail(ptr, "expected a vector [x, y, z], got " + describe_json(v));
                glm::vec3 out;
                // Errors name the single component, so a bad z value in the first key ends in
                // "/keys/0/1/2".
                for (int i = 0; i < 3; ++i)
                    out[i] = static_cast<float>(finite_number(v[static_cast<std::size_t>(i)],
                                                              ptr + "/" + std::to_string(i), "a number"));
                return out;
            }
        }
        // Reached only by a value outside the enumeration, as the cases above all return or throw.
        return glm::vec3{0.0f};
    }

    const std::string& file_;
    const ComponentRegistry& registry_;
};

}  // namespace

// Needs a registry but no library, so names are checked for uniqueness within this file alone.
std::vector<Clip> parse_clip_file(const std::string& file, const Json& json,
                                  const ComponentRegistry& registry) {
    return ClipReader(file, registry).read(json);
}

// Adds nothing itself: the library is const here, and the checked clips go back to the caller.
std::vector<Clip> Clip::read_file(const std::string& file, const Json& json, const ClipLibrary& library) {
    // The parser takes the registry by reference, so a missing one has to be refused before the
    // call.
    if (library.registry() == nullptr)
        throw ContentError(file, "", "no component registry to check clips against");
    std::vector<Clip> clips = parse_clip_file(file, json, *library.registry());
    // All names are checked before any is added, so a bad file leaves the library as it was.
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (auto known = library.find(clips[i].name))
            throw ContentError(file, "/clips/" + std::to_string(i) + "/name",
                               "clip \"" + clips[i].name + "\" is already defined in " + known->file);
    return clips;
}

}  // namespace vezu
