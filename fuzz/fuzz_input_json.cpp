// Feeds arbitrary bytes to the window's input map reader as the text of input.json, checked
// against the game's own classes. A bad map must end in a ContentError; anything else (a crash, a
// sanitizer report, another exception) is a bug.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_input_json
//   build-fuzz/fuzz_input_json -dict=fuzz/input_json.dict /tmp/new-units fuzz/corpus/input_json

#include <cstdint>
#include <string_view>

#include "game/GameRegistry.hpp"
#include "platform/content/Content.hpp"
#include "platform/content/ContentJson.hpp"
#include "platform/scene/World.hpp"
#include "platform/window/InputMap.hpp"

namespace fuzzing {

using namespace vezu;

// The game's classes, registered once: what an action's call is checked against.
struct Harness {
    World world;
    ComponentRegistry registry;

    Harness() : world(quiet()) { register_game(world, registry); }

    static WorldConfig quiet() {
        WorldConfig c;
        c.echo_log = false;
        return c;
    }
};

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Harness harness;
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
