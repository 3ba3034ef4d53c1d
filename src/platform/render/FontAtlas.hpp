#pragma once

#include <cstdint>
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

// A font's glyphs baked once into a signed-distance atlas (one byte a texel, 0.5 on the outline),
// so one bake stays sharp from small labels to large titles. Text layout (lines, wrapping,
// alignment, clipping to the rectangle) happens here too, on the CPU; the renderer only uploads
// the atlas and draws the quads.
class FontAtlas {
public:
    // The line height the glyphs are baked at, in atlas texels.
    static constexpr float kBakeHeight = 48.0f;

    // Reads and bakes a TrueType file; false with the reason in `error`.
    bool load(const std::string& path, std::string& error);
    bool loaded() const { return !pixels_.empty(); }

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    // Lays UTF-8 `text` out inside `rect` (screen pixels) with lines `line_height` pixels apart,
    // breaking at "\n" and, with `wrap`, between words; appends one quad per visible glyph, each
    // cut at the rectangle's edges.
    void layout(std::string_view text, const ScreenRect& rect, float line_height, TextAlign align,
                TextVerticalAlign vertical_align, bool wrap, std::vector<GlyphQuad>& out) const;

    // The width of one line of UTF-8 text, without breaking it.
    float line_width(std::string_view text, float line_height) const;

private:
    struct Glyph {
        float advance = 0.0f;                  // bake texels
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // from the pen on the baseline, y up, bake texels
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        bool visible = false;
    };

    const Glyph& glyph(char32_t c) const;
    float advance_of(const std::u32string& s, std::size_t from, std::size_t to) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    float ascent_ = 0.0f;       // bake texels above the baseline
    std::vector<Glyph> latin_;  // code points below 256
    std::unordered_map<char32_t, Glyph> others_;
    Glyph missing_;
};

}  // namespace vezu
