#include "platform/render/FontAtlas.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/content/Content.hpp"
#include "platform/render/FontPath.hpp"

namespace vezu {
namespace {

// The system's DejaVu Sans, baked once for the file.
const FontAtlas* font() {
    static FontAtlas atlas;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string reason, error;
        const std::string path = find_font_path(default_content_root(), reason);
        if (!path.empty()) atlas.load(path, error);
    }
    return atlas.loaded() ? &atlas : nullptr;
}

#define SKIP_WITHOUT_FONT() \
    if (font() == nullptr) GTEST_SKIP() << "no DejaVu Sans on this machine"

std::set<float> baselines(const std::vector<GlyphQuad>& quads) {
    std::set<float> tops;
    for (const GlyphQuad& q : quads)
        tops.insert(std::round(q.y1 / 10.0f) * 10.0f);
    return tops;
}

TEST(FontAtlas, WrapsBetweenWordsOnlyWhenAsked) {
    SKIP_WITHOUT_FONT();
    const ScreenRect rect{{0, 0}, {200, 400}};
    const std::string text = "one two three four five six seven";
    std::vector<GlyphQuad> wrapped, single;
    font()->layout(text, rect, 30, TextAlign::left, TextVerticalAlign::top, true, wrapped);
    font()->layout(text, rect, 30, TextAlign::left, TextVerticalAlign::top, false, single);
    EXPECT_GE(baselines(wrapped).size(), 3u);
    for (const GlyphQuad& q : wrapped)
        EXPECT_LE(q.x1, 200.0f);
    // One line, cut at the right edge: fewer glyphs than letters.
    EXPECT_LT(single.size(), wrapped.size());
}

TEST(FontAtlas, AlignsEachLineAndTheBlockInsideTheRectangle) {
    SKIP_WITHOUT_FONT();
    const ScreenRect rect{{100, 100}, {500, 300}};
    const struct {
        TextAlign align;
        TextVerticalAlign vertical;
        float expect_x;  // where the line's middle lies
        float expect_y;
    } cases[] = {
        {TextAlign::left, TextVerticalAlign::top, 100, 300},
        {TextAlign::center, TextVerticalAlign::middle, 300, 200},
        {TextAlign::right, TextVerticalAlign::bottom, 500, 100},
    };
    for (const auto& c : cases) {
        std::vector<GlyphQuad> q;
        font()->layout("Mid", rect, 40, c.align, c.vertical, true, q);
        ASSERT_EQ(q.size(), 3u);
        const float left = q.front().x0, right = q.back().x1;
        const float bottom =
            std::min_element(q.begin(), q.end(), [](auto& a, auto& b) { return a.y0 < b.y0; })->y0;
        const float top =
            std::max_element(q.begin(), q.end(), [](auto& a, auto& b) { return a.y1 < b.y1; })->y1;
        if (c.align == TextAlign::left) {
            EXPECT_NEAR(left, c.expect_x, 8);
        }
        if (c.align == TextAlign::center) {
            EXPECT_NEAR((left + right) / 2, c.expect_x, 8);
        }
        if (c.align == TextAlign::right) {
            EXPECT_NEAR(right, c.expect_x, 8);
        }
        if (c.vertical == TextVerticalAlign::top) {
            EXPECT_NEAR(top, c.expect_y, 12);
        }
        if (c.vertical == TextVerticalAlign::middle) {
            EXPECT_NEAR((top + bottom) / 2, c.expect_y, 12);
        }
        if (c.vertical == TextVerticalAlign::bottom) {
            EXPECT_NEAR(bottom, c.expect_y, 12);
        }
    }
}

TEST(FontAtlas, BrokenTextAndEmptyRectanglesDrawSafely) {
    SKIP_WITHOUT_FONT();
    std::vector<GlyphQuad> q;
    font()->layout("ok \xE2\x82", {{0, 0}, {300, 60}}, 30, TextAlign::left, TextVerticalAlign::top, true, q);
    EXPECT_EQ(q.size(), 3u);  // "o", "k" and a U+FFFD for the cut sequence
    q.clear();
    font()->layout("text", {{0, 0}, {0, 60}}, 30, TextAlign::left, TextVerticalAlign::top, true, q);
    font()->layout("text", {{0, 0}, {300, 60}}, 0, TextAlign::left, TextVerticalAlign::top, true, q);
    EXPECT_TRUE(q.empty());
}

// A content folder with a font of its own and a stand-in for the shipped one: the setting is
// honoured when it names a readable file, and anything else is one line naming the file and the
// field, with the shipped font taken.
TEST(FontPath, TheContentsSettingComesFirstAndABadOneIsNamedInOneLine) {
    const auto dir = std::filesystem::temp_directory_path() / ("vezu_font_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "fonts");
    std::ofstream(dir / "my.ttf") << "not really a font";
    std::ofstream(dir / kShippedFont) << "the shipped one";
    // Opening a FIFO to read waits for a writer: a font setting naming one must not block the game.
    ASSERT_EQ(::mkfifo((dir / "pipe.ttf").c_str(), 0600), 0);
    const std::string own = (dir / "my.ttf").string();
    const std::string shipped = (dir / kShippedFont).string();
    // A font beside the content folder: content names only its own files.
    const std::string outside = dir.string() + "_outside.ttf";
    std::ofstream(outside) << "not really a font";
    std::filesystem::create_symlink(outside, dir / "linked.ttf");
    const struct {
        std::string settings;  // "": no settings.json
        std::string path;
        const char* note;  // "": none
    } cases[] = {
        {"", shipped, ""},
        {R"({})", shipped, ""},
        {R"({"font": "my.ttf"})", own, ""},
        {R"({"font": ")" + own + R"("})", own, ""},
        {R"({"font": "gone.ttf"})", shipped, "settings.json: /font: no readable file"},
        {R"({"font": "fonts"})", shipped, "settings.json: /font: no readable file"},
        {R"({"font": "pipe.ttf"})", shipped, "settings.json: /font: no readable file"},
        {R"({"font": 3})", shipped, "settings.json: /font: expected a text"},
        {R"({"font": )", shipped, "settings.json: not a JSON object"},
        {R"(["font"])", shipped, "settings.json: not a JSON object"},
        {R"({"font": "linked.ttf"})", shipped, "linked.ttf: it leads outside the content folder (to "},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "settings.json");
        if (!c.settings.empty()) std::ofstream(dir / "settings.json") << c.settings;
        const std::string label = c.settings.empty() ? "no settings.json" : c.settings;
        std::string note;
        EXPECT_EQ(find_font_path(dir.string(), note), c.path) << label;
        if (*c.note == '\0') {
            EXPECT_EQ(note, "") << label;
        } else {
            EXPECT_NE(note.find(c.note), std::string::npos) << label << ": " << note;
            EXPECT_NE(note.find("the shipped " + shipped + " is used"), std::string::npos) << note;
            EXPECT_EQ(note.find('\n'), std::string::npos) << note;
        }
    }
    // A content folder that ships no font takes the game's own; without that either there is no
    // font, and the line says which file is missing.
    std::filesystem::remove(dir / kShippedFont);
    std::filesystem::remove(dir / "settings.json");
    std::string note;
    const std::string game = default_content_root();
    EXPECT_EQ(find_font_path(dir.string(), note, game), game + "/" + kShippedFont);
    EXPECT_EQ(note, "");
    std::ofstream(dir / "settings.json") << R"({"font": "gone.ttf"})";
    EXPECT_EQ(find_font_path(dir.string(), note), "");
    EXPECT_NE(note.find(shipped + " is missing"), std::string::npos) << note;
    std::filesystem::remove_all(dir);
    std::filesystem::remove(outside);
    std::filesystem::remove(outside);
}

// The repository's content ships its font: no machine needs one of its own.
TEST(FontPath, TheShippedContentBringsDejaVuSans) {
    std::string note;
    const std::string path = find_font_path(default_content_root(), note);
    EXPECT_EQ(note, "");
    ASSERT_NE(path.find("content/fonts/DejaVuSans.ttf"), std::string::npos) << path;
    FontAtlas atlas;
    std::string error;
    EXPECT_TRUE(atlas.load(path, error)) << error;
}

}  // namespace
}  // namespace vezu
