// Feeds arbitrary bytes to the window's input map reader as the text of input.json, checked
// against the game's own classes. A bad map must end in a ContentError; anything else (a crash, a
// sanitizer report, another exception) is a bug.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_input_json
//   build-fuzz/fuzz_input_json -dict=fuzz/input_json.dict /tmp/new-units fuzz/corpus/input_json

#include <cstdint>
#include <string_view>

#include "FuzzWorld.hpp"
#include "platform/content/Content.hpp"
#include "platform/content/ContentJson.hpp"
#include "platform/window/InputMap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The game's classes, registered once: what an action's call is checked against.
    static fuzzing::GameClasses harness;
    const std::string file = "content/input.json";
    try {
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        const vezu::InputMap map =
            vezu::parse_input_map(vezu::parse_content_json(file, text), file, harness.registry);
        (void)map;
    } catch (const vezu::ContentError&) {
        // Refused with a message: what a bad map should get.
    }
    return 0;
}
