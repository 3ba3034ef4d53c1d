/*
 * Turns the bytes of a WAV or Ogg Vorbis file into interleaved float samples, or returns null with
 * the reason in `error`. decode_sound_file reads a path into memory up to a size limit and passes
 * the bytes to decode_sound, which picks a decoder by the leading bytes rather than by the file
 * name. Both decoders hold the sound to the same layout and length limits before they make room
 * for samples. Ogg data is first checked page by page, then decoded through callbacks that read
 * from memory. The error texts are predicates without a subject, so a caller can put the file's
 * name in front.
 */
#include "platform/io/SoundFile.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

namespace vezu {

namespace {

// Builds the value from little-endian bytes one at a time, so alignment and host byte order don't
// matter: 44 AC 00 00 gives 44100. Each byte is widened first, because a byte of 0x80 or more
// shifted by 24 would not fit a signed int. The caller must have checked that four bytes are
// there.
std::uint32_t read_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t read_u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Besides refusing what can't be played, this makes later arithmetic valid: channels and rate are
// divisors further on, and both fit an int once they pass.
bool playable_layout(long channels, long rate, std::string& error) {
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

// Whether `frames` of `channels` at `rate` stay within what a sound file may hold.
bool playable_length(std::uint64_t frames, int channels, int rate, std::string& error) {
    const double seconds = static_cast<double>(frames) / rate;
    // The sample limit is divided by the channels instead of multiplying the frames, so a huge
    // declared count can't wrap around and pass. At 44100 Hz, 441000 frames are 10 seconds, and in
    // stereo they count as 882000 samples.
    if (seconds > kLongestSoundFile || frames > kMostSoundSamples / static_cast<std::size_t>(channels)) {
        error = fmt::format(
            "would last {:.1f} s ({} samples); a sound file holds at most {} s and {} samples", seconds,
            frames * static_cast<std::uint64_t>(channels), kLongestSoundFile, kMostSoundSamples);
        return false;
    }
    return true;
}

// One sample of `bits` at `p`, as a float from -1 to 1.
float pcm_sample(const unsigned char* p, int bits, bool is_float) {
    if (is_float) {
        float f;
        // Copied because `p` may not be aligned for a float.
        std::memcpy(&f, p, sizeof f);
        return f;
    }
    switch (bits) {
        // 8-bit WAV samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about
        // 0.992. The wider integer formats are signed.
        case 8:
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<std::int16_t>(read_u16(p)) / 32768.0f;
        case 24: {
            std::int32_t v = p[0] | p[1] << 8 | p[2] << 16;
            // Extends the sign of a 24-bit value by hand: FF FF FF reads as 16777215 and becomes
            // -1.
            if (v & 0x800000) v -= 0x1000000;
            return static_cast<float>(v) / 8388608.0f;
        }
        // This is the 32-bit integer case, since decode_wav lets no other width get this far.
        default:
            return static_cast<float>(static_cast<std::int32_t>(read_u32(p)) / 2147483648.0);
    }
}

// Walks the RIFF chunks, each an id and a size of four bytes followed by its body, and skips the
// kinds it doesn't know. The format chunk must come before the data chunk, and the first data
// chunk ends the walk, so whatever follows it is not looked at.
std::shared_ptr<const SoundData> decode_wav(std::span<const unsigned char> bytes, std::string& error) {
    const unsigned char* data = bytes.data();
    const std::size_t size = bytes.size();
    int channels = 0, rate = 0, bits = 0;
    bool is_float = false, have_format = false;
    // Steps over "RIFF", the size field and "WAVE"; decode_sound has already checked that these 12
    // bytes exist.
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const std::uint32_t chunk = read_u32(data + pos + 4);
        const unsigned char* body = data + pos + 8;
        const std::size_t available = size - pos - 8;
        // Later reads from `body` rely on this check. The pad byte isn't counted, so a file whose
        // last odd-sized chunk lacks its padding is still accepted.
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
            const std::uint32_t channel_count = read_u16(body + 2);
            const std::uint32_t sample_rate = read_u32(body + 4);
            bits = read_u16(body + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format's first two bytes.
            if (format == 0xFFFE && chunk >= 26) format = read_u16(body + 24);
            is_float = format == 3;
            // Once this passes, `bits` is a non-zero multiple of 8, which the division by the
            // sample width below depends on.
            if ((format != 1 && format != 3) || (is_float && bits != 32) ||
                (!is_float && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
                error = fmt::format(
                    "has sample format {} of {} bits; PCM of 8, 16, 24 or 32 bits or 32-bit "
                    "float are played",
                    format, bits);
                return nullptr;
            }
            if (!playable_layout(channel_count, sample_rate, error)) return nullptr;
            channels = static_cast<int>(channel_count);
            rate = static_cast<int>(sample_rate);
            have_format = true;
        } else if (std::memcmp(data + pos, "data", 4) == 0) {
            if (!have_format) {
                error = "has its samples before their format";
                return nullptr;
            }
            const std::size_t width = static_cast<std::size_t>(bits / 8);
            // Rounds down to whole frames: 10 bytes of 16-bit stereo make 10 / 2 / 2 = 2 frames,
            // and the last 2 bytes are dropped. An empty data chunk gives a sound with no samples,
            // not an error.
            const std::size_t frames = chunk / width / static_cast<std::size_t>(channels);
            if (!playable_length(frames, channels, rate, error)) return nullptr;
            auto sound = std::make_shared<SoundData>();
            sound->rate = rate;
            sound->channels = channels;
            sound->samples.resize(frames * static_cast<std::size_t>(channels));
            for (std::size_t i = 0; i < sound->samples.size(); ++i) {
                const float v = pcm_sample(body + i * width, bits, is_float);
                // Only float files can fail here; a converted integer is finite.
                if (!std::isfinite(v)) {
                    error = fmt::format("holds a sample that is not a finite number (sample {})", i);
                    return nullptr;
                }
                sound->samples[i] = v;
            }
            return sound;
        }
        // A chunk of 5 bytes moves the position by 8 + 5 + 1 = 14.
        pos += 8 + chunk + (chunk & 1);  // chunks are padded to an even length
    }
    error = have_format ? "has no samples (no data chunk)" : "has no format chunk";
    return nullptr;
}

// The decoder reads the file's bytes from memory: it never opens a path of its own.
struct MemoryStream {
    // Borrowed, not owned: the bytes must outlive the decoder that reads through this. `at` stays
    // between 0 and the size, so the subtraction in read() can't wrap.
    std::span<const unsigned char> bytes;
    std::size_t at = 0;

    // Follows fread: it returns whole items, not bytes, and 0 at the end. With 10 bytes left, a
    // request for 5 items of 4 bytes copies 8 bytes and returns 2.
    static std::size_t read(void* to, std::size_t size, std::size_t count, void* self) {
        auto& s = *static_cast<MemoryStream*>(self);
        if (size == 0) return 0;
        const std::size_t n = std::min(count, (s.bytes.size() - s.at) / size);
        std::memcpy(to, s.bytes.data() + s.at, n * size);
        s.at += n * size;
        return n;
    }
    static int seek(void* self, ogg_int64_t offset, int whence) {
        auto& s = *static_cast<MemoryStream*>(self);
        const auto end = static_cast<ogg_int64_t>(s.bytes.size());
        const ogg_int64_t base = whence == SEEK_SET   ? 0
                                 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(s.at)
                                 : whence == SEEK_END ? end
                                                      : -1;
        // The offset is compared before it is added, so the sum can't overflow. Landing exactly on
        // the end is allowed; an unknown `whence` fails through its base of -1. A refused seek
        // leaves the position as it was.
        if (base < 0 || offset < -base || offset > end - base) return -1;
        s.at = static_cast<std::size_t>(base + offset);
        return 0;
    }
    static long tell(void* self) { return static_cast<long>(static_cast<MemoryStream*>(self)->at); }
};

struct VorbisFile {
    OggVorbis_File file{};
    // Set only after the open succeeds, so the destructor releases the decoder on each later
    // return and doesn't touch one that never opened.
    bool open = false;
    ~VorbisFile() {
        if (open) ov_clear(&file);
    }
};

// Every byte of the file is in a whole page whose checksum holds, and each logical stream's pages
// come in order without a gap. libvorbisfile passes over damaged bytes and lost pages near a
// stream's start without a word and plays what is left; here they refuse the file.
bool whole_pages(std::span<const unsigned char> bytes, std::string& error) {
    // ogg_sync_pageseek drives the loop: a positive result is the size of a whole page, a negative
    // one means bytes were skipped, and 0 asks for more data. Failures leave through `ok` or
    // `break` rather than a return, so that the sync state is cleared at the end.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::vector<std::pair<int, long>> last_page;  // serial number, last page number
    std::size_t fed = 0, at = 0;
    bool ok = true;
    ogg_page page;
    while (ok) {
        const long n = ogg_sync_pageseek(&sync, &page);
        if (n < 0) {
            error = fmt::format("is damaged at byte {} (not a whole Ogg page, or its checksum is wrong)", at);
            ok = false;
        } else if (n > 0) {
            // Advanced before the page is judged, which is why the messages below subtract `n` to
            // name where the page starts.
            at += static_cast<std::size_t>(n);
            const int serial = ogg_page_serialno(&page);
            const long number = ogg_page_pageno(&page);
            auto it = std::find_if(last_page.begin(), last_page.end(),
                                   [&](const auto& s) { return s.first == serial; });
            if (ogg_page_bos(&page) && it != last_page.end()) {
                // libvorbisfile would take both for one stream and misread its length.
                error =
                    fmt::format("begins a second stream at byte {} under the serial number of an earlier one",
                                at - static_cast<std::size_t>(n));
                ok = false;
            } else if (it == last_page.end() ? !ogg_page_bos(&page) || number != 0
                                             : number != it->second + 1) {
                // Reached when a serial number first appears on a page that isn't a beginning page
                // numbered 0, or when a later page doesn't follow its predecessor: after pages 0
                // and 1, page 3 is refused.
                error = fmt::format("is missing a page before byte {}", at - static_cast<std::size_t>(n));
                ok = false;
            } else if (it == last_page.end()) {
                last_page.emplace_back(serial, number);
            } else {
                it->second = number;
            }
        } else if (fed < bytes.size()) {
            const std::size_t chunk = std::min<std::size_t>(bytes.size() - fed, 1 << 16);
            char* to = ogg_sync_buffer(&sync, static_cast<long>(chunk));
            if (to == nullptr) {
                error = "cannot be read (out of memory)";
                ok = false;
                break;
            }
            std::memcpy(to, bytes.data() + fed, chunk);
            ogg_sync_wrote(&sync, static_cast<long>(chunk));
            fed += chunk;
        } else {
            // `at` counts only the bytes of whole pages, so an unfinished page at the end leaves
            // it short of the size.
            if (at != bytes.size()) {
                error = "is cut short (its last page runs past the end of the file)";
                ok = false;
            }
            break;
        }
    }
    ogg_sync_clear(&sync);
    return ok;
}

// An Ogg Vorbis stream decoded whole, through libvorbisfile, once its pages are known whole. Every link of a
// chained stream must have the first one's channels and rate; the stream's declared length (its last page's
// sample position) must be within the limits before a sample is decoded, and decoding must give exactly that.
// A hole or a damaged packet anywhere refuses the file.
std::shared_ptr<const SoundData> decode_ogg(std::span<const unsigned char> bytes, std::string& error) {
    if (!whole_pages(bytes, error)) return nullptr;
    MemoryStream stream{bytes};
    // No close callback, as there is nothing to close. `stream` is declared before `vf` and so
    // outlives it, which matters because the decoder keeps a pointer to it.
    const ov_callbacks callbacks{&MemoryStream::read, &MemoryStream::seek, nullptr, &MemoryStream::tell};
    VorbisFile vf;
    if (ov_open_callbacks(&stream, &vf.file, nullptr, 0, callbacks) != 0) {
        error = "is not a readable Ogg Vorbis stream";
        return nullptr;
    }
    vf.open = true;
    const vorbis_info* first = ov_info(&vf.file, 0);
    if (first == nullptr || !playable_layout(first->channels, first->rate, error)) {
        if (first == nullptr) error = "is not a readable Ogg Vorbis stream";
        return nullptr;
    }
    const int channels = first->channels;
    const int rate = static_cast<int>(first->rate);
    const long links = ov_streams(&vf.file);
    for (long link = 1; link < links; ++link) {
        const vorbis_info* info = ov_info(&vf.file, static_cast<int>(link));
        if (info == nullptr || info->channels != channels || info->rate != rate) {
            error = fmt::format("changes its layout in its chained stream {} ({} channels at {} Hz before)",
                                link + 1, channels, rate);
            return nullptr;
        }
    }
    // -1 asks for the total over all links, counted in frames and not in single samples.
    const ogg_int64_t declared = ov_pcm_total(&vf.file, -1);
    if (declared < 0) {
        error = "is not a readable Ogg Vorbis stream (no length on its last page)";
        return nullptr;
    }
    if (!playable_length(static_cast<std::uint64_t>(declared), channels, rate, error)) return nullptr;

    auto sound = std::make_shared<SoundData>();
    sound->rate = rate;
    sound->channels = channels;
    // Grown as it decodes: what the last page declares is not yet known to be true.
    sound->samples.reserve(std::min<std::size_t>(static_cast<std::size_t>(declared), 1 << 20) *
                           static_cast<std::size_t>(channels));
    std::size_t frames = 0;
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        // Gives at most 4096 frames per call, 0 at the end and a negative code on damage. The
        // buffers belong to the decoder, so their contents are copied out before the next call.
        const long n = ov_read_float(&vf.file, &pcm, 4096, &link);
        if (n == 0) break;
        if (n < 0) {
            error = fmt::format("is damaged after {:.3f} s ({})", static_cast<double>(frames) / rate,
                                n == OV_HOLE ? "a page is missing or corrupt" : "a packet cannot be decoded");
            return nullptr;
        }
        // Checked again for the link just decoded, because the loop below indexes `pcm` by the
        // first link's channel count.
        const vorbis_info* info = ov_info(&vf.file, link);
        if (info == nullptr || info->channels != channels) {
            error = "changes its number of channels while it plays";
            return nullptr;
        }
        frames += static_cast<std::size_t>(n);
        // Tested before the samples are appended, so the result can't outgrow the length that
        // passed the limits.
        if (frames > static_cast<std::size_t>(declared)) {
            error = fmt::format("decodes to more than the {} samples its last page declares", declared);
            return nullptr;
        }
        // The decoder gives one array per channel; this interleaves them, so stereo is stored as
        // left 0, right 0, left 1, right 1.
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) {
                const float v = pcm[c][i];
                if (!std::isfinite(v)) {
                    error = fmt::format("decodes to a sample that is not a finite number (sample {})",
                                        sound->samples.size());
                    return nullptr;
                }
                sound->samples.push_back(v);
            }
    }
    // A packet the decoder passed over leaves the stream short of what its pages count.
    if (frames != static_cast<std::size_t>(declared)) {
        error = fmt::format("is damaged: it decodes to {} of the {} samples its last page declares", frames,
                            declared);
        return nullptr;
    }
    return sound;
}

}  // namespace

