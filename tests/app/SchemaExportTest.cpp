/*
 * Exercises the schema writer by two routes: in-process through write_content_schemas, where
 * prepared bad destinations must each bring a refusal, and from the command line through run_vezu,
 * where exit code and error text count. Both tests build a Registry filled by register_game,
 * because the kinds of content to write come from it. Both work in a Scratch folder that goes away
 * with its scope.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/SchemaExport.hpp"
#include "game/GameRegistry.hpp"
#include "platform/content/Content.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"
#include "support/VezuProcess.hpp"

namespace vezu::app {
namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path base;
    Scratch() {
        // mkdtemp replaces the six X's in the buffer it is given, so the pattern must be a
        // writable string; base takes the finished name afterwards.
        std::string pattern = (fs::temp_directory_path() / "vezu-schema-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        base = pattern;
    }
    ~Scratch() {
        // The error_code overload keeps a failed clean-up from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

struct Registry {
    // Must stay ahead of content: members are built in order, and content refers to a service
    // emplaced in this world.
    World world{test::quiet_config()};
    ContentLibrary& content{world.emplace_service<ContentLibrary>(world, "")};
    Registry() { register_game(world, content.registry()); }
};

// The writer refuses what would take it out of its folder or into something not a plain file, and
// leaves what is already there as it was.
TEST(SchemaExport, RefusesLinksAndOddFiles) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& base)> setup;
        const char* dir;
        const char* error;  // a part of the refusal
    };
    const Case cases[] = {
        {"the folder is a link",
         [](const fs::path& b) {
             fs::create_directory(b / "real");
             fs::create_directory_symlink(b / "real", b / "out");
         },
         "out", "a link"},
        {"the folder is a link, named with a slash at the end",
         [](const fs::path& b) {
             // The slash matters: system calls given "out/" follow the link and see the folder
             // behind it, so looking up the name as written would miss the link.
             fs::create_directory(b / "real");
             fs::create_directory_symlink(b / "real", b / "out");
         },
         "out/", "a link"},
        {"a schema's name is a link out",
         [](const fs::path& b) {
             fs::create_directory(b / "out");
             std::ofstream(b / "victim") << "keep me";
             fs::create_symlink(b / "victim", b / "out/scene.schema.json");
         },
         "out", "scene.schema.json: not written (a link)"},
        {"a schema's name is a FIFO",
         [](const fs::path& b) {
             fs::create_directory(b / "out");
             // Opening a FIFO for writing waits for a reader, so a writer that simply opened the
             // name would hang here.
             mkfifo((b / "out/scene.schema.json").c_str(), 0644);
         },
         "out", "scene.schema.json: not written"},
        {"a schema's name is a folder",
         [](const fs::path& b) { fs::create_directories(b / "out/template.schema.json"); }, "out",
         "template.schema.json: not written"},
        {"the folder is a file", [](const fs::path& b) { std::ofstream(b / "out") << "x"; }, "out",
         "not a folder"},
        {"its parent is missing", [](const fs::path&) {}, "no/such/out", "cannot be made"},
    };
    Registry r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        c.setup(s.base);
        const std::string error = write_content_schemas(r.content.registry(), (s.base / c.dir).string());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Bites in the two linked-folder cases, where real exists and a followed link would have
        // put the schema there.
        EXPECT_FALSE(fs::exists(s.base / "real/scene.schema.json"));
        if (fs::exists(s.base / "victim")) {
            EXPECT_EQ(test::read_file(s.base / "victim"), "keep me");
        }
    }
}

// From the command line: a fresh folder gets one schema per kind of content file, each JSON; a
// refusal is one line and exit 2.
TEST(SchemaExport, CommandLineWritesEveryKind) {
    Scratch s;
    const fs::path out = s.base / "schema";
    ASSERT_EQ(test::run_vezu({"--schema", out.string()}, s.base / "out.txt", s.base / "err.txt"), 0)
        << test::read_file(s.base / "err.txt");
    Registry r;
    for (const ContentSchema& kind : content_schemas(r.content.registry())) {
        const auto text = test::read_file(out / kind.file);
        // With exceptions off, bad text gives a discarded value, which the is_object check below
        // turns into a failure naming the file.
        const auto parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << kind.file;
        EXPECT_EQ(parsed["$schema"], "http://json-schema.org/draft-07/schema#") << kind.file;
    }
    // The link leads to the folder just written with success, so it is the link itself that gets
    // refused.
    fs::create_directory_symlink(out, s.base / "link");
    EXPECT_EQ(
        test::run_vezu({"--schema", (s.base / "link").string()}, s.base / "out.txt", s.base / "err.txt"), 2);
    EXPECT_EQ(test::read_file(s.base / "err.txt"),
              "vezu: --schema " + (s.base / "link").string() + ": a link; name the folder itself\n");
}

}  // namespace
}  // namespace vezu::app
