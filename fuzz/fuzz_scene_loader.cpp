// Feeds arbitrary bytes to the scene loader as one scene file's text. Bad content must end in a
// ContentError; anything else (a crash, a sanitizer report, another exception) is a bug.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_scene_loader
//   build-fuzz/fuzz_scene_loader -dict=fuzz/scene_loader.dict /tmp/new-units fuzz/corpus/scene_loader

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "FuzzWorld.hpp"
#include "platform/content/Content.hpp"
#include "platform/scene/World.hpp"

namespace fuzzing {

// Checks scene text against one small content library that is built on the first input and shared
// by every later one. The harness writes layers, audio cues and templates to a temporary
// directory, registers two sample components and loads the lot. Each input then goes to the loaded
// library, where the components' schemas name the fields a scene may set and Crate adds a check of
// its own after loading.
enum class Shade { light = 0, dark = 1 };

}  // namespace fuzzing

// The numbers repeat the enumerators' values in Shade, so a change to one must be made in both.
VEZU_ENUM(fuzzing::Shade, {"light", 0}, {"dark", 1});

namespace fuzzing {

using namespace vezu;
namespace fs = std::filesystem;

// Sample components with one field of every kind, and a check after loading.
class Crate : public Behaviour {
    VEZU_COMPONENT(Crate)
public:
    int stat_health = 10;
    float speed = 1.0f;
    bool bool_boss = false;
    std::string cue;
    Shade shade = Shade::light;
    glm::vec3 offset{0.0f};
    PlaceValue spot;
    Ref<SceneObject> target;
    Ref<Crate> buddy;
    std::vector<Ref<SceneObject>> friends;
    std::vector<int> counts;
    TemplateRef spawn;

    static void describe(Schema<Crate>& s) {
        // A range binds to the field named just before it, so 0 to 500 limits stat_health and not
        // speed.
        s.field("stat_health", &Crate::stat_health)
            .range(0, 500)
            .field("speed", &Crate::speed)
            .field("bool_boss", &Crate::bool_boss)
            .field("cue", &Crate::cue)
            .field("shade", &Crate::shade)
            .field("offset", &Crate::offset)
            .field("spot", &Crate::spot)
            .field("target", &Crate::target)
            .field("buddy", &Crate::buddy)
            .field("friends", &Crate::friends)
            .field("counts", &Crate::counts)
            .field("spawn", &Crate::spawn);
    }

    // An empty cue passes. Otherwise the name must be in the world's cue table: "sfx_hit" is
    // found, while an unknown name fails with "/cue" added to the component's pointer.
    void after_load(LoadContext& ctx, const std::string& pointer) override {
        if (!cue.empty() && world().audio().table().find(cue) == nullptr)
            schema_detail::fail(ctx, pointer + "/cue", "no audio cue \"" + cue + "\"");
    }
};

class Marker : public Component {
    VEZU_COMPONENT(Marker)
public:
    std::vector<std::string> names;
    std::vector<float> weights;
    std::vector<Ref<Crate>> crates;
    std::vector<TemplateRef> spawns;

    static void describe(Schema<Marker>& s) {
        s.field("names", &Marker::names)
            .field("weights", &Marker::weights)
            .range(0, 1)
            .field("crates", &Marker::crates)
            .field("spawns", &Marker::spawns);
    }
};

// The folders come first because ofstream creates none. The temporary stream closes at the end of
// its statement, so the file is complete before the library loads it.
void write(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A small content root with templates that nest and name each other, loaded once.
struct Harness {
    fs::path dir;
    World world;
    // Declared after the world it is built on, so that it is destroyed first.
    std::unique_ptr<ContentLibrary> library;

    Harness() : world(quiet_world()) {
        std::string pattern = (fs::temp_directory_path() / "vezu-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, hence the writable string.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        const fs::path root = dir / "content";
        write(root / "physics/layers.json", R"({"layers": ["Default", "", "Player", "Enemy"],
            "touch": [["Default", "Default"], ["Player", "Enemy"]]})");
        write(root / "audio/cues.json",
              R"({"cues": {"sfx_hit": {"length": 0.2}, "amb_loop": {"loop": true}}})");
        write(root / "templates/eye.json",
              R"({"name": "eye", "root": {"name": "Eye", "components": [{"type": "Crate", "target": ""}]}})");
        // The nested eye template's root is named Eye, which is what the buddy path "Body/Eye"
        // leads to.
        write(root / "templates/brawler.json",
              R"({"name": "brawler", "root": {"name": "Brawler", "tag": "Enemy",
            "layer": "Enemy", "children": [{"name": "Body", "components": [{"type": "Crate", "buddy": "Body/Eye",
            "spawn": "bolt"}], "children": [{"template": "eye"}]}]}})");
        write(root / "templates/bolt.json",
              R"({"name": "bolt", "root": {"template": "eye", "name": "Bolt"}})");
        library = std::make_unique<ContentLibrary>(world, root.string());
        // Registered before load, since the templates above already use Crate.
        library->registry().add<Crate>();
        library->registry().add<Marker>();
        library->load();
    }
    ~Harness() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built outside the try, so a ContentError from the harness's own content is not taken for a
    // refused input.
    static fuzzing::Harness harness;
    try {
        harness.library->check_scene_text("fuzz/scene.json",
                                          std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const vezu::ContentError&) {
        // Refused with a message: what bad content should get.
    }
    return 0;
}
