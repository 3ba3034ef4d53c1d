#include "platform/render/FontAtlas.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
        const std::string path = find_font_path("", reason);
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
    EXPECT_EQ(q.size(), 3u);  // "o", "k" and a '?' for the cut sequence
    q.clear();
    font()->layout("text", {{0, 0}, {0, 60}}, 30, TextAlign::left, TextVerticalAlign::top, true, q);
    font()->layout("text", {{0, 0}, {300, 60}}, 0, TextAlign::left, TextVerticalAlign::top, true, q);
    EXPECT_TRUE(q.empty());
}

TEST(FontPath, TheContentsSettingComesFirstAndABadOneIsNamed) {
    const auto dir = std::filesystem::temp_directory_path() / ("vezu_font_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "my.ttf") << "not really a font";
    // A font beside the content folder: content names only its own files.
    const std::string outside = dir.string() + "_outside.ttf";
    std::ofstream(outside) << "not really a font";
    std::filesystem::create_symlink(outside, dir / "linked.ttf");
    const struct {
        const char* settings;
        bool found_own;
        const char* reason;
    } cases[] = {
        {R"({"font": "my.ttf"})", true, ""},
        {R"({"font": "gone.ttf"})", false, "settings.json: /font: no readable file"},
        {R"({"font": "linked.ttf"})", false, "linked.ttf: it leads outside the content folder (to "},
        {R"({"font": 3})", false, "settings.json: /font: expected a text"},
        {R"({"font": )", false, "settings.json: not valid JSON"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / "settings.json") << c.settings;
        std::string reason;
        const std::string path = find_font_path(dir.string(), reason);
        if (c.found_own) {
            EXPECT_EQ(path, (dir / "my.ttf").string());
        } else {
            EXPECT_TRUE(path.empty()) << c.settings;
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
    std::filesystem::remove_all(dir);
    std::filesystem::remove(outside);
}

TEST(FontPath, WithoutASettingItFindsTheSystemsDejaVuSans) {
    std::string reason;
    const std::string path = find_font_path("/nonexistent", reason);
    if (path.empty()) GTEST_SKIP() << reason;
    EXPECT_NE(path.find("DejaVuSans"), std::string::npos);
    EXPECT_TRUE(reason.empty());
}

}  // namespace
}  // namespace vezu
