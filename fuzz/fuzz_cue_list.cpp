// Feeds arbitrary bytes to the cue reader as the text of audio/cues.json, in a content folder that
// holds small WAV and Ogg Vorbis files (the sound reader's seeds) for cues to name, and renders
// every file cue it accepts. Bad content must end in a ContentError; anything else (a crash, a
// sanitizer report, another exception, an accepted cue whose length is not its sound's) is a bug.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_cue_list
//   build-fuzz/fuzz_cue_list -dict=fuzz/cue_list.dict /tmp/new-units fuzz/corpus/cue_list

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/audio/Synthesizer.hpp"
#include "platform/content/ContentJson.hpp"
#include "platform/content/CueContent.hpp"
#include "platform/content/Schema.hpp"

namespace fuzzing {

namespace fs = std::filesystem;

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "fuzz_cue_list: %s\n", what.c_str());
    std::abort();
}

// A content folder whose audio/ holds copies of the sound reader's seeds.
struct Harness {
    fs::path dir;
    std::string root;

    Harness() {
        std::string pattern = (fs::temp_directory_path() / "vezu-fuzz-cues-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        root = (dir / "content").string();
        fs::create_directories(dir / "content/audio");
        for (const auto& e : fs::directory_iterator(fs::path(VEZU_SOURCE_DIR) / "fuzz/corpus/sound_file"))
            fs::copy_file(e.path(), dir / "content/audio" / e.path().filename());
    }
    ~Harness() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Harness harness;
    const std::string file = "content/audio/cues.json";
    vezu::CueTable table;
    try {
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        vezu::read_cue_table(file, vezu::parse_content_json(file, text), harness.root, table);
    } catch (const vezu::ContentError&) {
        // Refused with a message: what bad content should get.
        return 0;
    }
    for (const std::string& id : table.ids()) {
        const vezu::CueDef& cue = *table.find(id);
        if (!std::isfinite(cue.length) || cue.length < 0.0)
            fuzzing::broken(id + ": a length that is no length");
        if (!cue.sound || cue.sound->kind != vezu::CueSound::Kind::file) continue;
        if (!cue.sound->data) fuzzing::broken(id + ": a file cue without its samples");
        if (std::abs(cue.length - cue.sound->data->length()) > 0.001)
            fuzzing::broken(id + ": a file cue whose length is not its sound's");
        const vezu::Sound sound = vezu::Synthesizer::render(cue);
        if (sound.frames() == 0) fuzzing::broken(id + ": a file cue that renders silent");
    }
    return 0;
}