std::shared_ptr<const SoundData> decode_sound(std::span<const unsigned char> bytes, std::string& error) {
    // The sizes are tested first so that the comparisons stay inside the buffer. A RIFF file of
    // another kind falls through to the error at the end.
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        return decode_wav(bytes, error);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return decode_ogg(bytes, error);
    error = "is not a WAV or Ogg Vorbis file";
    return nullptr;
}

std::shared_ptr<const SoundData> decode_sound_file(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be opened";
        return nullptr;
    }
    // Read in blocks, so that a file too large is refused after the limit, not after its end.
    std::vector<unsigned char> bytes;
    std::vector<char> block(1 << 16);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // still count, so they are appended before the loop tests the stream. A file of 100000
        // bytes arrives as 65536 and then 34464.
        bytes.insert(bytes.end(), block.begin(), block.begin() + in.gcount());
        if (bytes.size() > kLargestSoundFile) {
            error = fmt::format("is larger than {} MB", kLargestSoundFile / (1024 * 1024));
            return nullptr;
        }
    }
    // Reaching the end also sets the fail bit, so only bad() tells a real read error from a normal
    // finish.
    if (in.bad()) {
        error = "cannot be read";
        return nullptr;
    }
    return decode_sound(bytes, error);
}

}  // namespace vezu
