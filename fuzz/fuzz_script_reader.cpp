// Feeds arbitrary bytes to the runner's script reader as one script file's text, checked against
// the game's own classes. A bad script must end in a ContentError; anything else (a crash, a
// sanitizer report, another exception) is a bug.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_script_reader
//   build-fuzz/fuzz_script_reader /tmp/new-units fuzz/corpus/script_reader

#include <cstdint>
#include <string_view>

#include "FuzzWorld.hpp"
#include "app/Script.hpp"
#include "platform/content/ContentJson.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The game's classes, registered once: what a script's calls and sets are checked against.
    static fuzzing::GameClasses harness;
    const std::string file = "fuzz/script.json";
    try {
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        vezu::app::Script script =
            vezu::app::parse_script(vezu::parse_content_json(file, text), file, harness.registry);
        (void)script;
    } catch (const vezu::ContentError&) {
        // Refused with a message: what a bad script should get.
    }
    return 0;
}
