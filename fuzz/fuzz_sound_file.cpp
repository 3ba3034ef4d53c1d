// Feeds arbitrary bytes to the sound file reader (our WAV reader, libvorbisfile for Ogg Vorbis) as
// one file's contents, then renders what it accepts as a cue, as the audio device would. A bad
// file must be refused with a message; a crash, a sanitizer report, an exception or an accepted
// sound outside the limits is a bug.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_sound_file
//   build-fuzz/fuzz_sound_file -dict=fuzz/sound_file.dict /tmp/new-units fuzz/corpus/sound_file

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "platform/audio/Synthesizer.hpp"
#include "platform/io/SoundFile.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz_sound_file: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vezu;
    std::string error;
    const std::shared_ptr<const SoundData> sound =
        decode_sound(std::span<const unsigned char>(data, size), error);
    if (!sound) {
        if (error.empty()) broken("refused without a reason");
        return 0;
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
    return 0;
}
