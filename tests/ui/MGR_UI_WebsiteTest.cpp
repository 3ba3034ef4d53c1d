/*
 * Loads temporary copies of the game's content with a replaced settings.json, and checks the web
 * button, the turn notice and the errors for bad settings. Each case goes through the same steps:
 * make the copy, build a World, add a ContentLibrary on the copy's root, register the game with
 * its registry, then load. Only the button test goes on to start a scene; the others stop at what
 * load accepts or throws.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "game/GameRegistry.hpp"
#include "platform/content/Content.hpp"
#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"
#include "ui/MGR_UI.hpp"

namespace vezu {
namespace {

namespace fs = std::filesystem;

// A copy of the shipped content, named content/ like the original, whose settings.json says
// what the case says (nothing: no file).
struct ContentCopy {
    // base is the scratch folder to delete and root the content folder inside it. The expected
    // errors begin with content/settings.json, so the folder's name matters.
    fs::path base;
    fs::path root;
    explicit ContentCopy(const std::optional<std::string>& settings) {
        // mkdtemp writes the unique name over the six X characters, so it needs a modifiable
        // buffer and base can only be set afterwards.
        std::string pattern = (fs::temp_directory_path() / "vezu-website-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        base = pattern;
        root = base / "content";
        fs::copy(fs::path(VEZU_SOURCE_DIR) / "content", root, fs::copy_options::recursive);
        // The shipped settings must go first, or the case without settings would read them.
        // Removing a file that is not there is no error.
        fs::remove(root / "settings.json");
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before anything loads it.
        if (settings) std::ofstream(root / "settings.json") << *settings;
    }
    ~ContentCopy() {
        // With an error code remove_all reports a failed deletion instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

// The web button shows only when the content sets an address, and opens that one.
TEST(MGR_UI_Website, TheButtonFollowsTheContentsAddress) {
    struct Case {
        std::optional<std::string> settings;
        bool shown;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {R"({"font": "fonts/none.ttf"})", false},
        {R"({"website": ""})", false},
        {R"({"website": "https://vezu.test/play"})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.value_or("no settings.json"));
        // The copy is declared before the world and so outlives it: the folder is deleted after
        // the world is gone.
        ContentCopy copy(c.settings);
        World world{test::quiet_config()};
        auto& content = world.emplace_service<ContentLibrary>(world, copy.root.string());
        register_game(world, content.registry());
        content.load();
        // Capture starts before the scene does, so the url check below also covers an address
        // opened by the start itself.
        world.trace().capture(true);
        world.start_scene(0);
        world.step();
        SceneObject* button = world.find("UI/Panels/Title/btn_Website");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->active(), c.shown);

        // The handler is called even when the button is hidden, so it must cope with a missing
        // address itself: no url event, and a line in the log.
        MGR_UI::i->btn_Website();
        std::vector<std::string> urls;
        for (const auto& line : world.trace().captured())
            if (line["ev"] == "url") urls.push_back(line["url"]);
        if (c.shown) {
            EXPECT_EQ(urls, std::vector<std::string>{"https://vezu.test/play"});
        } else {
            EXPECT_TRUE(urls.empty());
            EXPECT_TRUE(world.log().contains("the content sets no web address"));
        }
    }
}

TEST(MGR_UI_Website, ABadAddressIsAContentErrorNamingTheField) {
    struct Case {
        std::string settings;
        std::string error;
    };
    // The part after the file name is the path to the faulty field; a fault in the document as a
    // whole is given as a bare slash.
    const Case cases[] = {
        {R"({"website": "ftp://vezu.test/"})",
         "content/settings.json: /website: only http:// and https:// addresses are opened"},
        {R"({"website": "https://vezu.test/a b"})", "content/settings.json: /website: contains a space"},
        {R"({"website": 3})",
         "content/settings.json: /website: expected a text (the game's web address), got 3"},
        {R"(["https://vezu.test/"])", "content/settings.json: /: expected an object of settings, got a list"},
    };
    for (const Case& c : cases) {
        ContentCopy copy(c.settings);
        World world{test::quiet_config()};
        auto& content = world.emplace_service<ContentLibrary>(world, copy.root.string());
        register_game(world, content.registry());
        try {
            content.load();
            // Reached only when load did not throw. The failure is recorded without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.settings << " loaded";
        } catch (const ContentError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_FALSE(world.scenes().has(0)) << "a refused load registers no scene";
    }
}

// The turn notice is read with the settings: a text or a key of the string table, or a content
// error naming the field.
TEST(ContentSettings, TheTurnNoticeIsATextOrAKeyOrAnErrorNamingTheField) {
    struct Case {
        std::string settings;
        std::string notice;  // or the error
        bool loads;
    };
    // A notice that is not set reads as empty, even when other settings are present. A key is
    // replaced by its text from the string table, and a misspelt one is refused with the nearest
    // known key as a suggestion.
    const Case cases[] = {
        {R"({"turn_notice": "Turn me"})", "Turn me", true},
        {R"({"website": ""})", "", true},
        {R"({"turn_notice": {"key": "window.turn_notice"}})",
         "Turn your phone on its side: Vezu is played with both thumbs, in landscape.", true},
        {R"({"turn_notice": {"key": "window.turn_notise"}})",
         "content/settings.json: /turn_notice/key: names the key \"window.turn_notise\", which "
         "strings/en.json "
         "does not have (did you mean window.turn_notice?)",
         false},
        {R"({"turn_notice": ["Turn me"]})",
         "content/settings.json: /turn_notice: expected a text or {\"key\": \"...\"} (what a screen taller "
         "than wide shows), got a list",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        ContentCopy copy(c.settings);
        World world{test::quiet_config()};
        auto& content = world.emplace_service<ContentLibrary>(world, copy.root.string());
        register_game(world, content.registry());
        try {
            content.load();
            // The flag is checked on both paths: a bad setting that loads fails here, and a good
            // one that is refused fails in the handler.
            EXPECT_TRUE(c.loads);
            EXPECT_EQ(content.turn_notice(), c.notice);
        } catch (const ContentError& e) {
            EXPECT_FALSE(c.loads);
            EXPECT_EQ(std::string(e.what()), c.notice);
        }
    }
}

}  // namespace
}  // namespace vezu
