#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/anim/NamedLibraryFwd.hpp"

namespace vezu {

using Json = nlohmann::json;
class ComponentRegistry;

// A prepared cutscene (content/timelines/<name>.json): objects switched on and off, clips started
// and operations called at set times. Paths are relative to the cutscene player's object, or
// absolute from the scene root with a leading '/'.
struct TimelineActivation {
    std::string path;
    double start = 0.0;  // switched on
    double end = 0.0;    // switched off; after start
};

struct TimelineClip {
    std::string path;  // "" for the player's own object
    std::string clip;
    double at = 0.0;
};

struct TimelineSignal {
    double at = 0.0;
    std::string op;
    Json arg;               // null: the operation takes no argument
    std::string target;     // "": the player's object, then its ancestors
    std::string component;  // "": the first component on the target that has the operation
};

// One moment of the timeline, for playing it in order.
struct TimelineEvent {
    enum class Kind { switch_off, switch_on, clip, signal };
    double at = 0.0;
    Kind kind = Kind::signal;
    std::size_t index = 0;  // into the list of its kind
};

struct Timeline {
    std::string name;
    std::string file;
    double length = 0.0;
    std::vector<TimelineActivation> activations;
    std::vector<TimelineClip> clips;
    std::vector<TimelineSignal> signals;
    // Everything above by time; at one time, switches off, then on, then clips, then signals, each
    // in file order, so that a cut from one shot to the next never shows both.
    std::vector<TimelineEvent> events;

    // Fills `events` from the lists; for timelines built by code.
    void index_events();

    // For the TimelineLibrary: one timeline named by the file, checked against the library's
    // registry and clips.
    static std::vector<Timeline> read_file(const std::string& file, const Json& json,
                                           const TimelineLibrary& library);
};

// Reads one timeline file. `name` is the file's name without ".json"; `registry`, when given,
// checks the signals' operations and `clips`, when given and not empty, the clip names.
// Throws ContentError naming the file and the JSON path.
Timeline parse_timeline(const std::string& file, const std::string& name, const Json& json,
                        const ComponentRegistry* registry, const ClipLibrary* clips);

}  // namespace vezu
