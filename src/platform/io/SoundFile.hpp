#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/io/CueSound.hpp"

namespace vezu {

// Decodes a whole sound file: WAV (PCM of 8, 16, 24 or 32 bits, or 32-bit float) or Ogg Vorbis,
// mono or stereo, any rate. nullptr with `error` set ("not a WAV or Ogg Vorbis file", "has 6
// channels; 1 or 2 are played") when it cannot be read or played.
// The file is read as any outside file is: a regular file only, without blocking, size-capped.
std::shared_ptr<const SoundData> decode_sound_file(const std::string& path, std::string& error);
// The same for a file's bytes already read.
std::shared_ptr<const SoundData> decode_sound_bytes(std::vector<unsigned char> bytes, std::string& error);

}  // namespace vezu
