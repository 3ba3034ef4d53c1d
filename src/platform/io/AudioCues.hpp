#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/io/CueSound.hpp"

namespace vezu {

class Clock;
class DevLog;
class Trace;

struct CueDef {
    // Seconds of real time a one-shot plays; ignored for a loop.
    double length = 0.0;
    bool loop = false;
    // The cue's level, 0 to 1, applied when it is mixed.
    double volume = 1.0;
    // While it sounds, the loops of other cues (music, ambience) play at this level; 1 leaves
    // them be.
    double duck = 1.0;
    // What it sounds like; none plays silence (the recorder does not need it).
    std::shared_ptr<const CueSound> sound{};
};

// Cue id -> definition, loaded from content/audio/cues.json (or filled by code in tests).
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

// Something that makes cues heard (the window's audio device). AudioCues tells it every command
// it carries out, in the order taken, with the real time of the call, after it has recorded and
// traced it: calls for unknown cues and anchors already gone never reach it, so what it plays is
// exactly what "is playing" reports. It runs on the game's thread inside the frame; an output
// keeps what it needs and hands it to its own thread later (the device does so once per frame).
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // A new instance of `cue`; `anchor` is set when it is attached to a place and stays valid
    // only during the call (copy it).
    virtual void played(std::string_view cue, const CueDef& def, const CueAnchor* anchor, double at) = 0;
    // Every instance of `cue` fades out over `fade` seconds (0: at once); never a longer fade
    // than one already under way.
    virtual void stopped(std::string_view cue, double fade, double at) = 0;
    virtual void stopped_all(double fade, double at) = 0;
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

    // The output that hears every command from now on, or nullptr (the default: record only).
    // Never changes a trace: the recorder behaves the same with or without one. The output must
    // outlive its connection; set nullptr before destroying it.
    void set_output(AudioOutput* output) { output_ = output; }
    AudioOutput* output() const { return output_; }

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
    AudioOutput* output_ = nullptr;
    std::vector<Instance> instances_;
    std::vector<Call> calls_;
};

}  // namespace vezu
