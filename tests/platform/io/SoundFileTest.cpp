#include "platform/io/SoundFile.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/OggFixture.hpp"
#include "support/SoundMeasure.hpp"

namespace vezu {
namespace {

namespace fs = std::filesystem;

// A WAV file of `samples` (interleaved), written at `bits` in `format` (1 PCM, 3 float).
std::string wav(int format, int bits, int channels, int rate, const std::vector<double>& samples) {
    // The samples are encoded first because the header needs the size of the body.
    std::string body;
    for (double v : samples) {
        if (format == 3) {
            const float f = static_cast<float>(v);
            char b[4];
            std::memcpy(b, &f, 4);
            body.append(b, 4);
            continue;
        }
        if (bits == 8) {
            // 8-bit samples are unsigned around 128: -1.0 becomes 0 and 0.5 becomes 192. A value
            // of 1.0 would give 256 and wrap to 0, so inputs stay below it.
            body += static_cast<char>(static_cast<int>(v * 128.0) + 128);
            continue;
        }
        // Full scale is 2^(bits-1), so 0.5 at 16 bits is 16384, written low byte first. The 64-bit
        // type leaves room for the 32-bit scale.
        const auto scaled = static_cast<std::int64_t>(v * static_cast<double>(1LL << (bits - 1)));
        for (int i = 0; i < bits / 8; ++i)
            body += static_cast<char>(static_cast<std::uint64_t>(scaled) >> (8 * i) & 0xFF);
    }
    std::string out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    auto u16 = [&](std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8 & 0xFF);
    };
    const auto width = static_cast<std::uint32_t>(bits / 8 * channels);
    out += "RIFF";
    // Counts what follows this field: "WAVE", the fmt chunk with its 8-byte header, the LIST chunk
    // with its own, the data header and the body.
    u32(static_cast<std::uint32_t>(4 + 8 + 16 + 8 + 4 + 8 + body.size()));
    out += "WAVE";
    // A chunk the reader does not know comes first and is passed over.
    out += "LIST";
    u32(4);
    out += "INFO";
    out += "fmt ";
    u32(16);
    u16(static_cast<std::uint32_t>(format));
    u16(static_cast<std::uint32_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * width);
    u16(width);
    u16(static_cast<std::uint32_t>(bits));
    out += "data";
    u32(static_cast<std::uint32_t>(body.size()));
    return out + body;
}

class SoundFileTest : public ::testing::Test {
protected:
    std::shared_ptr<const SoundData> decode(const std::string& bytes, std::string& error) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the decoder opens it.
        std::ofstream(path_, std::ios::binary) << bytes;
        return decode_sound_file(path_.string(), error);
    }
    void TearDown() override { fs::remove(path_); }

    // The process id keeps test processes that run side by side off each other's file.
    fs::path path_ = fs::temp_directory_path() / ("vezu_sound_file_" + std::to_string(::getpid()) + ".wav");
};

struct Layout {
    int format;
    int bits;
};

TEST_F(SoundFileTest, DecodesEveryPlayedSampleFormatToTheSameValues) {
    const std::vector<double> samples = {0.0, 0.5, -0.5, -1.0, 0.25, -0.75};
    for (const Layout l : {Layout{1, 8}, Layout{1, 16}, Layout{1, 24}, Layout{1, 32}, Layout{3, 32}}) {
        std::string error;
        auto data = decode(wav(l.format, l.bits, 2, 22050, samples), error);
        ASSERT_TRUE(data) << l.bits << ": " << error;
        EXPECT_EQ(data->channels, 2);
        EXPECT_EQ(data->rate, 22050);
        ASSERT_EQ(data->samples.size(), samples.size()) << l.bits;
        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_NEAR(data->samples[i], samples[i], 1e-2) << l.bits << " bits, sample " << i;
        // Six interleaved samples in two channels are three frames.
        EXPECT_NEAR(data->length(), 3.0 / 22050.0, 1e-12);
    }
}

