#include "platform/io/SoundFile.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vezu {
namespace {

namespace fs = std::filesystem;

// A WAV file of `samples` (interleaved), written at `bits` in `format` (1 PCM, 3 float).
std::string wav(int format, int bits, int channels, int rate, const std::vector<double>& samples) {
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
            body += static_cast<char>(static_cast<int>(v * 128.0) + 128);
            continue;
        }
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
        std::ofstream(path_, std::ios::binary) << bytes;
        return decode_sound_file(path_.string(), error);
    }
    void TearDown() override { fs::remove(path_); }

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
    cut.resize(cut.size() - 3);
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
    EXPECT_EQ(error, "cannot read the file (No such file or directory)");
}

}  // namespace
}  // namespace vezu
