#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vezu {

// What a cue sounds like, as content describes it: a parametric patch (effects), a looping
// pattern of notes and drums (music, ambience) or a recording. Checked at load; the synthesizer
// of the audio front end turns it into samples. Plain data, so the engine needs no sound library.

enum class Wave { square, saw, triangle, sine, noise };

// One synthesized tone: a wave whose pitch starts at `frequency` and slides, shaped by a linear
// attack, a held sustain and a linear decay, optionally with vibrato and a low-pass filter.
struct Patch {
    Wave wave = Wave::sine;
    double frequency = 440.0;  // Hz at the start
    double slide = 0.0;        // octaves per second; negative falls
    double attack = 0.0;       // seconds
    double sustain = 0.0;
    double decay = 0.0;
    double vibrato_rate = 0.0;   // Hz
    double vibrato_depth = 0.0;  // semitones
    double lowpass = 0.0;        // cutoff in Hz; 0 leaves the wave unfiltered

    double length() const { return attack + sustain + decay; }
};

// A note of a pattern voice: it starts at `step` and holds `hold` further steps, which lengthen
// its patch's sustain.
struct PatternNote {
    int step = 0;
    double frequency = 0.0;
    int hold = 0;
};

// One line of a pattern: a patch played at every note of a sequence that repeats over the bars.
struct PatternVoice {
    Patch patch;
    std::vector<PatternNote> notes;
    int steps = 1;  // length of the sequence; it starts again after this many steps
    double volume = 1.0;
};

struct Pattern {
    double tempo = 120.0;  // beats per minute
    int beats = 4;         // per bar
    int steps = 4;         // per beat
    int bars = 1;
    std::vector<PatternVoice> voices;

    int total_steps() const { return beats * steps * bars; }
    double step_seconds() const { return 60.0 / tempo / steps; }
    double length() const { return total_steps() * step_seconds(); }
};

// A sound file's samples, decoded whole at load: interleaved, `channels` of them (1 or 2), at
// `rate` Hz.
struct SoundData {
    int rate = 48000;
    int channels = 1;
    std::vector<float> samples;

    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
    double length() const { return static_cast<double>(frames()) / rate; }
};

struct CueSound {
    enum class Kind { silent, patch, pattern, file };
    Kind kind = Kind::silent;
    Patch patch;
    Pattern pattern;
    std::string file;                       // as content names it, for messages
    std::shared_ptr<const SoundData> data;  // the file's samples, decoded at load

    // "patch", "pattern", "file" or "silent".
    const char* kind_name() const {
        switch (kind) {
            case Kind::patch:
                return "patch";
            case Kind::pattern:
                return "pattern";
            case Kind::file:
                return "file";
            case Kind::silent:
                break;
        }
        return "silent";
    }
};

}  // namespace vezu
