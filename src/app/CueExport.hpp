#pragma once

#include <string>

namespace vezu {
class World;
}

namespace vezu::app {

// --cue NAME --out FILE.wav: one cue of the loaded table synthesized into a WAV file (a loop as one
// pass), so that a designer can listen to a patch while editing it. 0 when written; 2, with one
// line on standard error, for an unknown cue ("did you mean"), a silent one or a file that cannot
// be written.
int export_cue(const World& world, const std::string& cue, const std::string& out);

}  // namespace vezu::app