TEST_F(SoundFileTest, RefusesWhatItCannotPlayWithAReason) {
    const std::vector<double> one = {0.5};
    struct Case {
        std::string bytes;
        const char* error;
    };
    std::string cut = wav(1, 16, 1, 8000, {0.1, 0.2, 0.3});
    // Drops three of the six sample bytes while the data chunk still announces six.
    cut.resize(cut.size() - 3);
    // The bare RIFF header is given its length of 12, because its zero bytes would otherwise end
    // the string early.
    const Case cases[] = {
        {wav(1, 16, 6, 48000, one), "has 6 channels; 1 or 2 are played"},
        {wav(1, 16, 1, 1000, one), "has a sample rate of 1000 Hz; 8000 to 192000 are played"},
        {wav(1, 12, 1, 48000, one), "has sample format 1 of 12 bits"},
        {wav(3, 64, 1, 48000, one), "has sample format 3 of 64 bits"},
        {cut, "is cut short"},
        {std::string("RIFF\x04\0\0\0WAVE", 12), "has no format chunk"},
        {"not a sound at all", "is not a WAV or Ogg Vorbis file"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(decode(c.bytes, error), nullptr) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(decode_sound_file("/nonexistent/sound.wav", error), nullptr);
    EXPECT_EQ(error, "cannot be opened");
}

// Decoded whole at load, so held to the limits a sound file has: length, and samples that are
// numbers. A header cannot make the reader take more than the file holds.
TEST_F(SoundFileTest, RefusesAWavPastTheLimitsOrWithSamplesThatAreNotNumbers) {
    struct Case {
        std::string bytes;
        const char* error;
    };
    // Ten minutes and a second of 8 kHz: 4.8 MB at 8 bits.
    const std::vector<double> long_silence(601 * 8000, 0.0);
    const Case cases[] = {
        {wav(1, 8, 1, 8000, long_silence),
         "would last 601.0 s (4808000 samples); a sound file holds at most 600 s"},
        {wav(3, 32, 1, 48000, {0.1, std::nan(""), 0.2}),
         "holds a sample that is not a finite number (sample 1)"},
        {wav(3, 32, 2, 48000, {0.1, 0.2, HUGE_VAL, 0.0}),
         "holds a sample that is not a finite number (sample 2)"},
        {wav(1, 16, 0, 48000, {}), "has 0 channels; 1 or 2 are played"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(decode(c.bytes, error), nullptr) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Exactly ten minutes plays.
    std::string error;
    EXPECT_TRUE(decode(wav(1, 8, 1, 8000, std::vector<double>(600 * 8000, 0.0)), error)) << error;
}

TEST_F(SoundFileTest, DecodesOggVorbisWholeAtItsLengthPitchAndLevel) {
    struct Case {
        int channels;
        int rate;
        std::size_t frames;
    };
    for (const Case c : {Case{1, 22050, 5000}, Case{2, 44100, 11025}}) {
        const std::vector<float> input = test::sine(c.channels, c.rate, c.frames);
        std::string error;
        auto data = decode_sound(test::encode_ogg(c.channels, c.rate, input), error);
        ASSERT_TRUE(data) << error;
        EXPECT_EQ(data->channels, c.channels);
        EXPECT_EQ(data->rate, c.rate);
        // The last page's position trims the last block: exactly the frames that went in.
        ASSERT_EQ(data->frames(), c.frames);
        const double seconds = static_cast<double>(c.frames) / c.rate;
        for (int ch = 0; ch < c.channels; ++ch) {
            std::vector<float> one;
            for (std::size_t i = static_cast<std::size_t>(ch); i < data->samples.size(); i += data->channels)
                one.push_back(data->samples[i]);
            EXPECT_NEAR(test::rms(one, 0, one.size()), 0.5 / std::sqrt(2.0), 0.03) << "channel " << ch;
            EXPECT_NEAR(test::pitch(one, 0.01, seconds - 0.01, c.rate), 440.0 * (ch + 1), 10.0)
                << "channel " << ch;
        }
    }
}

// Streams one after the other in one file play one after the other.
TEST_F(SoundFileTest, DecodesAChainedOggStreamWhole) {
    std::vector<unsigned char> bytes = test::encode_ogg(1, 22050, test::sine(1, 22050, 3000));
    const auto second = test::encode_ogg(1, 22050, test::sine(1, 22050, 2000, 880.0), 2);
    bytes.insert(bytes.end(), second.begin(), second.end());
    std::string error;
    auto data = decode_sound(bytes, error);
    ASSERT_TRUE(data) << error;
    ASSERT_EQ(data->frames(), 5000u);
    EXPECT_NEAR(test::pitch(data->samples, 0.01, 0.12, 22050), 440.0, 10.0);
    EXPECT_NEAR(test::pitch(data->samples, 0.15, 0.22, 22050), 880.0, 20.0);
}

// The reader must survive what a hostile or damaged stream does past its first header, and say
// what is wrong instead of handing a silent or oversized sound on.
TEST_F(SoundFileTest, RefusesADamagedOrLyingOggStreamWithAReason) {
    const std::vector<unsigned char> good = test::encode_ogg(1, 22050, test::sine(1, 22050, 8000));
    const std::vector<std::size_t> pages = test::ogg_pages(good);
    ASSERT_GT(pages.size(), 6u);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::string error;
    };
    std::vector<Case> cases;
    // libvorbisfile alone would pass over a damaged or missing page near the start and play the
    // rest; every page must be whole and in its place.
    for (const std::size_t page : {std::size_t{2}, pages.size() / 2}) {
        auto bytes = good;
        bytes[pages[page] + 30] ^= 0x5A;  // the checksum no longer holds
        cases.push_back({"a corrupt page", bytes, "is damaged at byte " + std::to_string(pages[page])});
        bytes = good;
        bytes.erase(bytes.begin() + static_cast<long>(pages[page]),
                    bytes.begin() + static_cast<long>(pages[page + 1]));
        cases.push_back(
            {"a missing page", bytes, "is missing a page before byte " + std::to_string(pages[page])});
    }
    {
        auto bytes = good;
        bytes.resize(bytes.size() - 5);
        cases.push_back(
            {"a cut last page", bytes, "is cut short (its last page runs past the end of the file)"});
        bytes = good;
        bytes.insert(bytes.end(), {'t', 'a', 'i', 'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        cases.push_back(
            {"bytes after the last page", bytes, "is damaged at byte " + std::to_string(good.size())});
    }
    {
        // An audio packet marked as a header, its page otherwise whole: the decoder cannot use it.
        auto bytes = good;
        const std::size_t page = pages[pages.size() / 2];
        bytes[page + 27 + bytes[page + 26]] |= 0x01;
        test::fix_checksum(bytes, page);
        cases.push_back({"a packet that is not audio", bytes, "is damaged: it decodes to "});
    }
    {
        // Its last page claims an hour: refused before a sample is decoded.
        auto bytes = good;
        test::set_granule(bytes, pages.back(), std::int64_t{3600} * 22050);
        cases.push_back({"a length of an hour", bytes, "would last 3600.0 s"});
    }
    {
        auto bytes = good;
        test::set_granule(bytes, pages.back(), std::int64_t{1} << 62);
        cases.push_back({"a length past any limit", bytes, "would last"});
    }
    {
        // The identification header's rate, rewritten to 1000 Hz.
        auto bytes = good;
        const std::size_t packet = 27 + bytes[26];
        bytes[packet + 12] = 0xE8;
        bytes[packet + 13] = 0x03;
        bytes[packet + 14] = 0;
        bytes[packet + 15] = 0;
        test::fix_checksum(bytes, 0);
        cases.push_back({"a rate too low", bytes, "has a sample rate of 1000 Hz"});
    }
    cases.push_back({"six channels", test::encode_ogg(6, 22050, test::sine(6, 22050, 2000)),
                     "has 6 channels; 1 or 2 are played"});
    {
        // A second stream under the first one's serial number: libvorbisfile would count only its
        // samples as the length, and decode both.
        auto bytes = good;
        const auto again = test::encode_ogg(1, 22050, test::sine(1, 22050, 2000), 1);
        bytes.insert(bytes.end(), again.begin(), again.end());
        cases.push_back({"a chained stream under the same serial number", bytes,
                         "begins a second stream at byte " + std::to_string(good.size()) +
                             " under the serial number of an earlier one"});
    }
    {
        // Two streams one after the other, the second in stereo.
        auto bytes = good;
        const auto stereo = test::encode_ogg(2, 22050, test::sine(2, 22050, 2000), 2);
        bytes.insert(bytes.end(), stereo.begin(), stereo.end());
        cases.push_back({"a chained stream that turns stereo", bytes,
                         "changes its layout in its chained stream 2 (1 channels at 22050 Hz before)"});
    }
    cases.push_back(
        {"text after the capture pattern",
         std::vector<unsigned char>{'O', 'g', 'g', 'S', ' ', 'n', 'o', 't', ' ', 'a', ' ', 's', 't'},
         "is cut short"});
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(decode_sound(c.bytes, error), nullptr) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

// The sound reader's fuzz seeds stay what their names say, so that the fuzzer starts from both
// sides of every check: "broken_" files are refused with a reason, the others decode.
TEST_F(SoundFileTest, TheFuzzSeedsDecodeOrAreRefusedAsTheirNamesSay) {
    int seeds = 0;
    for (const auto& e : fs::directory_iterator(fs::path(VEZU_SOURCE_DIR) / "fuzz/corpus/sound_file")) {
        ++seeds;
        const std::string name = e.path().filename().string();
        std::string error;
        auto data = decode_sound_file(e.path().string(), error);
        if (name.starts_with("broken_")) {
            EXPECT_EQ(data, nullptr) << name;
            EXPECT_FALSE(error.empty()) << name;
        } else {
            ASSERT_TRUE(data) << name << ": " << error;
            EXPECT_GT(data->frames(), 0u) << name;
        }
    }
    EXPECT_GT(seeds, 0);
}

}  // namespace
}  // namespace vezu
