#pragma once

#include <string>

#include "platform/content/ContentJson.hpp"
#include "platform/io/AudioCues.hpp"

namespace vezu {

// One cue of audio/cues.json: its length, loop flag, volume and sound (a patch, a pattern or a
// file below `root`, decoded here so that a bad recording stops the game at start). `file` and
// `pointer` name it in errors. Throws ContentError.
CueDef read_cue(const std::string& file, const std::string& pointer, const Json& json,
                const std::string& root);

// The whole of audio/cues.json, {"cues": {id: cue, ...}}, into `table`. Throws ContentError.
void read_cue_table(const std::string& file, const Json& json, const std::string& root, CueTable& table);

// Frequency in Hz of a note name such as "a4", "c#3" or "eb2"; 0 when it is not one.
double note_frequency(const std::string& name);

}  // namespace vezu
