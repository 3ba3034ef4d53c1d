// The mixer's cost in the audio callback: 64 voices, half of them attached to places that move
// every frame, half loops, summed into 10 ms stereo buffers through the limiter. The device asks
// for one such buffer every 10 ms, so "core_percent" (the time of one buffer against 10 ms) is
// the share of one core the mixer takes; the goal is at most 5 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "platform/audio/Mixer.hpp"
#include "platform/audio/Synthesizer.hpp"

namespace {

using namespace vezu;

constexpr int kVoices = 64;
constexpr std::size_t kBuffer = 480;  // 10 ms at 48 kHz

void BM_MixVoices(benchmark::State& state) {
    // Real patches, so that the loops and one-shots have the lengths of the game's sounds.
    std::vector<Sound> sounds;
    for (int i = 0; i < kVoices; ++i) {
        Patch p;
        p.wave = static_cast<Wave>(i % 5);
        p.frequency = 110.0 + 13.0 * i;
        p.attack = 0.01;
        p.sustain = 0.5 + 0.01 * i;
        p.decay = 0.2;
        Sound s;
        s.loop = true;  // one-shots would end during the run and leave fewer voices
        s.samples = Synthesizer::render_patch(p);
        sounds.push_back(std::move(s));
    }
    Mixer mixer;
    for (int i = 0; i < kVoices; ++i) {
        MixCommand c;
        c.op = MixCommand::Op::play;
        c.voice = static_cast<std::uint32_t>(i + 1);
        c.sound = &sounds[static_cast<std::size_t>(i)];
        c.volume = 0.5f;
        c.attached = i % 2 == 0;
        c.position = {static_cast<float>(i % 8) - 4.0f, 0.0f, static_cast<float>(i / 8)};
        mixer.apply(c);
    }
    std::vector<float> out(2 * kBuffer);
    std::uint64_t buffers = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A frame's positions for the attached voices, as present() hands them over.
        for (int i = 0; i < kVoices; i += 2) {
            MixCommand c;
            c.op = MixCommand::Op::position;
            c.voice = static_cast<std::uint32_t>(i + 1);
            const float t = static_cast<float>(buffers) * 0.01f;
            c.position = {4.0f * std::sin(t + static_cast<float>(i)), 0.0f, 4.0f * std::cos(t)};
            mixer.apply(c);
        }
        mixer.mix(out.data(), kBuffer);
        benchmark::DoNotOptimize(out.data());
        ++buffers;
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (mixer.voice_count() != kVoices) state.SkipWithError("voices ended during the run");
    // Time of one buffer against the 10 ms it lasts.
    state.counters["core_percent"] = spent.count() / static_cast<double>(buffers) / 0.01 * 100.0;
}
BENCHMARK(BM_MixVoices)->Unit(benchmark::kMicrosecond);

}  // namespace
