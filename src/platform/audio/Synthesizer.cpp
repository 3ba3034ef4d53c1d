/*
 * Turns a cue's definition into a Sound, a whole buffer of float samples at the synthesizer's own
 * rate. render() picks the path by the kind of source: a patch is computed sample by sample, a
 * pattern is the sum of one rendered patch per note, and a recording is resampled. Nothing is kept
 * between calls, so equal input renders equal samples. write_wav() stores a finished Sound as a
 * float WAV file.
 */
#include "platform/audio/Synthesizer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "platform/core/Files.hpp"

namespace vezu {

// The prefix alone decides: "mus_x" goes to the music bus, and a name with neither prefix falls to
// effects.
SoundBus bus_of_cue(std::string_view cue) {
    return cue.starts_with("aud_") || cue.starts_with("mus_") ? SoundBus::music : SoundBus::effects;
}

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Rounds to the nearest sample; a negative time counts as zero, so the cast never sees a negative
// number.
std::size_t samples_for(double seconds) {
    return static_cast<std::size_t>(std::llround(std::max(0.0, seconds) * Synthesizer::kRate));
}

// A small fixed-seed generator: the same patch makes the same noise on every machine.
struct Noise {
    std::uint32_t state = 0x9E3779B9u;
    float next() {
        // Unsigned overflow is the generator's modulus. The top 24 bits are used because the low
        // bits of such a generator repeat quickly; they fit a float exactly and map to -1 up to
        // just under 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// Expects `phase` in 0..1, 1 excluded. The triangle starts at its top: phase 0 gives 1, 0.25 gives
// 0 and 0.5 gives -1.
double wave_value(Wave wave, double phase, float noise) {
    switch (wave) {
        case Wave::sine:
            return std::sin(kTwoPi * phase);
        case Wave::square:
            return phase < 0.5 ? 1.0 : -1.0;
        case Wave::saw:
            return 2.0 * phase - 1.0;
        case Wave::triangle:
            return 4.0 * std::abs(phase - 0.5) - 1.0;
        case Wave::noise:
            return noise;
    }
    return 0.0;
}

// Straight lines up, level and down. With attack 0.01, sustain 0.1 and decay 0.2, t = 0.21 is
// halfway down, 0.5. A zero attack skips the first division, and a zero decay returns before the
// last.
double envelope(const Patch& p, double t) {
    if (t < p.attack) return t / p.attack;
    if (t < p.attack + p.sustain) return 1.0;
    if (p.decay <= 0.0) return 0.0;
    return std::max(0.0, 1.0 - (t - p.attack - p.sustain) / p.decay);
}

// Linear interpolation between neighbouring frames, each channel on its own. At half the output
// rate the step is 0.5, so output frame 3 reads position 1.5, midway between frames 1 and 2. The
// caller must have checked that channels and rate are above zero, as both are divided by or into.
std::vector<float> resample(const SoundData& data) {
    const std::size_t channels = static_cast<std::size_t>(data.channels);
    const std::size_t in_frames = data.samples.size() / channels;
    if (data.rate == Synthesizer::kRate) return data.samples;
    const double step = static_cast<double>(data.rate) / Synthesizer::kRate;
    const std::size_t out_frames = static_cast<std::size_t>(static_cast<double>(in_frames) / step);
    std::vector<float> out(out_frames * channels);
    for (std::size_t i = 0; i < out_frames; ++i) {
        const double at = static_cast<double>(i) * step;
        const std::size_t a = std::min(static_cast<std::size_t>(at), in_frames - 1);
        // The last frame has no successor and blends with itself. Empty input never gets here,
        // since it yields no output frames.
        const std::size_t b = std::min(a + 1, in_frames - 1);
        const float w = static_cast<float>(at - static_cast<double>(a));
        for (std::size_t c = 0; c < channels; ++c)
            out[i * channels + c] =
                data.samples[a * channels + c] * (1.0f - w) + data.samples[b * channels + c] * w;
    }
    return out;
}

}  // namespace

std::vector<float> Synthesizer::render_patch(const Patch& p) {
    std::vector<float> out(samples_for(p.length()));
    const double dt = 1.0 / kRate;
    const double nyquist = kRate / 2.0;
    // Two one-pole stages: a gentle 12 dB per octave that never rings.
    const double alpha = p.lowpass > 0.0 ? 1.0 - std::exp(-kTwoPi * p.lowpass / kRate) : 1.0;
    double phase = 0.0, low1 = 0.0, low2 = 0.0;
    Noise noise;
    float held = noise.next();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) * dt;
        // The slide is in octaves per second (1 doubles the pitch each second), the vibrato depth
        // in semitones.
        double f = p.frequency * std::exp2(p.slide * t);
        if (p.vibrato_depth > 0.0)
            f *= std::exp2(p.vibrato_depth / 12.0 * std::sin(kTwoPi * p.vibrato_rate * t));
        // At the upper limit a sample advances the phase by half a cycle, so it wraps at most once
        // per sample and `phase < before` detects it.
        f = std::clamp(f, 1.0, nyquist);
        const double before = phase;
        // Phase is accumulated rather than computed from t, so a changing frequency bends the wave
        // without a jump.
        phase += f * dt;
        phase -= std::floor(phase);
        // Noise changes value twice a cycle, so its frequency sets how bright it sounds.
        if (p.wave == Wave::noise && (phase < before || (before < 0.5 && phase >= 0.5))) held = noise.next();
        double x = wave_value(p.wave, phase, held);
        if (p.lowpass > 0.0) {
            low1 += alpha * (x - low1);
            low2 += alpha * (low1 - low2);
            x = low2;
        }
        // The envelope comes after the filter, whose memory therefore cannot sound on once the
        // envelope is at zero.
        out[i] = static_cast<float>(x * envelope(p, t));
    }
    return out;
}

