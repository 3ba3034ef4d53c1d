#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

namespace vezu {

class Clock;
class DevLog;
class Trace;

struct CueDef {
    // Seconds of real time a one-shot plays; ignored for a loop.
    double length = 0.0;
    bool loop = false;
};

// Cue id -> definition. Later loaded from content/audio/cues.json; for now code fills it.
class CueTable {
public:
    // A second definition under the same id replaces the first.
    void add(std::string id, CueDef def);
    // nullptr when unknown.
    const CueDef* find(std::string_view id) const;
    // Sorted, so listings and dumps repeat exactly.
    std::vector<std::string> ids() const;

private:
    std::map<std::string, CueDef, std::less<>> defs_;
};

// What a cue attached to a place follows: the trace names it by `path`; `alive` lets the player drop
// the sound when the object is gone (an empty `alive` counts as always alive).
struct CueAnchor {
    std::string path;
    std::function<bool()> alive;
    std::function<glm::vec3()> position;
};

// The audio cue player. This backend plays nothing audible: it records every call, traces it as
// `cue` and keeps each instance's playback window so that "is it playing" answers as a mixer would.
// Playback runs on real time: a sound is not slowed or paused by the game-time scale.
class AudioCues {
public:
    struct Call {
        std::string op;   // "play", "stop" or "stop_all"
        std::string cue;  // empty for stop_all
        double fade;      // 0 for play
        std::string obj;  // the anchor's path when attached, else empty
        double at;        // real time of the call
    };

    AudioCues(const Clock& clock, Trace& trace, DevLog& log);

    void set_table(CueTable table);
    const CueTable& table() const { return table_; }

    // Whether a player exists at all: always true for this backend.
    bool exists() const { return true; }

    void play(std::string_view cue);
    // Follows the place while it plays; dropped once the anchor is no longer alive.
    void play_at(std::string_view cue, CueAnchor anchor);
    // Fades out every playing instance of the cue over `fade` seconds of real time (0: at once).
    void stop(std::string_view cue, double fade);
    void stop_all(double fade);

    // True while any instance of the cue plays, a fading one included.
    bool is_playing(std::string_view cue) const;

    // Every call, oldest first, for tests. Bounded like the developer log: a very long run drops
    // the oldest half.
    const std::vector<Call>& calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }

    // Instances held right now, ended ones not yet pruned included; lets tests see that memory
    // stays bounded.
    std::size_t instance_count() const { return instances_.size(); }

private:
    struct Instance {
        std::string cue;
        double ends;  // real time; infinity for a loop not yet stopped
        bool attached;
        CueAnchor anchor;
    };

    bool live(const Instance& instance, double now) const;
    void prune();
    double checked_fade(double fade, std::string_view what);
    double ends_for(const CueDef& def) const;
    // `obj` is set exactly when the call is attached to a place.
    void record(std::string_view op, std::string_view cue, double fade, std::optional<std::string_view> obj);
    const CueDef* known(std::string_view cue);

    const Clock* clock_;
    Trace* trace_;
    DevLog* log_;
    CueTable table_;
    std::vector<Instance> instances_;
    std::vector<Call> calls_;
};

}  // namespace vezu
