/*
 * Renders one cue by name and writes it as a WAV file, turning the outcome into an exit code.
 * Lookup, rendering and the path check run in that order and share one error string, so the first
 * problem found is the one reported. The write is reached only when all three have passed.
 */
#include "app/CueExport.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "platform/audio/Synthesizer.hpp"
#include "platform/content/ContentJson.hpp"
#include "platform/core/Files.hpp"
#include "platform/scene/World.hpp"

namespace vezu::app {

int export_cue(const World& world, const std::string& cue, const std::string& out) {
    const CueTable& table = world.audio().table();
    const CueDef* def = table.find(cue);
    std::string error;
    if (def == nullptr)
        error = fmt::format("vezu: --cue {}: no such cue{}", cue, did_you_mean(cue, table.ids()));
    // An unknown cue gets an empty Sound, which lets the checks below run without dereferencing a
    // null def.
    const Sound sound = def != nullptr ? Synthesizer::render(*def) : Sound{};
    if (def != nullptr && sound.frames() == 0)
        error = fmt::format("vezu: --cue {}: the cue is silent (give it a patch, a pattern or a file)", cue);
    // A path that cannot take the file is a bad flag (2); a write that fails on the way (a full
    // disk) is a failed run (1).
    if (std::string why; error.empty() && !check_output_file(out, why))
        error = fmt::format("vezu: --out {}: cannot be written: {}", out, why);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // def cannot be null here: a failed lookup filled error and returned 2 above.
    if (!write_wav(out, sound, def->volume, error)) {
        std::fprintf(stderr, "vezu: --out %s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    std::printf("vezu: %s (%s, %.3f s) written to %s\n", cue.c_str(), def->sound->kind_name(),
                static_cast<double>(sound.frames()) / Synthesizer::kRate, out.c_str());
    return 0;
}

}  // namespace vezu::app
