#include "platform/audio/Synthesizer.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/content/Content.hpp"
#include "platform/content/CueContent.hpp"
#include "platform/io/SoundFile.hpp"
#include "support/OggFixture.hpp"
#include "support/SoundMeasure.hpp"

namespace vezu {
namespace {

constexpr int kRate = Synthesizer::kRate;

Patch tone(Wave wave, double frequency, double attack, double sustain, double decay) {
    Patch p;
    p.wave = wave;
    p.frequency = frequency;
    p.attack = attack;
    p.sustain = sustain;
    p.decay = decay;
    return p;
}

struct PitchCase {
    Wave wave;
    double frequency;
};

TEST(SynthesizerTest, EveryWaveSoundsAtItsFrequencyForItsLength) {
    const PitchCase cases[] = {{Wave::sine, 440.0},
                               {Wave::square, 220.0},
                               {Wave::saw, 330.0},
                               {Wave::triangle, 880.0},
                               {Wave::sine, 55.0}};
    for (const PitchCase& c : cases) {
        const std::vector<float> s = Synthesizer::render_patch(tone(c.wave, c.frequency, 0.0, 0.5, 0.0));
        EXPECT_EQ(s.size(), static_cast<std::size_t>(0.5 * kRate));
        EXPECT_NEAR(test::pitch(s, 0.0, 0.5), c.frequency, c.frequency * 0.01 + 2.0)
            << static_cast<int>(c.wave);
    }
}

TEST(SynthesizerTest, SlideMovesThePitchByOctavesPerSecond) {
    Patch p = tone(Wave::sine, 440.0, 0.0, 1.0, 0.0);
    p.slide = 1.0;
    const std::vector<float> rising = Synthesizer::render_patch(p);
    // Measured around 0.05 s and 0.95 s: 440 * 2^0.05 and 440 * 2^0.95.
    EXPECT_NEAR(test::pitch(rising, 0.0, 0.1), 455.6, 8.0);
    EXPECT_NEAR(test::pitch(rising, 0.9, 1.0), 851.1, 12.0);
    p.slide = -2.0;
    const std::vector<float> falling = Synthesizer::render_patch(p);
    EXPECT_NEAR(test::pitch(falling, 0.9, 1.0), 440.0 * std::exp2(-1.9), 5.0);
}

TEST(SynthesizerTest, VibratoSwingsThePitchAroundItsCentre) {
    Patch p = tone(Wave::sine, 1000.0, 0.0, 1.0, 0.0);
    p.vibrato_rate = 2.0;
    p.vibrato_depth = 2.0;  // semitones: 1000 Hz swings from about 891 to 1122
    const std::vector<float> s = Synthesizer::render_patch(p);
    EXPECT_GT(test::pitch(s, 0.075, 0.175), 1080.0);  // the top of the first swing, at 0.125 s
    EXPECT_LT(test::pitch(s, 0.325, 0.425), 920.0);   // its bottom, at 0.375 s
    EXPECT_NEAR(test::pitch(s, 0.0, 1.0), 1000.0, 15.0);
}

TEST(SynthesizerTest, LoudnessFollowsAttackSustainAndDecay) {
    const std::vector<float> s = Synthesizer::render_patch(tone(Wave::sine, 1000.0, 0.1, 0.2, 0.2));
    ASSERT_EQ(s.size(), static_cast<std::size_t>(0.5 * kRate));
    auto level = [&](double at) { return test::rms(s, static_cast<std::size_t>(at * kRate), kRate / 100); };
    const double full = std::sqrt(0.5);  // a sine at full level
    EXPECT_LT(level(0.0), 0.1 * full);
    EXPECT_NEAR(level(0.045), 0.5 * full, 0.06);  // half way up the attack
    EXPECT_NEAR(level(0.15), full, 0.02);
    EXPECT_NEAR(level(0.25), full, 0.02);
    EXPECT_NEAR(level(0.395), 0.5 * full, 0.06);  // half way down the decay
    EXPECT_LT(level(0.49), 0.05 * full);
    for (double t = 0.0; t < 0.09; t += 0.01)
        EXPECT_LT(level(t), level(t + 0.01)) << t;
}

TEST(SynthesizerTest, LowPassDarkensNoise) {
    Patch bright = tone(Wave::noise, 20000.0, 0.0, 0.5, 0.0);
    Patch dark = bright;
    dark.lowpass = 400.0;
    const std::vector<float> b = Synthesizer::render_patch(bright);
    const std::vector<float> d = Synthesizer::render_patch(dark);
    EXPECT_GT(test::pitch(b, 0.0, 0.5), 5000.0);
    EXPECT_LT(test::pitch(d, 0.0, 0.5), 1000.0);
    EXPECT_GT(test::rms(d, 0, d.size()), 0.05);
    // Noise comes from a fixed seed: the same patch, the same sound.
    EXPECT_EQ(Synthesizer::render_patch(dark), d);
}

Pattern one_voice(double tempo, int bars, Patch patch, std::vector<PatternNote> notes, int steps) {
    Pattern p;
    p.tempo = tempo;
    p.bars = bars;
    PatternVoice v;
    v.patch = patch;
    v.notes = std::move(notes);
    v.steps = steps;
    p.voices.push_back(std::move(v));
    return p;
}

TEST(SynthesizerTest, PatternPlaysItsNotesOnTheirStepsAndRepeatsTheSequence) {
    // 120 beats a minute, 4 steps a beat: a step is 0.125 s; one bar is 2 s. The sequence of 8
    // steps plays twice a bar: a4 at step 0 and 8, c5 at 4 and 12, each 0.1 s long.
    const Pattern p =
        one_voice(120.0, 1, tone(Wave::sine, 440.0, 0.0, 0.1, 0.0), {{0, 440.0, 0}, {4, 523.25, 0}}, 8);
    const std::vector<float> s = Synthesizer::render_pattern(p, true, 0.0);
    ASSERT_EQ(s.size(), static_cast<std::size_t>(2 * kRate));
    for (double start : {0.0, 1.0}) {
        EXPECT_NEAR(test::pitch(s, start, start + 0.1), 440.0, 15.0) << start;
        EXPECT_NEAR(test::pitch(s, start + 0.5, start + 0.6), 523.25, 15.0) << start;
        // Silent between notes.
        EXPECT_LT(test::rms(s, static_cast<std::size_t>((start + 0.2) * kRate), kRate / 10), 1e-6) << start;
    }
}

TEST(SynthesizerTest, HeldStepsLengthenANoteAndALoopsTailSoundsAtItsStart) {
    // One note at the last step, held for none: its 0.3 s decay rings past the end of the 2 s loop
    // and is heard at the start; as a one-shot it is cut instead.
    Patch p = tone(Wave::sine, 440.0, 0.0, 0.0, 0.3);
    const Pattern tail = one_voice(120.0, 1, p, {{15, 440.0, 0}}, 16);
    const std::vector<float> loop = Synthesizer::render_pattern(tail, true, 0.0);
    EXPECT_GT(test::rms(loop, 0, kRate / 20), 0.05);
    const std::vector<float> once = Synthesizer::render_pattern(tail, false, 2.0);
    EXPECT_LT(test::rms(once, 0, kRate / 20), 1e-6);
    EXPECT_EQ(once.size(), loop.size());
    // Held for 7 more steps the note sounds 8 steps, 1 s: loud at 0.9 s, gone by 1.4 s.
    const Pattern held = one_voice(120.0, 1, tone(Wave::sine, 440.0, 0.0, 0.125, 0.0), {{0, 440.0, 7}}, 16);
    const std::vector<float> h = Synthesizer::render_pattern(held, false, 2.0);
    EXPECT_GT(test::rms(h, static_cast<std::size_t>(0.9 * kRate), kRate / 20), 0.5);
    EXPECT_LT(test::rms(h, static_cast<std::size_t>(1.05 * kRate), kRate / 20), 1e-6);
}

// Every cue of the game sounds: for its length (a loop for one pass), audibly and without
// running away before the mixer's limiter.
TEST(SynthesizerTest, EveryCueOfTheGameSoundsForItsLength) {
    const std::string root = default_content_root();
    const Json cues =
        parse_content_json("cues.json", read_content_file(root + "/audio/cues.json", "cues.json"));
    ASSERT_GE(cues.at("cues").size(), 30u);
    for (const auto& [id, json] : cues.at("cues").items()) {
        const CueDef def = read_cue("cues.json", "/cues/" + id, json, root);
        ASSERT_TRUE(def.sound) << id << " has no sound";
        const Sound s = Synthesizer::render(def);
        EXPECT_NEAR(static_cast<double>(s.frames()) / kRate, def.length, 0.002) << id;
        EXPECT_GT(test::rms(s.samples, 0, s.samples.size()), 0.01) << id;
        EXPECT_LT(test::peak(s.samples), 3.0f) << id;
    }
}

TEST(SynthesizerTest, WritesAWavFileOfTheCue) {
    CueDef cue;
    cue.length = 0.25;
    cue.volume = 0.5;
    auto sound = std::make_shared<CueSound>();
    sound->kind = CueSound::Kind::patch;
    sound->patch = tone(Wave::square, 500.0, 0.0, 0.25, 0.0);
    cue.sound = sound;
    const auto path =
        std::filesystem::temp_directory_path() / ("vezu_synth_" + std::to_string(::getpid()) + ".wav");
    std::string error;
    ASSERT_TRUE(write_wav(path.string(), Synthesizer::render(cue), cue.volume, error)) << error;
    // Read back through the same decoder content uses: the length, the level, the pitch.
    auto data = decode_sound_file(path.string(), error);
    std::filesystem::remove(path);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->rate, kRate);
    EXPECT_EQ(data->channels, 1);
    EXPECT_EQ(data->samples.size(), static_cast<std::size_t>(0.25 * kRate));
    EXPECT_NEAR(test::peak(data->samples), 0.5f, 1e-6);
    EXPECT_NEAR(test::pitch(data->samples, 0.0, 0.25), 500.0, 8.0);
    EXPECT_FALSE(write_wav("/nonexistent/folder/x.wav", Synthesizer::render(cue), 1.0, error));
}

// A recording plays at the mixer's rate: an Ogg file decoded at load is resampled to 48 kHz and
// sounds at its own pitch for its own length, each channel apart.
TEST(SynthesizerTest, ARecordingIsResampledToTheMixersRateAtItsPitch) {
    for (const int rate : {22050, 44100}) {
        std::string error;
        auto data = decode_sound(
            test::encode_ogg(2, rate, test::sine(2, rate, static_cast<std::size_t>(rate) / 4)), error);
        ASSERT_TRUE(data) << error;
        CueDef cue;
        cue.length = data->length();
        auto sound = std::make_shared<CueSound>();
        sound->kind = CueSound::Kind::file;
        sound->data = data;
        cue.sound = sound;
        const Sound s = Synthesizer::render(cue);
        ASSERT_EQ(s.channels, 2);
        EXPECT_NEAR(static_cast<double>(s.frames()) / kRate, 0.25, 1.0 / rate);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            std::vector<float> one;
            for (std::size_t i = ch; i < s.samples.size(); i += 2)
                one.push_back(s.samples[i]);
            EXPECT_NEAR(test::pitch(one, 0.01, 0.24), 440.0 * static_cast<double>(ch + 1), 10.0) << rate;
            EXPECT_NEAR(test::rms(one, 0, one.size()), 0.5 / std::sqrt(2.0), 0.03) << rate;
        }
    }
}

}  // namespace
}  // namespace vezu
