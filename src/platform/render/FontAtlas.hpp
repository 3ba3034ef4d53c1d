#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/Text.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {

// One glyph placed on the screen: its rectangle in pixels (y up) and where it lies in the atlas.
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

// A font's glyphs in a signed-distance atlas (one byte a texel, 0.5 on the outline), so one bake
// stays sharp from small labels to large titles. Latin-1 is baked up front; any other character
// the font has is baked into free atlas space the first time a text needs it (the atlas grows
// downward when full, up to a limit), and the renderer uploads the atlas again when version()
// changes. A character the font lacks draws as a hollow box. Text layout (lines, wrapping,
// kerning, alignment, clipping to the rectangle) happens here too, on the CPU; the renderer only
// uploads the atlas and draws the quads.
class FontAtlas {
public:
    // The line height the glyphs are baked at, in atlas texels.
    static constexpr float kBakeHeight = 48.0f;
    static constexpr int kWidth = 1024;
    static constexpr int kStartHeight = 1024;
    static constexpr int kMaxHeight = 4096;

    // `max_height` bounds the atlas's growth (a test's small one fills up soon).
    FontAtlas() : FontAtlas(kMaxHeight) {}
    explicit FontAtlas(int max_height);
    ~FontAtlas();
    FontAtlas(FontAtlas&&) noexcept;
    FontAtlas& operator=(FontAtlas&&) noexcept;

    // Reads and bakes a TrueType file; false with the reason in `error`.
    bool load(const std::string& path, std::string& error);
    bool loaded() const { return !pixels_.empty(); }

    // Where one-time notes go (a character the font lacks, a full atlas); none by default. Never
    // the world's log: what the renderer meets must not reach the trace.
    void set_warn(std::function<void(const std::string&)> warn) { warn_ = std::move(warn); }

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // Changes whenever glyphs are added (and the pixels or the height with them).
    std::uint64_t version() const { return version_; }
    // Glyphs in the atlas, the box included.
    std::size_t glyph_count() const { return glyphs_.size(); }
    // Whether the font has a glyph for `c` (a space counts).
    bool covers(char32_t c) const;

    // Lays UTF-8 `text` out inside `rect` (screen pixels) with lines `line_height` pixels apart,
    // breaking at "\n" and, with `wrap`, between words; appends one quad per visible glyph, each
    // cut at the rectangle's edges. Bakes the glyphs it has not met yet.
    void layout(std::string_view text, const ScreenRect& rect, float line_height, TextAlign align,
                TextVerticalAlign vertical_align, bool wrap, std::vector<GlyphQuad>& out) const;

    // The width of one line of UTF-8 text, without breaking it, kerning included.
    float line_width(std::string_view text, float line_height) const;

private:
    struct Glyph {
        int index = 0;                         // in the font; 0 for the box
        float advance = 0.0f;                  // bake texels
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // from the pen on the baseline, y up, bake texels
        int ax = 0, ay = 0, aw = 0, ah = 0;    // its texels in the atlas, row 0 at the top
        bool visible = false;
    };
    struct Font;

    const Glyph& glyph(char32_t c) const;
    Glyph bake(char32_t c, int index) const;
    Glyph make_box() const;
    // Free space for a w x h bitmap, growing the atlas when it must; false when it is full.
    bool place(int w, int h, int& x, int& y) const;
    float kern(char32_t a, char32_t b) const;
    float advance_of(const std::u32string& s, std::size_t from, std::size_t to) const;
    void warn_once(const std::string& what, char32_t c) const;

    int max_height_;
    std::unique_ptr<Font> font_;
    float ascent_ = 0.0f;  // bake texels above the baseline
    std::string font_name_;
    std::function<void(const std::string&)> warn_;
    // The atlas and its glyphs grow as texts meet new characters: a cache behind a const face.
    mutable int width_ = 0;
    mutable int height_ = 0;
    mutable std::vector<std::uint8_t> pixels_;
    mutable std::uint64_t version_ = 0;
    mutable int pen_x_ = 1, pen_y_ = 1, shelf_ = 0;
    mutable bool full_ = false;
    mutable std::unordered_map<char32_t, Glyph> glyphs_;
    mutable std::unordered_map<std::uint64_t, float> kerning_;
    mutable std::set<std::string> warned_;
    Glyph box_;
};

}  // namespace vezu
