#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io/AudioCues.hpp"

namespace vezu {

// The two volumes a player sets apart: music (ambience with it) and effects.
enum class SoundBus : std::uint8_t { music, effects };
inline constexpr std::size_t kSoundBuses = 2;

// Which bus a cue plays on, by its name: the "aud_" beds (music, ambience, the soundtrack) and the
// "mus_" phrases are music; "sfx_", "sys_" and any other name are effects.
SoundBus bus_of_cue(std::string_view cue);

// A cue's samples, ready to mix: interleaved, `channels` of them (1 or 2), at the mixer's rate.
struct Sound {
    int channels = 1;
    bool loop = false;
    SoundBus bus = SoundBus::effects;
    // Other loops play at this level while this sounds (1: none).
    float duck = 1.0f;
    std::vector<float> samples;

    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

// Turns what content says a cue sounds like into samples: patches and patterns are synthesized,
// files resampled. Deterministic (noise comes from a fixed seed), so a patch always sounds the
// same and tests can measure it. Runs on the game's thread, never in the audio callback.
class Synthesizer {
public:
    static constexpr int kRate = 48000;

    // The cue's sound without its volume, which the mixer applies; empty for a silent cue.
    static Sound render(const CueDef& cue);

    // One patch, mono, exactly `patch.length()` seconds long.
    static std::vector<float> render_patch(const Patch& patch);
    // A pattern, mono. A loop lasts its bars, and notes that ring past the end sound again at the
    // start, so the seam is not heard; a one-shot lasts `length` seconds (at least its bars).
    static std::vector<float> render_pattern(const Pattern& pattern, bool loop, double length);
};

// Writes 32-bit float samples at the mixer's rate as a WAV file, scaled by `volume`. False, with
// `error` set, when the file cannot be written.
bool write_wav(const std::string& path, const Sound& sound, double volume, std::string& error);

}  // namespace vezu
