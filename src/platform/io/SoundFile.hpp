#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "platform/io/CueSound.hpp"

namespace vezu {

// The most a sound file may hold: it is decoded whole at load and resampled to 48 kHz before
// play, so ten minutes, and no more samples than ten minutes of 48 kHz stereo (about 230 MB).
constexpr double kLongestSoundFile = 600.0;
constexpr std::size_t kMostSoundSamples = 600 * 48000 * 2;
// Larger files are refused before they are read: no played WAV or Ogg file within the limits above
// comes near it.
constexpr std::size_t kLargestSoundFile = 256 * 1024 * 1024;

// Decodes a whole sound file: WAV (PCM of 8, 16, 24 or 32 bits, or 32-bit float) or Ogg Vorbis,
// mono or stereo, any rate from 8000 to 192000 Hz, at most the limits above. nullptr with `error`
// set ("is not a WAV or Ogg Vorbis file", "has 6 channels; 1 or 2 are played") when it cannot be
// read or played; a stream broken anywhere, not only in its headers, is refused.
std::shared_ptr<const SoundData> decode_sound_file(const std::string& path, std::string& error);

// The same for a file's bytes already in memory.
std::shared_ptr<const SoundData> decode_sound(std::span<const unsigned char> bytes, std::string& error);

}  // namespace vezu