std::vector<float> Synthesizer::render_pattern(const Pattern& pattern, bool loop, double length) {
    const double step_seconds = pattern.step_seconds();
    // A loop is exactly one pattern long, so its seam falls on the beat; `length` can only extend
    // a one-shot.
    const std::size_t n = samples_for(loop ? pattern.length() : std::max(length, pattern.length()));
    std::vector<float> out(n);
    if (n == 0) return out;
    const int total = pattern.total_steps();
    for (const PatternVoice& voice : pattern.voices) {
        // A voice shorter than the pattern repeats to fill it; `steps` must be positive for this
        // to advance. With 16 steps in all and a voice of 12, cycles start at 0 and 12, and a note
        // at step 6 sounds once, as 18 is past the end.
        for (int cycle = 0; cycle < total; cycle += voice.steps) {
            for (const PatternNote& note : voice.notes) {
                const int step = cycle + note.step;
                if (step >= total) continue;
                Patch patch = voice.patch;
                patch.frequency = note.frequency;
                patch.sustain += note.hold * step_seconds;
                const std::vector<float> tone = render_patch(patch);
                // Computed from the step number each time, so rounding does not build up along the
                // pattern.
                const std::size_t start = samples_for(step * step_seconds);
                for (std::size_t i = 0; i < tone.size(); ++i) {
                    std::size_t at = start + i;
                    if (at >= n) {
                        if (!loop) break;
                        // A note ringing past the end of a loop continues at its start, as it
                        // would on the next pass: with n = 1000, a tone of 250 samples from 900
                        // also fills 0 to 149.
                        at %= n;
                    }
                    out[at] += static_cast<float>(voice.volume) * tone[i];
                }
            }
        }
    }
    // A one-shot cut while a note still rings would click: its last 10 ms fade out.
    if (!loop) {
        const std::size_t tail = std::min(n, samples_for(0.01));
        for (std::size_t i = 0; i < tail; ++i)
            out[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(tail);
    }
    return out;
}

// A cue without a usable source returns no samples but still carries its loop and duck settings;
// the mixer ignores a play of such a sound.
Sound Synthesizer::render(const CueDef& cue) {
    Sound sound;
    sound.loop = cue.loop;
    sound.duck = static_cast<float>(cue.duck);
    if (!cue.sound) return sound;
    switch (cue.sound->kind) {
        case CueSound::Kind::patch:
            sound.samples = render_patch(cue.sound->patch);
            break;
        case CueSound::Kind::pattern:
            sound.samples = render_pattern(cue.sound->pattern, cue.loop, cue.length);
            break;
        case CueSound::Kind::file:
            // The file's reader gives 1 or 2 channels at a playable rate; anything else is not
            // a sound this can resample.
            if (const SoundData* data = cue.sound->data.get();
                data != nullptr && (data->channels == 1 || data->channels == 2) && data->rate > 0) {
                // Set together with the samples, which stay interleaved: the mixer steps through
                // them by this count.
                sound.channels = cue.sound->data->channels;
                sound.samples = resample(*cue.sound->data);
            }
            break;
        case CueSound::Kind::silent:
            break;
    }
    return sound;
}

bool write_wav(const std::string& path, const Sound& sound, double volume, std::string& error) {
    const std::uint32_t channels = static_cast<std::uint32_t>(sound.channels);
    const std::uint32_t bytes = static_cast<std::uint32_t>(sound.samples.size() * sizeof(float));
    std::string out;
    out.reserve(44 + bytes);
    // Writes the low byte first, as WAV requires, whatever the machine's own order.
    auto u32 = [&](std::uint32_t v) {
        const char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                           static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
        out.append(b, 4);
    };
    auto u16 = [&](std::uint32_t v) {
        const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
        out.append(b, 2);
    };
    out += "RIFF";
    // The size of all that follows this field: the remaining 36 bytes of header, then the samples.
    u32(36 + bytes);
    out += "WAVEfmt ";
    u32(16);
    u16(3);  // IEEE float
    u16(channels);
    u32(Synthesizer::kRate);
    u32(Synthesizer::kRate * channels * 4);
    u16(channels * 4);
    u16(32);
    out += "data";
    u32(bytes);
    // Scales a copy, leaving the sound as it was; values beyond 1 are kept, since the format is
    // float.
    std::vector<float> scaled(sound.samples);
    for (float& s : scaled)
        s = static_cast<float>(s * volume);
    out.append(reinterpret_cast<const char*>(scaled.data()), scaled.size() * sizeof(float));
    // Only a regular file is written: a FIFO or a device is refused at once.
    std::string why;
    if (!write_whole_file(path, out, OutputFile::Mode::replace, why)) {
        error = "cannot be written: " + why;
        return false;
    }
    return true;
}

}  // namespace vezu
