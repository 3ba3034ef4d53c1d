#include "platform/io/SoundFile.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "platform/core/Files.hpp"

namespace vezu {

namespace {

std::uint32_t read_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t read_u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool playable_layout(int channels, int rate, std::string& error) {
    if (channels < 1 || channels > 2) {
        error = fmt::format("has {} channels; 1 or 2 are played", channels);
        return false;
    }
    if (rate < 8000 || rate > 192000) {
        error = fmt::format("has a sample rate of {} Hz; 8000 to 192000 are played", rate);
        return false;
    }
    return true;
}

// One sample of `bits` at `p`, as a float from -1 to 1.
float pcm_sample(const unsigned char* p, int bits, bool is_float) {
    if (is_float) {
        float f;
        std::memcpy(&f, p, sizeof f);
        return f;
    }
    switch (bits) {
        case 8:
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<std::int16_t>(read_u16(p)) / 32768.0f;
        case 24: {
            std::int32_t v = p[0] | p[1] << 8 | p[2] << 16;
            if (v & 0x800000) v -= 0x1000000;
            return static_cast<float>(v) / 8388608.0f;
        }
        default:
            return static_cast<float>(static_cast<std::int32_t>(read_u32(p)) / 2147483648.0);
    }
}

std::shared_ptr<const SoundData> decode_wav(const std::vector<unsigned char>& bytes, std::string& error) {
    const unsigned char* data = bytes.data();
    const std::size_t size = bytes.size();
    int channels = 0, rate = 0, bits = 0;
    bool is_float = false, have_format = false;
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const std::uint32_t chunk = read_u32(data + pos + 4);
        const unsigned char* body = data + pos + 8;
        const std::size_t available = size - pos - 8;
        if (chunk > available) {
            error = "is cut short (a chunk runs past the end of the file)";
            return nullptr;
        }
        if (std::memcmp(data + pos, "fmt ", 4) == 0) {
            if (chunk < 16) {
                error = "has a format chunk too short to read";
                return nullptr;
            }
            std::uint16_t format = read_u16(body);
            channels = read_u16(body + 2);
            rate = static_cast<int>(read_u32(body + 4));
            bits = read_u16(body + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format's first two bytes.
            if (format == 0xFFFE && chunk >= 26) format = read_u16(body + 24);
            is_float = format == 3;
            if ((format != 1 && format != 3) || (is_float && bits != 32) ||
                (!is_float && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
                error = fmt::format(
                    "has sample format {} of {} bits; PCM of 8, 16, 24 or 32 bits or 32-bit "
                    "float are played",
                    format, bits);
                return nullptr;
            }
            if (!playable_layout(channels, rate, error)) return nullptr;
            have_format = true;
        } else if (std::memcmp(data + pos, "data", 4) == 0) {
            if (!have_format) {
                error = "has its samples before their format";
                return nullptr;
            }
            auto sound = std::make_shared<SoundData>();
            sound->rate = rate;
            sound->channels = channels;
            const std::size_t width = static_cast<std::size_t>(bits / 8);
            const std::size_t count =
                chunk / width / static_cast<std::size_t>(channels) * static_cast<std::size_t>(channels);
            sound->samples.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                sound->samples[i] = pcm_sample(body + i * width, bits, is_float);
            return sound;
        }
        pos += 8 + chunk + (chunk & 1);  // chunks are padded to an even length
    }
    error = have_format ? "has no samples (no data chunk)" : "has no format chunk";
    return nullptr;
}

std::uint64_t read_u64(const unsigned char* p) {
    return static_cast<std::uint64_t>(read_u32(p)) | static_cast<std::uint64_t>(read_u32(p + 4)) << 32;
}

// An Ogg Vorbis stream is read here only as far as its identification header (channels, rate) and
// its last page (the position of its last sample); the front end decodes it.
std::shared_ptr<const SoundData> probe_ogg(std::vector<unsigned char> bytes, std::string& error) {
    error = "is not a readable Ogg Vorbis stream";
    if (bytes.size() < 28) return nullptr;
    const std::size_t packet = 27 + static_cast<std::size_t>(bytes[26]);
    // Identification packet: 1, "vorbis", version (4), channels (1), rate (4).
    if (packet + 16 > bytes.size() || bytes[packet] != 1 ||
        std::memcmp(bytes.data() + packet + 1, "vorbis", 6) != 0)
        return nullptr;
    const int channels = bytes[packet + 11];
    const int rate = static_cast<int>(read_u32(bytes.data() + packet + 12));
    if (!playable_layout(channels, rate, error)) return nullptr;
    std::uint64_t last = 0;
    for (std::size_t at = bytes.size() - 27; at-- > 0;)
        if (std::memcmp(bytes.data() + at, "OggS", 4) == 0) {
            last = read_u64(bytes.data() + at + 6);
            break;
        }
    if (last == 0 || last == ~std::uint64_t{0}) {
        error = "is not a readable Ogg Vorbis stream (no sample position on its last page)";
        return nullptr;
    }
    auto sound = std::make_shared<SoundData>();
    sound->rate = rate;
    sound->channels = channels;
    sound->encoded = std::move(bytes);
    sound->encoded_frames = static_cast<std::size_t>(last);
    return sound;
}

}  // namespace

std::shared_ptr<const SoundData> decode_sound_file(const std::string& path, std::string& error) {
    std::string text;
    if (!read_regular_file(path, text, error)) return nullptr;
    return decode_sound_bytes(std::vector<unsigned char>(text.begin(), text.end()), error);
}

std::shared_ptr<const SoundData> decode_sound_bytes(std::vector<unsigned char> bytes, std::string& error) {
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        return decode_wav(bytes, error);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        return probe_ogg(std::move(bytes), error);
    error = "is not a WAV or Ogg Vorbis file";
    return nullptr;
}

}  // namespace vezu
