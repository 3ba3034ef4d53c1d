#include "platform/render/FontAtlas.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/content/Content.hpp"
#include "platform/core/Utf8.hpp"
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

// Groups glyphs by their top edge rounded to the nearest 10: tops of 384 and 386 become 380 and
// 390. Letters of unequal height on one line can therefore land in different groups.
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
    // The corners are minimum and maximum with y growing upwards, so the top is 300, the bottom
    // 100 and the centre (300, 200).
    const ScreenRect rect{{100, 100}, {500, 300}};
    const struct {
        TextAlign align;
        TextVerticalAlign vertical;
        // Compared with the left edge, the middle or the right edge of the text, depending on
        // align.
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
        // An assertion that stops the test, because front() and back() below are undefined on an
        // empty vector.
        ASSERT_EQ(q.size(), 3u);
        const float left = q.front().x0, right = q.back().x1;
        const float bottom =
            std::min_element(q.begin(), q.end(), [](auto& a, auto& b) { return a.y0 < b.y0; })->y0;
        const float top =
            std::max_element(q.begin(), q.end(), [](auto& a, auto& b) { return a.y1 < b.y1; })->y1;
        if (c.align == TextAlign::left) {
            // The tolerance leaves room for the gap between a glyph's rectangle and the edge the
            // line is aligned to.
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

// The share of the atlas texels under the quads that are ink (inside the outline): a glyph that
// was never baked samples empty texels.
double ink_share(const FontAtlas& atlas, const std::vector<GlyphQuad>& quads) {
    std::size_t ink = 0, all = 0;
    for (const GlyphQuad& q : quads) {
        const int u0 = static_cast<int>(std::min(q.u0, q.u1) * atlas.width());
        const int u1 = static_cast<int>(std::max(q.u0, q.u1) * atlas.width());
        const int v0 = static_cast<int>(std::min(q.v0, q.v1) * atlas.height());
        const int v1 = static_cast<int>(std::max(q.v0, q.v1) * atlas.height());
        for (int v = v0; v < v1; ++v)
            for (int u = u0; u < u1; ++u) {
                ++all;
                if (atlas.pixels()[static_cast<std::size_t>(v) * atlas.width() + u] > 128) ++ink;
            }
    }
    return all == 0 ? 0.0 : static_cast<double>(ink) / static_cast<double>(all);
}

std::unique_ptr<FontAtlas> fresh_atlas(int max_height, std::vector<std::string>* notes) {
    auto atlas = std::make_unique<FontAtlas>(max_height);
    if (notes != nullptr) atlas->set_warn([notes](const std::string& line) { notes->push_back(line); });
    std::string reason, error;
    const std::string path = find_font_path(default_content_root(), reason);
    if (path.empty() || !atlas->load(path, error)) return nullptr;
    return atlas;
}

// Letters beyond Latin-1 are baked the first time a text needs them, once: the atlas changes
// (the renderer uploads it again) and their quads sample real ink.
TEST(FontAtlas, ACharacterBeyondLatin1IsBakedWhenFirstLaidOutAndOnlyThen) {
    std::vector<std::string> notes;
    auto atlas = fresh_atlas(FontAtlas::kMaxHeight, &notes);
    if (!atlas) GTEST_SKIP() << "no DejaVu Sans on this machine";
    const ScreenRect rect{{0, 0}, {900, 100}};
    const struct {
        const char* name;
        const char* text;
        std::size_t quads;  // one a visible character
    } cases[] = {
        {"Czech", "Zamčeno, Dvůr, Věž, Šéf", 20},
        {"Polish", "Łódź, żółć", 9},
        {"Russian", "Привет, мир", 10},
        {"Greek", "Καλημέρα", 8},
    };
    for (const auto& c : cases) {
        const std::size_t glyphs_before = atlas->glyph_count();
        const std::uint64_t version_before = atlas->version();
        std::vector<GlyphQuad> q;
        atlas->layout(c.text, rect, 40, TextAlign::left, TextVerticalAlign::top, false, q);
        EXPECT_EQ(q.size(), c.quads) << c.name;
        EXPECT_GT(atlas->glyph_count(), glyphs_before) << c.name;
        EXPECT_NE(atlas->version(), version_before) << c.name;
        EXPECT_GT(ink_share(*atlas, q), 0.1) << c.name;
        // Laid out again: nothing new to bake.
        const std::uint64_t version_after = atlas->version();
        q.clear();
        atlas->layout(c.text, rect, 40, TextAlign::left, TextVerticalAlign::top, false, q);
        EXPECT_EQ(atlas->version(), version_after) << c.name;
    }
    EXPECT_TRUE(notes.empty()) << notes.front();
}

// A character the font does not have draws as a box as wide as a narrow letter, said once; a
// full atlas shows new characters as boxes too, and says so once.
TEST(FontAtlas, WhatTheFontLacksOrNoLongerFitsDrawsAsABoxSaidOnce) {
    std::vector<std::string> notes;
    auto atlas = fresh_atlas(FontAtlas::kStartHeight, &notes);
    if (!atlas) GTEST_SKIP() << "no DejaVu Sans on this machine";
    const ScreenRect rect{{0, 0}, {900, 100}};
    // U+4E2D (a Han character) is not in DejaVu Sans.
    ASSERT_FALSE(atlas->covers(U'\u4E2D'));
    for (int k = 0; k < 2; ++k) {
        std::vector<GlyphQuad> q;
        atlas->layout(
            "a\xE4\xB8\xAD"
            "b",
            rect, 40, TextAlign::left, TextVerticalAlign::top, false, q);
        ASSERT_EQ(q.size(), 3u);
        EXPECT_GT(ink_share(*atlas, {q[1]}), 0.05);  // the box's outline
        EXPECT_GT(q[1].x1 - q[1].x0, 10.0f);
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("has no glyph for U+4E2D; a box stands in"), std::string::npos) << notes[0];

    // Thousands of letters the font has, in an atlas that may not grow: it fills, and then every
    // new one is a box; nothing is drawn from texels that belong to another glyph.
    notes.clear();
    std::string many;
    for (char32_t c = 0x0100; c < 0x0530; ++c)
        if (atlas->covers(c)) many += encode_utf8(c);
    std::vector<GlyphQuad> q;
    atlas->layout(many, {{0, 0}, {100000, 100}}, 40, TextAlign::left, TextVerticalAlign::top, false, q);
    EXPECT_EQ(atlas->height(), FontAtlas::kStartHeight);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("the font atlas is full"), std::string::npos) << notes[0];
}

// With room to grow, the atlas doubles its height instead, and the glyphs baked before keep their
// texels: a text laid out before and after the growth samples the same ink.
TEST(FontAtlas, AFullAtlasGrowsAndKeepsWhatItHeld) {
    std::vector<std::string> notes;
    auto atlas = fresh_atlas(FontAtlas::kMaxHeight, &notes);
    if (!atlas) GTEST_SKIP() << "no DejaVu Sans on this machine";
    const ScreenRect rect{{0, 0}, {900, 100}};
    std::vector<GlyphQuad> before, after;
    atlas->layout("Zamčeno", rect, 40, TextAlign::left, TextVerticalAlign::top, false, before);
    const double ink_before = ink_share(*atlas, before);
    std::string many;
    for (char32_t c = 0x0100; c < 0x0530; ++c)
        if (atlas->covers(c)) many += encode_utf8(c);
    std::vector<GlyphQuad> q;
    atlas->layout(many, {{0, 0}, {100000, 100}}, 40, TextAlign::left, TextVerticalAlign::top, false, q);
    EXPECT_GT(atlas->height(), FontAtlas::kStartHeight);
    EXPECT_EQ(atlas->pixels().size(), static_cast<std::size_t>(atlas->width()) * atlas->height());
    atlas->layout("Zamčeno", rect, 40, TextAlign::left, TextVerticalAlign::top, false, after);
    EXPECT_NEAR(ink_share(*atlas, after), ink_before, 0.01);
    EXPECT_TRUE(notes.empty()) << notes.front();
}

// Pairs the font kerns ("AV", "To") are set closer than their advances, in the measure and the
// layout alike, so that a centred text's ink stays centred.
TEST(FontAtlas, KerningNarrowsPairsInMeasureAndLayoutAlike) {
    SKIP_WITHOUT_FONT();
    const struct {
        const char* pair;
        const char* first;
        const char* second;
    } cases[] = {{"AV", "A", "V"}, {"To", "T", "o"}, {"Yo", "Y", "o"}};
    for (const auto& c : cases) {
        const float apart = font()->line_width(c.first, 48) + font()->line_width(c.second, 48);
        EXPECT_LT(font()->line_width(c.pair, 48), apart - 1.0f) << c.pair;
    }
    // Room on both sides: no quad is cut at the rectangle.
    const ScreenRect rect{{100, 0}, {1100, 100}};
    for (const char* text : {"AVATAR VAWTY", "Tvůj Yard"}) {
        std::vector<GlyphQuad> centred, left;
        font()->layout(text, rect, 48, TextAlign::center, TextVerticalAlign::middle, false, centred);
        font()->layout(text, rect, 48, TextAlign::left, TextVerticalAlign::middle, false, left);
        ASSERT_FALSE(centred.empty());
        ASSERT_EQ(centred.size(), left.size());
        // Centred, the line starts where the measured width puts it.
        const float shift = centred.back().x1 - left.back().x1;
        EXPECT_NEAR(shift, (1000.0f - font()->line_width(text, 48)) / 2, 0.01f) << text;
        // The ink (the quads less the field's margin, alike on both ends) sits in the middle.
        EXPECT_NEAR((centred.front().x0 + centred.back().x1) / 2, 600.0f, 6.0f) << text;
    }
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
