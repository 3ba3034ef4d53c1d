// Feeds arbitrary bytes to the sound file reader (our WAV reader, libvorbisfile for Ogg Vorbis) as
// one file's contents (and, for Ogg, once more with every page's checksum made right, so that
// mutations reach the decoder), then renders what it accepts as a cue, as the audio device would. A bad
// file must be refused with a message; a crash, a sanitizer report, an exception or an accepted
// sound outside the limits is a bug.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_sound_file
//   build-fuzz/fuzz_sound_file -dict=fuzz/sound_file.dict /tmp/new-units fuzz/corpus/sound_file

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <ogg/ogg.h>

#include "platform/audio/Synthesizer.hpp"
#include "platform/io/SoundFile.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz_sound_file: %s\n", what);
    std::abort();
}

// The same bytes with every Ogg page's checksum made right: a mutation inside a page would
// otherwise only ever meet the checksum, never the decoder behind it.
std::vector<unsigned char> with_checksums(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> out(data, data + size);
    for (std::size_t at = 0; at + 27 <= out.size();) {
        if (std::memcmp(out.data() + at, "OggS", 4) != 0) break;
        ogg_page page;
        page.header = out.data() + at;
        page.header_len = 27 + out[at + 26];
        if (at + static_cast<std::size_t>(page.header_len) > out.size()) break;
        page.body_len = 0;
        for (long k = 0; k < out[at + 26]; ++k)
            page.body_len += out[at + 27 + static_cast<std::size_t>(k)];
        if (at + static_cast<std::size_t>(page.header_len + page.body_len) > out.size()) break;
        page.body = page.header + page.header_len;
        ogg_page_checksum_set(&page);
        at += static_cast<std::size_t>(page.header_len + page.body_len);
    }
    return out;
}

void check(std::span<const unsigned char> bytes) {
    using namespace vezu;
    std::string error;
    const std::shared_ptr<const SoundData> sound = decode_sound(bytes, error);
    if (!sound) {
        if (error.empty()) broken("refused without a reason");
        return;
    }
    if (sound->channels < 1 || sound->channels > 2) broken("accepted a channel count that is not played");
    if (sound->rate < 8000 || sound->rate > 192000) broken("accepted a rate that is not played");
    if (sound->samples.size() % static_cast<std::size_t>(sound->channels) != 0) broken("a frame is cut");
    if (sound->samples.size() > kMostSoundSamples || sound->length() > kLongestSoundFile)
        broken("accepted a sound past the limits");

    CueDef cue;
    cue.length = sound->length();
    auto source = std::make_shared<CueSound>();
    source->kind = CueSound::Kind::file;
    source->data = sound;
    cue.sound = source;
    const Sound rendered = Synthesizer::render(cue);
    if (rendered.channels != sound->channels) broken("rendered with other channels");
    // Linear resampling: the length at 48 kHz, give or take a frame.
    const double frames = sound->length() * Synthesizer::kRate;
    if (static_cast<double>(rendered.frames()) > frames + 1.0 ||
        static_cast<double>(rendered.frames()) + 2.0 < frames)
        broken("rendered to another length");
}

}  // namespace

// libvorbisfile 1.3.7 itself loses 8 bytes (the list of serial numbers it has seen) when a stream's
// headers fail after its first page: ov_fopen alone does it on the same file. Nothing of ours
// allocates there, and the game loses those bytes once per refused file.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(std::span<const unsigned char>(data, size));
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) check(with_checksums(data, size));
    return 0;
}
