#include "platform/audio/Mixer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/scene/Place.hpp"
#include "support/SoundMeasure.hpp"

namespace vezu {
namespace {

constexpr std::size_t kBuffer = 480;  // 10 ms

Sound sine(double frequency, double seconds, bool loop, float level = 0.5f) {
    Sound s;
    s.loop = loop;
    // A loop joins without a step when frequency times seconds is whole: 440 Hz for 0.1 s is 44
    // full cycles.
    s.samples.resize(static_cast<std::size_t>(seconds * Synthesizer::kRate));
    for (std::size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] =
            level * static_cast<float>(std::sin(2.0 * 3.14159265358979 * frequency * i / Synthesizer::kRate));
    return s;
}

// The command keeps the address of s, so a temporary must not be passed. Without a position the
// voice is not attached to any place.
MixCommand play(const Sound& s, std::uint32_t voice, std::optional<glm::vec3> at = std::nullopt) {
    MixCommand c;
    c.op = MixCommand::Op::play;
    c.voice = voice;
    c.sound = &s;
    c.attached = at.has_value();
    if (at) c.position = *at;
    return c;
}

MixCommand stop(const Sound* s, float fade) {
    MixCommand c;
    // A null sound selects stop_all. Otherwise the stop is matched by the sound, not by a voice
    // number.
    c.op = s != nullptr ? MixCommand::Op::stop : MixCommand::Op::stop_all;
    c.sound = s;
    c.fade = fade;
    return c;
}

// `seconds` of the mixer's stereo output, buffer by buffer as the device asks for it.
std::vector<float> run(Mixer& mixer, double seconds) {
    // The length is cut down to whole buffers: 0.1 s gives 10 buffers, 4800 frames or 9600 floats.
    std::vector<float> out(static_cast<std::size_t>(seconds * Synthesizer::kRate / kBuffer) * kBuffer * 2);
    for (std::size_t at = 0; at < out.size(); at += 2 * kBuffer)
        mixer.mix(out.data() + at, kBuffer);
    return out;
}

// Times are seconds from the start of this output, not of the mixer's life. Channel 0 is left and
// 1 is right, picked by the start offset and the stride of 2.
double level(const std::vector<float>& out, double from, double to, int channel) {
    const std::size_t a = static_cast<std::size_t>(from * Synthesizer::kRate);
    const std::size_t n = static_cast<std::size_t>((to - from) * Synthesizer::kRate);
    return test::rms(out, 2 * a + static_cast<std::size_t>(channel), n, 2);
}

TEST(MixerTest, OneShotPlaysForItsLengthAndLoopKeepsSounding) {
    const Sound shot = sine(440.0, 0.1, false);
    const Sound loop = sine(220.0, 0.1, true);
    Mixer mixer;
    mixer.apply(play(shot, 1));
    mixer.apply(play(loop, 2));
    const std::vector<float> out = run(mixer, 1.0);
    // Both at first (two equal sines: the power doubles), then the loop alone, still as loud a
    // second later.
    const double alone = level(out, 0.9, 1.0, 0);
    EXPECT_GT(alone, 0.15);
    EXPECT_NEAR(level(out, 0.0, 0.1, 0) / alone, std::sqrt(2.0), 0.02);
    EXPECT_NEAR(level(out, 0.5, 0.6, 0), alone, 0.01);
    // The one-shot has given its voice back by now.
    EXPECT_EQ(mixer.voice_count(), 1);
}

TEST(MixerTest, FadeOutFallsLinearlyAndEndsInSilence) {
    const Sound loop = sine(330.0, 0.5, true);
    Mixer mixer;
    mixer.apply(play(loop, 1));
    // Sounding for a moment first makes the fade start from the full level.
    run(mixer, 0.1);
    mixer.apply(stop(&loop, 0.4f));
    const std::vector<float> out = run(mixer, 0.6);
    // In its first 20 ms a 0.4 s fade loses at most 5 %, so this can stand for the full level.
    const double full = level(out, 0.0, 0.02, 0);
    EXPECT_NEAR(level(out, 0.19, 0.21, 1), full / 2.0, full * 0.08);  // half way
    // At 0.37 s a linear fade has 0.03 / 0.4 left, about 7.5 %, which is under the 15 % allowed.
    EXPECT_LT(level(out, 0.36, 0.38, 1), full * 0.15);
    EXPECT_EQ(level(out, 0.41, 0.6, 0), 0.0);
    EXPECT_EQ(level(out, 0.41, 0.6, 1), 0.0);
    EXPECT_EQ(mixer.voice_count(), 0);
}

TEST(MixerTest, ALaterSlowerStopNeverLengthensAFadeAndStopAllFadesEverything) {
    const Sound a = sine(330.0, 0.5, true);
    const Sound b = sine(550.0, 0.5, true);
    Mixer mixer;
    mixer.apply(play(a, 1));
    mixer.apply(play(b, 2));
    mixer.apply(stop(&a, 0.1f));
    mixer.apply(stop(&a, 2.0f));  // the 0.1 s fade stands
    // 0.15 s is past the short fade but far from the end of the 2 s one, so a single remaining
    // voice shows which of them counted.
    run(mixer, 0.15);
    EXPECT_EQ(mixer.voice_count(), 1);
    mixer.apply(stop(nullptr, 0.0f));  // at once, but for a 2 ms declick
    run(mixer, 0.02);
    EXPECT_EQ(mixer.voice_count(), 0);
}

struct SideCase {
    const char* name;
    glm::vec3 voice;
    glm::vec3 listener_euler;  // degrees
    bool louder_left;
};

TEST(MixerTest, AttachedVoiceIsLouderOnTheListenersSideItIsOn) {
    const SideCase cases[] = {
        {"left of a listener facing +Z", {-5, 0, 0}, {0, 0, 0}, true},
        {"right of a listener facing +Z", {5, 0, 0}, {0, 0, 0}, false},
        // Turned to face -Z, the listener has +X on the left.
        {"+X of a listener facing -Z", {5, 0, 0}, {0, 180, 0}, true},
        // Turned to face +X, +Z is on the left.
        {"+Z of a listener facing +X", {0, 0, 5}, {0, 90, 0}, true},
        {"-Z of a listener facing +X", {0, 0, -5}, {0, 90, 0}, false},
    };
    const Sound loop = sine(440.0, 0.1, true);
    for (const SideCase& c : cases) {
        // A new mixer for each case keeps the previous listener and voice out of the result.
        Mixer mixer;
        MixCommand listener;
        listener.op = MixCommand::Op::listener;
        listener.rotation = quat_from_euler(c.listener_euler);
        mixer.apply(listener);
        mixer.apply(play(loop, 1, c.voice));
        // Only the second 0.1 s is measured, after the gains have had time to settle.
        const std::vector<float> out = run(mixer, 0.2);
        const double left = level(out, 0.1, 0.2, 0), right = level(out, 0.1, 0.2, 1);
        if (c.louder_left)
            EXPECT_GT(left, 3.0 * right) << c.name;
        else
            EXPECT_GT(right, 3.0 * left) << c.name;
    }
}

TEST(MixerTest, AttachedVoiceFadesWithDistanceAndFollowsItsPlace) {
    const Sound loop = sine(440.0, 0.1, true);
    Mixer mixer;
    mixer.apply(play(loop, 7, glm::vec3(0, 0, 2)));
    const std::vector<float> near = run(mixer, 0.1);
    MixCommand move;
    move.op = MixCommand::Op::position;
    // The number given at play ties this move to the voice already sounding.
    move.voice = 7;
    move.position = {0, 0, 20};
    mixer.apply(move);
    const std::vector<float> far = run(mixer, 0.1);
    // Ten times farther, a tenth as loud (the first buffer glides there).
    EXPECT_NEAR(level(far, 0.02, 0.1, 0) / level(near, 0.02, 0.1, 0), 0.1, 0.01);
}

TEST(MixerTest, LimiterKeepsManyLoudVoicesWithinFullScale) {
    // All sounds are made before the first play. A push_back in between could move them and leave
    // the mixer with dangling pointers.
    std::vector<Sound> sounds;
    for (int i = 0; i < Mixer::kMaxVoices; ++i)
        sounds.push_back(sine(100.0 + 7.0 * i, 0.25, true, 1.0f));
    Mixer mixer;
    for (std::size_t i = 0; i < sounds.size(); ++i)
        mixer.apply(play(sounds[i], static_cast<std::uint32_t>(i + 1)));
    const std::vector<float> out = run(mixer, 0.5);
    EXPECT_LE(test::peak(out), 1.0f);
    EXPECT_GT(test::rms(out, 0, out.size()), 0.2);  // limited, not silenced
    // One quiet voice passes untouched by the limiter.
    const Sound quiet = sine(440.0, 0.1, true, 0.2f);
    Mixer one;
    one.apply(play(quiet, 1));
    const std::vector<float> q = run(one, 0.1);
    // An unattached voice reaches each channel at sqrt(0.5) of its level, so the expected peak is
    // 0.2 times the master gain times that.
    EXPECT_NEAR(test::peak(q), 0.2f * Mixer::kMasterGain * std::sqrt(0.5f), 1e-3);
}

// The longest run of samples on one channel held within a hair of `level` (a flat top).
std::size_t longest_run_at(const std::vector<float>& out, int channel, float level) {
    std::size_t longest = 0, run = 0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < out.size(); i += 2) {
        run = std::abs(std::abs(out[i]) - level) < 1e-4f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Eight heavy blows landing on one frame, as a crowd of enemies struck together sounds: the sum
// is several times full scale. The limiter turns it down ahead of each peak, so the blows keep
// their shape instead of sitting flat at the ceiling.
TEST(MixerTest, ABurstOfHeavyBlowsIsTurnedDownWithoutFlatTops) {
    Patch heavy;  // the game's heavy impact
    heavy.wave = Wave::noise;
    heavy.frequency = 1800.0;
    heavy.slide = -2.5;
    heavy.attack = 0.002;
    heavy.sustain = 0.05;
    heavy.decay = 0.398;
    heavy.lowpass = 1500.0;
    Sound blow;
    blow.samples = Synthesizer::render_patch(heavy);
    Mixer mixer;
    for (std::uint32_t voice = 1; voice <= 8; ++voice) {
        MixCommand c = play(blow, voice);
        c.volume = 0.85f;
        mixer.apply(c);
    }
    const std::vector<float> out = run(mixer, 0.5);
    const float top = test::peak(out);
    EXPECT_LE(top, Mixer::kCeiling + 1e-5f);
    EXPECT_GT(top, 0.8f * Mixer::kCeiling);  // limited, not silenced
    // A rounded peak may fall between two samples; three in a row at the ceiling are a plateau.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LE(longest_run_at(out, channel, Mixer::kCeiling), 2u) << "channel " << channel;
}

TEST(MixerTest, ADuckingCueLowersTheLoopsWhileItSounds) {
    const Sound music = sine(220.0, 0.5, true);
    // Silent itself, so that the output is the music alone.
    Sound fanfare;
    // The zeros last half a second, which is how long the cue counts as sounding and holds the
    // loops down.
    fanfare.samples.assign(Synthesizer::kRate / 2, 0.0f);
    fanfare.duck = 0.25f;
    Mixer mixer;
    mixer.apply(play(music, 1));
    const double full = level(run(mixer, 0.2), 0.1, 0.2, 0);
    mixer.apply(play(fanfare, 2));
    const std::vector<float> during = run(mixer, 0.5);
    // The window lies inside the fanfare's 0.5 s and leaves 0.3 s for the music to come down to a
    // quarter.
    EXPECT_NEAR(level(during, 0.3, 0.45, 0) / full, 0.25, 0.01);
    const std::vector<float> after = run(mixer, 0.5);
    EXPECT_NEAR(level(after, 0.4, 0.5, 0) / full, 1.0, 0.01);
}

TEST(MixerTest, AFullMixerGivesTheOldestOneShotsPlaceToANewOne) {
    const Sound shot = sine(440.0, 1.0, false);
    const Sound loop = sine(220.0, 1.0, true);
    Mixer mixer;
    mixer.apply(play(loop, 1));
    // With the loop as voice 1, this fills every remaining place with one-shots.
    for (int i = 2; i <= Mixer::kMaxVoices; ++i)
        mixer.apply(play(shot, static_cast<std::uint32_t>(i)));
    EXPECT_EQ(mixer.voice_count(), Mixer::kMaxVoices);
    const Sound fresh = sine(880.0, 0.5, false);
    mixer.apply(play(fresh, 999));
    EXPECT_EQ(mixer.voice_count(), Mixer::kMaxVoices);
    // The loop still plays and the new voice took a one-shot's place: stopping both leaves
    // every other voice.
    mixer.apply(stop(&loop, 0.0f));
    mixer.apply(stop(&fresh, 0.0f));
    // 10 ms is enough for the short declick of both stops to finish.
    run(mixer, 0.01);
    // Had the loop been pushed out, its stop would have found nothing and one voice more would
    // remain.
    EXPECT_EQ(mixer.voice_count(), Mixer::kMaxVoices - 2);
}

MixCommand bus_volume(SoundBus bus, float volume) {
    MixCommand c;
    c.op = MixCommand::Op::bus_volume;
    c.bus = bus;
    c.volume = volume;
    return c;
}

// Each bus turns its own voices down and leaves the other's alone, at once for voices already
// sounding; a volume out of range is held to 0..1.
TEST(MixerTest, ABusVolumeScalesOnlyItsOwnVoices) {
    struct Case {
        SoundBus bus;
        float volume;
        double music, effects;  // expected level over full
    };
    const Case cases[] = {
        {SoundBus::music, 0.5f, 0.5, 1.0},  {SoundBus::effects, 0.25f, 1.0, 0.25},
        {SoundBus::music, 0.0f, 0.0, 1.0},  {SoundBus::effects, 3.0f, 1.0, 1.0},
        {SoundBus::music, -1.0f, 0.0, 1.0},
    };
    Sound music = sine(220.0, 0.5, true);
    music.bus = SoundBus::music;
    Sound effect = sine(3000.0, 0.5, true);
    effect.bus = SoundBus::effects;
    for (const Case& c : cases) {
        for (const Sound* s : {&music, &effect}) {
            Mixer mixer;
            mixer.apply(play(*s, 1));
            const double full = level(run(mixer, 0.2), 0.1, 0.2, 0);
            mixer.apply(bus_volume(c.bus, c.volume));
            const double expected = s == &music ? c.music : c.effects;
            EXPECT_NEAR(level(run(mixer, 0.2), 0.05, 0.2, 0) / full, expected, 0.01)
                << (s == &music ? "music" : "effects") << " with volume " << c.volume;
        }
    }
}

TEST(MixerTest, CuesGoToTheirBusByName) {
    const std::pair<const char*, SoundBus> cases[] = {
        {"aud_soundtrack", SoundBus::music},    {"aud_amb_rain", SoundBus::music},
        {"aud_mus_win", SoundBus::music},       {"mus_death_Vezu", SoundBus::music},
        {"sfx_swing_light", SoundBus::effects}, {"sys_button_a", SoundBus::effects},
        {"audible", SoundBus::effects},         {"", SoundBus::effects},
    };
    for (const auto& [cue, bus] : cases)
        EXPECT_EQ(bus_of_cue(cue), bus) << cue;
}

}  // namespace
}  // namespace vezu
