/*
 * Tests translated texts by running the real loader over content folders written to a temporary
 * directory, then checks how language names are normalised and how the system's language is
 * chosen. The fixture writes a small valid folder; a test changes files in it and calls load(),
 * which builds a world and a library, loads, and copies what came out into a Loaded. Tests compare
 * that copy: texts, language, log lines, warnings or the error. The LanguageCodes tests touch no
 * files and work from tables of inputs and results.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/PlatformComponents.hpp"
#include "platform/content/Content.hpp"
#include "platform/content/Strings.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/Text.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

namespace fs = std::filesystem;

// A content folder with one scene of two texts, one given by key, and a string table per test.
class StringsTest : public ::testing::Test {
protected:
    // The process id keeps test processes running at once apart, and anything left under that name
    // by an earlier run is cleared first. The content folder sits one level below base_, which
    // leaves room for a file outside the content that is still cleaned up with it.
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("vezu_strings_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        root_ = base_ / "content";
        write("scenes/title.json", R"({"number": 0, "name": "title", "objects": [
            {"name": "UI", "children": [
              {"name": "Logo", "components": [{"type": "Text", "text": {"key": "title.logo"}}]},
              {"name": "Score", "components": [{"type": "Text", "text": "00"}]}]}]})");
        write("strings/en.json", R"({"title.logo": "VEZU", "title.locked": "Locked", "menu.title": "Menu"})");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    // Replaces the whole file and creates missing folders. The stream is a temporary, so it is
    // closed and its text flushed by the end of the statement, before a following load() reads it.
    void write(const std::string& rel, const std::string& text) {
        const fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    // Holds copies, because the world and the library are gone once load() returns.
    struct Loaded {
        std::string error;  // "" when load() succeeded
        std::vector<std::string> lines, warnings;
        std::map<std::string, std::string> texts;  // key -> what the player reads
        std::string language;
        std::string logo;  // the built scene's text
    };
    // asked tells a language given on the command line from one taken from the system's locale. A
    // ContentError is kept as text rather than passed on; log and texts are gathered either way,
    // but the scene is started only after a successful load.
    Loaded load(const std::string& language = "", bool asked = false) {
        World world(test::quiet_config());
        ContentLibrary lib(world, root_.string());
        register_platform_components(lib.registry());
        lib.set_language(language, asked);
        Loaded out;
        try {
            lib.load();
        } catch (const ContentError& e) {
            out.error = e.what();
        }
        // Copied before the scene starts, so nothing logged by the running scene is among them and
        // a test can count the lines.
        out.lines = world.log().lines();
        out.warnings = world.log().warnings();
        for (const std::string& key : lib.strings().keys())
            out.texts[key] = lib.strings().text(key, "");
        out.language = lib.strings().language();
        if (out.error.empty()) {
            world.start_scene(0);
            world.step();
            if (SceneObject* logo = world.find("UI/Logo"))
                if (const Text* t = logo->get<Text>()) out.logo = t->text;
        }
        return out;
    }

    fs::path base_;
    fs::path root_;
};

TEST_F(StringsTest, ATextGivenByKeyReadsInTheChosenLanguageAndFallsBackToEnglishPerKey) {
    // This table leaves out menu.title, so title.locked shows a translated text and menu.title the
    // fallback to English.
    write("strings/cs.json", R"({"title.logo": "VEZU", "title.locked": "Zamčeno"})");
    const Loaded en = load();
    ASSERT_EQ(en.error, "");
    EXPECT_EQ(en.logo, "VEZU");
    EXPECT_EQ(en.texts.at("title.locked"), "Locked");
    EXPECT_TRUE(en.warnings.empty());

    const Loaded cs = load("cs", true);
    ASSERT_EQ(cs.error, "");
    EXPECT_EQ(cs.language, "cs");
    EXPECT_EQ(cs.texts.at("title.locked"), "Zamčeno");
    // The key the translation lacks reads in English, and one line names it.
    EXPECT_EQ(cs.texts.at("menu.title"), "Menu");
    ASSERT_EQ(cs.warnings.size(), 1u);
    EXPECT_EQ(cs.warnings[0],
              "content/strings/cs.json: 1 text(s) not translated, shown in English: menu.title");
    // A region reads its language's table; English with a region is English.
    EXPECT_EQ(load("cs-CZ", true).texts.at("title.locked"), "Zamčeno");
    const Loaded gb = load("en-GB", true);
    EXPECT_EQ(gb.texts.at("title.locked"), "Locked");
    EXPECT_TRUE(gb.warnings.empty());
}

TEST_F(StringsTest, ALanguageTheContentLacksIsEnglishWithOneLine) {
    // With this file the content has two tables, which is why the warning below lists "cs, en".
    write("strings/cs.json", R"({"title.logo": "VEZU"})");
    // Asked for on the command line: a warning the player sees.
    const Loaded asked = load("de", true);
    ASSERT_EQ(asked.error, "");
    EXPECT_EQ(asked.language, "en");
    EXPECT_EQ(asked.texts.at("title.locked"), "Locked");
    ASSERT_EQ(asked.warnings.size(), 1u);
    EXPECT_EQ(asked.warnings[0],
              "--lang de: no content/strings/de.json; the texts are in English (languages: cs, en)");
    // Only the system's locale: a plain log line, no warning.
    const Loaded system = load("de", false);
    EXPECT_TRUE(system.warnings.empty());
    ASSERT_EQ(system.lines.size(), 1u);
    EXPECT_NE(system.lines[0].find("the system's language \"de\""), std::string::npos) << system.lines[0];
}

TEST_F(StringsTest, BadTablesAndUnknownKeysAreContentErrorsNamingFileObjectAndField) {
    // TEXT marks the value to fill in. The search for it is case-sensitive, so it passes over
    // "Text" and "text"; filling in {"key": 3} gives the component "text": {"key": 3}.
    const std::string scene_with = R"({"number": 0, "name": "title", "objects": [{"name": "UI", "children": [
        {"name": "Logo", "components": [{"type": "Text", "text": TEXT}]}]}]})";
    auto scene = [&](const std::string& text) {
        std::string s = scene_with;
        s.replace(s.find("TEXT"), 4, text);
        return s;
    };
    const struct {
        const char* name;
        std::function<void()> change;
        const char* error;
    } cases[] = {
        {"an unknown key, with what was meant",
         [&] { write("scenes/title.json", scene(R"({"key": "title.logoo"})")); },
         "content/scenes/title.json: /objects/0/children/0/components/0/text/key: the Text of \"UI/Logo\" "
         "names "
         "the key \"title.logoo\", which strings/en.json does not have (did you mean title.logo?)"},
        {"a key object of another shape",
         [&] { write("scenes/title.json", scene(R"({"name": "title.logo"})")); },
         "content/scenes/title.json: /objects/0/children/0/components/0/text: expected a text or {\"key\": "},
        {"a key that is not a text", [&] { write("scenes/title.json", scene(R"({"key": 3})")); },
         "content/scenes/title.json: /objects/0/children/0/components/0/text/key: expected a key of the "
         "string "
         "table, got 3"},
        {"a key with no table at all", [&] { fs::remove_all(root_ / "strings"); },
         "content/scenes/title.json: /objects/0/children/0/components/0/text/key: the Text of \"UI/Logo\" "
         "names "
         "the key \"title.logo\", but there is no string table"},
        {"bad JSON", [&] { write("strings/en.json", R"({"title.logo": "VEZU",)"); },
         "content/strings/en.json: line 1, column "},
        {"a table that is a list", [&] { write("strings/en.json", R"(["VEZU"])"); },
         "content/strings/en.json: /: expected an object of texts"},
        {"a text that is a number", [&] { write("strings/en.json", R"({"title.logo": 7})"); },
         "content/strings/en.json: /title.logo: expected a text, got 7"},
        {"a key of no form",
         [&] { write("strings/en.json", R"({"title.logo": "VEZU", "Title Logo": "x"})"); },
         "content/strings/en.json: /Title Logo: \"Title Logo\" is no text key"},
        {"a key written twice",
         [&] { write("strings/en.json", R"({"title.logo": "A", "title.logo": "B"})"); },
         "content/strings/en.json: /title.logo: the key \"title.logo\" is given twice"},
        {"a translation's key English lacks",
         [&] { write("strings/cs.json", R"({"title.logo": "VEZU", "title.lgoo": "x"})"); },
         "content/strings/cs.json: /title.lgoo: no key \"title.lgoo\" in content/strings/en.json (did you "
         "mean "
         "title.logo?)"},
        {"a translation without English",
         [&] {
             fs::remove(root_ / "strings/en.json");
             write("strings/cs.json", R"({"title.logo": "VEZU"})");
         },
         "content/strings/en.json: missing"},
        {"a table named as no language",
         [&] { write("strings/czech language.json", R"({"title.logo": "VEZU"})"); },
         "content/strings/czech language.json: not a language's table"},
        {"a table linked from outside",
         [&] {
             // The link's target exists and holds a valid table, so only its place beside the
             // content folder can be the reason for refusing it.
             std::ofstream(base_ / "outside.json") << R"({"title.logo": "VEZU"})";
             fs::create_symlink(base_ / "outside.json", root_ / "strings/cs.json");
         },
         "content/strings/cs.json: leads outside the content folder (to "},
        {"a table that is a FIFO",
         // Nobody writes to it: a reader that opened it for reading would wait here.
         [&] { ::mkfifo((root_ / "strings/cs.json").c_str(), 0600); },
         "content/strings/cs.json: is a FIFO, expected a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's own SetUp ran once for the whole test, so the folder is rebuilt by hand
        // here; otherwise one case's bad file would still be there for the next.
        TearDown();
        SetUp();
        c.change();
        const std::string error = load("cs", true).error;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// The code becomes part of a table's file name, so dots, slashes and spaces are refused. Accepted
// input is normalised: "CS" becomes "cs" and "pt_BR" becomes "pt-BR". One letter is too short and
// nine are too long, while "é" is two bytes in UTF-8 and so has to fail for not being a plain
// letter.
TEST(LanguageCodes, OnlyLettersAndARegionNameALanguage) {
    const struct {
        const char* given;
        const char* code;  // nullptr: refused
    } cases[] = {
        {"cs", "cs"},         {"CS", "cs"},           {"pt-BR", "pt-BR"},
        {"pt_BR", "pt-BR"},   {"sr-Latn", "sr-Latn"}, {"", nullptr},
        {"c", nullptr},       {"../en", nullptr},     {"cs/../../x", nullptr},
        {"cs-", nullptr},     {"é", nullptr},         {"en US", nullptr},
        {"cs.json", nullptr}, {"abcdefghi", nullptr},
    };
    for (const auto& c : cases) {
        const auto code = language_code(c.given);
        if (c.code == nullptr)
            EXPECT_FALSE(code) << c.given << " -> " << code.value_or("");
        else
            EXPECT_EQ(code.value_or("(refused)"), c.code) << c.given;
    }
}

// The first non-empty variable of LC_ALL, LC_MESSAGES and LANG decides, and the preferred language
// counts only when none is set. "cs_CZ.UTF-8" loses its region and encoding and gives "cs". With
// LC_ALL empty and LANG "C.UTF-8", LANG decides, C names no language, and the preferred "cs_CZ" is
// not used, so the result is "".
TEST(LanguageCodes, TheSystemsLocaleNamesItsLanguage) {
    const struct {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* preferred;
        const char* language;
    } cases[] = {
        {nullptr, nullptr, "cs_CZ.UTF-8", "", "cs"},
        {nullptr, nullptr, "de_DE.UTF-8@euro", "", "de"},
        {nullptr, "cs_CZ", "en_US.UTF-8", "", "cs"},
        {"C", "cs_CZ", "cs_CZ", "", ""},  // the first one set decides: C is English
        {"POSIX", nullptr, nullptr, "cs", ""},
        {"", nullptr, "C.UTF-8", "cs_CZ", ""},  // an empty one counts as unset
        {nullptr, nullptr, nullptr, "cs_CZ", "cs"},
        {nullptr, nullptr, nullptr, "", ""},
        {nullptr, nullptr, "../../etc", "", ""},
    };
    for (const auto& c : cases) {
        // The lookup reads this map instead of the process's environment, so the machine's own
        // locale cannot affect the results. A null value reads as an unset variable, just as
        // getenv reports one.
        const std::map<std::string, const char*> env{
            {"LC_ALL", c.lc_all}, {"LC_MESSAGES", c.lc_messages}, {"LANG", c.lang}};
        const auto getenv = [&](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second;
        };
        EXPECT_EQ(system_language(getenv, [&] { return std::string(c.preferred); }), c.language)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
            << (c.lang ? c.lang : "-") << " " << c.preferred;
    }
}

}  // namespace
}  // namespace vezu
