/*
 * Bakes font outlines into a shelf-packed distance-field atlas on demand, and turns strings into
 * clipped, textured quads. Text is decoded to code points, and each goes through glyph(), which
 * answers from its cache or bakes a bitmap into space found by place(). Measures stay in bake
 * texels until a line is scaled to pixels. A successful load() must come before any glyph lookup,
 * since glyph(), bake() and kern() use font_ unchecked. Many const methods write the shared
 * cursor, pixels and caches, so threads sharing one atlas must take turns.
 */
#include "platform/render/FontAtlas.hpp"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "platform/core/Files.hpp"
#include "platform/core/Utf8.hpp"

namespace vezu {

namespace {

// Texels of distance field around each glyph: the outline can be found this far away.
constexpr int kPadding = 6;
constexpr unsigned char kOnEdge = 128;
// Byte steps per texel of distance: 128 / 6 is about 21.3, so the field falls from 128 on the
// outline to 0 six texels outside it.
constexpr float kDistanceScale = static_cast<float>(kOnEdge) / kPadding;

// Characters that may be blank without counting as missing. Wrapping and trimming in layout() test
// only U+0020, so a no-break space holds its words together.
bool is_space(char32_t c) {
    return c == U' ' || c == 0xA0 || c == 0x202F || c == 0x2009 || c == 0x3000;
}

}  // namespace

// The font's bytes stay with the atlas: glyphs are baked from them long after load.
struct FontAtlas::Font {
    // info keeps a raw pointer into this buffer, so it must not be resized or replaced once
    // stbtt_InitFont has run.
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float scale = 1.0f;
};

FontAtlas::FontAtlas(int max_height) : max_height_(std::max(max_height, kStartHeight)) {}

// The destructor and moves are defined here because unique_ptr needs the complete Font to delete
// it, and the header only declares that type.
FontAtlas::~FontAtlas() = default;
FontAtlas::FontAtlas(FontAtlas&&) noexcept = default;
FontAtlas& FontAtlas::operator=(FontAtlas&&) noexcept = default;

// The new font is built in a local and moved in only once it parses, so a failed load leaves the
// previous font and atlas in use.
bool FontAtlas::load(const std::string& path, std::string& error) {
    std::string bytes;
    if (!read_regular_file(path, bytes, error)) {
        error = "the font file " + path + " " + error;
        return false;
    }
    auto font = std::make_unique<Font>();
    font->data.assign(bytes.begin(), bytes.end());
    const int offset = font->data.empty() ? -1 : stbtt_GetFontOffsetForIndex(font->data.data(), 0);
    if (offset < 0 || stbtt_InitFont(&font->info, font->data.data(), offset) == 0) {
        error = "not a TrueType font: " + path;
        return false;
    }
    font->scale = stbtt_ScaleForPixelHeight(&font->info, kBakeHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font->info, &ascent, &descent, &gap);
    ascent_ = static_cast<float>(ascent) * font->scale;
    font_ = std::move(font);
    font_name_ = std::filesystem::path(path).filename().string();

    width_ = kWidth;
    height_ = kStartHeight;
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    // The cursor starts one texel in, leaving an empty border so that filtering at a glyph's edge
    // does not pick up a neighbour.
    pen_x_ = pen_y_ = 1;
    shelf_ = 0;
    full_ = false;
    glyphs_.clear();
    kerning_.clear();
    warned_.clear();
    // The box comes before the first glyph() call, because glyph() copies it for characters that
    // are missing or find no room. It needs the cursor and pixels reset above.
    box_ = make_box();
    // Latin-1 up front: nearly every text needs it on its first frame.
    for (char32_t c = 32; c < 256; ++c)
        if (c < 127 || c >= 160) glyph(c);
    ++version_;
    return true;
}

bool FontAtlas::covers(char32_t c) const {
    return font_ && (is_space(c) || stbtt_FindGlyphIndex(&font_->info, static_cast<int>(c)) != 0);
}

// Shelf packing: bitmaps go left to right, and a full row is closed at the height of its tallest
// one. A 30x40 bitmap placed at (1, 1) moves the pen to x = 32; if the row then closes, the next
// starts at y = 42.
bool FontAtlas::place(int w, int h, int& x, int& y) const {
    if (w + 2 > width_) return false;
    if (pen_x_ + w + 1 > width_) {
        pen_x_ = 1;
        pen_y_ += shelf_ + 1;
        shelf_ = 0;
    }
    while (pen_y_ + h + 1 > height_) {
        // Growth is by doubling, so a limit of 3000 stops at 2048. On failure the pen may already
        // stand on a new row, where a lower bitmap can still fit later.
        if (height_ * 2 > max_height_) return false;
        // Rows are added below: what is baked keeps its texels.
        height_ *= 2;
        // The width stays fixed, so y * width + x still finds every old texel; the new ones are 0,
        // which reads as outside any outline.
        pixels_.resize(static_cast<std::size_t>(width_) * height_, 0);
    }
    x = pen_x_;
    y = pen_y_;
    pen_x_ += w + 1;
    shelf_ = std::max(shelf_, h);
    return true;
}

FontAtlas::Glyph FontAtlas::bake(char32_t c, int index) const {
    Glyph g;
    g.index = index;
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&font_->info, index, &adv, &lsb);
    g.advance = static_cast<float>(adv) * font_->scale;
    // Index 0 is the font's missing glyph, whose advance says nothing about a space; 48 * 0.28
    // gives 13.44 texels instead.
    if (is_space(c) && index == 0) g.advance = kBakeHeight * 0.28f;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* sdf = index == 0 ? nullptr
                                    : stbtt_GetGlyphSDF(&font_->info, font_->scale, index, kPadding, kOnEdge,
                                                        kDistanceScale, &w, &h, &xoff, &yoff);
    int x = 0, y = 0;
    if (sdf != nullptr && w > 0 && h > 0) {
        if (place(w, h, x, y)) {
            for (int row = 0; row < h; ++row)
                std::copy_n(sdf + row * w, w,
                            pixels_.begin() + (static_cast<std::ptrdiff_t>(y + row) * width_ + x));
            g.x0 = static_cast<float>(xoff);
            g.x1 = static_cast<float>(xoff + w);
            // stb_truetype measures y downward from the baseline, so the signs flip: yoff = -40
            // with h = 52 gives y1 = 40 and y0 = -12.
            g.y1 = static_cast<float>(-yoff);
            g.y0 = static_cast<float>(-(yoff + h));
            g.ax = x;
            g.ay = y;
            g.aw = w;
            g.ah = h;
            g.visible = true;
        } else {
            full_ = true;
        }
    }
    if (sdf != nullptr) stbtt_FreeSDF(sdf, nullptr);
    return g;
}

// A hollow box as tall as a capital: the mark of a character the font does not have, or that no
// longer fits. Drawn as a distance field of its outline, so it scales as the glyphs do.
FontAtlas::Glyph FontAtlas::make_box() const {
    const float stroke = 2.5f;  // half the line's width, texels
    const float bw = kBakeHeight * 0.42f, bh = kBakeHeight * 0.62f;
    const int w = static_cast<int>(std::ceil(bw)) + 2 * kPadding;
    const int h = static_cast<int>(std::ceil(bh)) + 2 * kPadding;
    Glyph g;
    g.advance = bw + kBakeHeight * 0.16f;
    int x = 0, y = 0;
    if (!place(w, h, x, y)) return g;
    const float left = kPadding, right = kPadding + bw, top = kPadding, bottom = kPadding + bh;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const float px = static_cast<float>(col) + 0.5f, py = static_cast<float>(row) + 0.5f;
            const float dx = std::max({left - px, 0.0f, px - right});
            const float dy = std::max({top - py, 0.0f, py - bottom});
            const bool inside = dx == 0.0f && dy == 0.0f;
            // The distance is positive on both sides of the outline, which is what leaves the
            // middle hollow.
            const float to_outline =
                inside ? std::min({px - left, right - px, py - top, bottom - py}) : std::hypot(dx, dy);
            const float value = static_cast<float>(kOnEdge) + (stroke - to_outline) * kDistanceScale;
            pixels_[static_cast<std::size_t>(y + row) * width_ + x + col] =
                static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
        }
    }
    g.x0 = kBakeHeight * 0.08f - kPadding;
    g.x1 = g.x0 + static_cast<float>(w);
    g.y0 = -static_cast<float>(kPadding);
    g.y1 = g.y0 + static_cast<float>(h);
    g.ax = x;
    g.ay = y;
    g.aw = w;
    g.ah = h;
    g.visible = true;
    return g;
}

// Notes about a character are keyed by its code point, others by their text. The key is stored
// even with no callback set, so a callback set later does not hear of earlier cases.
void FontAtlas::warn_once(const std::string& what, char32_t c) const {
    const std::string key = c == 0 ? what : fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
    if (!warned_.insert(key).second || !warn_) return;
    warn_(what);
}

// The reference survives later insertions, since unordered_map does not move its elements on a
// rehash; load() clears the map and ends it. Failed lookups are cached too, as boxes.
const FontAtlas::Glyph& FontAtlas::glyph(char32_t c) const {
    if (auto it = glyphs_.find(c); it != glyphs_.end()) return it->second;
    Glyph g;
    if (c < 32 || (c >= 127 && c < 160)) {
        // Control characters take no room and draw nothing.
    } else {
        const int index = stbtt_FindGlyphIndex(&font_->info, static_cast<int>(c));
        if (index != 0 || is_space(c)) {
            g = bake(c, index);
            if (full_ && !g.visible && index != 0 && !is_space(c)) {
                warn_once(fmt::format("the font atlas is full ({}x{}); new characters show as boxes", width_,
                                      height_),
                          0);
                g = box_;
            }
        } else {
            warn_once(fmt::format("{} has no glyph for U+{:04X}; a box stands in for it", font_name_,
                                  static_cast<std::uint32_t>(c)),
                      c);
            g = box_;
        }
    }
    ++version_;
    return glyphs_.emplace(c, g).first->second;
}

float FontAtlas::kern(char32_t a, char32_t b) const {
    const Glyph& ga = glyph(a);
    const Glyph& gb = glyph(b);
    if (ga.index == 0 || gb.index == 0) return 0.0f;
    // Both indices are packed into one key with the left glyph in the high half, because kerning
    // depends on order: "AV" and "VA" are separate entries.
    const std::uint64_t pair =
        (static_cast<std::uint64_t>(ga.index) << 32) | static_cast<std::uint32_t>(gb.index);
    if (auto it = kerning_.find(pair); it != kerning_.end()) return it->second;
    const float k =
        static_cast<float>(stbtt_GetGlyphKernAdvance(&font_->info, ga.index, gb.index)) * font_->scale;
    kerning_.emplace(pair, k);
    return k;
}

// Measures [from, to) in bake texels. Kerning against the character before `from` is left out, as
// that one belongs to another line.
float FontAtlas::advance_of(const std::u32string& s, std::size_t from, std::size_t to) const {
    float w = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        w += glyph(s[i]).advance + (i > from ? kern(s[i - 1], s[i]) : 0.0f);
    return w;
}

float FontAtlas::line_width(std::string_view text, float line_height) const {
    if (!loaded()) return 0.0f;
    const std::u32string s = decode_utf8(text);
    // Scales from the bake height: 480 texels at a line height of 24 give 240 pixels. Trailing
    // spaces count here, unlike in layout().
    return advance_of(s, 0, s.size()) * line_height / kBakeHeight;
}

void FontAtlas::layout(std::string_view text, const ScreenRect& rect, float line_height, TextAlign align,
                       TextVerticalAlign vertical_align, bool wrap, std::vector<GlyphQuad>& out) const {
    // The negated comparison also turns away NaN, which would pass a plain `<= 0` test.
    if (!loaded() || !(line_height > 0.0f) || text.empty()) return;
    const glm::vec2 size = rect.size();
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) return;
    const float k = line_height / kBakeHeight;  // screen pixels per bake texel
    const float max_width = size.x / k;         // in bake texels
    const std::u32string s = decode_utf8(text);

    // Lines as [from, to) ranges of code points, trailing spaces left out of their width.
    struct Line {
        std::size_t from, to;
    };
    std::vector<Line> lines;
    std::size_t start = 0;
    // `<=` lets a text ending in a newline produce its last, empty line: "a\n" gives [0, 1) and
    // [2, 2).
    while (start <= s.size()) {
        std::size_t end = s.find(U'\n', start);
        if (end == std::u32string::npos) end = s.size();
        std::size_t line_from = start;
        if (wrap) {
            // Greedy: take words while they fit; a word longer than the line stays whole and is cut.
            std::size_t i = start;
            float width = 0.0f;
            std::size_t last_break = std::u32string::npos;
            while (i < end) {
                const float w = glyph(s[i]).advance + (i > line_from ? kern(s[i - 1], s[i]) : 0.0f);
                if (s[i] == U' ') last_break = i;
                // A space never starts a new line itself; it may hang past the edge and is trimmed
                // later. With letters and spaces 10 wide and room for 35, "aa bb" breaks at the
                // second b, giving "aa" and "bb".
                if (width + w > max_width && s[i] != U' ' && last_break != std::u32string::npos &&
                    last_break > line_from) {
                    lines.push_back({line_from, last_break});
                    line_from = last_break + 1;
                    last_break = std::u32string::npos;
                    // The characters between the break and i were counted on the old line, so they
                    // are measured again for the new one.
                    width = advance_of(s, line_from, i);
                    width += glyph(s[i]).advance + (i > line_from ? kern(s[i - 1], s[i]) : 0.0f);
                    ++i;
                    continue;
                }
                width += w;
                ++i;
            }
        }
        lines.push_back({line_from, end});
        start = end + 1;
    }

    const float block = static_cast<float>(lines.size()) * line_height;
    float top = rect.max.y;
    if (vertical_align == TextVerticalAlign::middle) top = rect.center().y + block * 0.5f;
    if (vertical_align == TextVerticalAlign::bottom) top = rect.min.y + block;

    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Trailing spaces are dropped before measuring, or they would push centred and
        // right-aligned text to the left.
        std::size_t to = lines[n].to;
        while (to > lines[n].from && s[to - 1] == U' ')
            --to;
        const float width = advance_of(s, lines[n].from, to) * k;
        float x = rect.min.x;
        if (align == TextAlign::center) x = rect.center().x - width * 0.5f;
        if (align == TextAlign::right) x = rect.max.x - width;
        // y grows upward, so each line goes down by subtraction: with top = 100, line_height = 24
        // and ascent_ = 38, the baselines are 81 and 57.
        const float baseline = top - ascent_ * k - static_cast<float>(n) * line_height;
        // Skips lines well above the rectangle. Those below it are still walked, and their quads
        // fall out in the clip test.
        if (baseline - line_height > rect.max.y) continue;
        for (std::size_t i = lines[n].from; i < to; ++i) {
            if (i > lines[n].from) x += kern(s[i - 1], s[i]) * k;
            const Glyph& g = glyph(s[i]);
            if (g.visible) {
                // The atlas may have grown since the glyph was baked: its corners are read now.
                const float u0 = static_cast<float>(g.ax) / static_cast<float>(width_);
                const float u1 = static_cast<float>(g.ax + g.aw) / static_cast<float>(width_);
                // Row 0 of the atlas is the top of the glyphs: v grows downward on the screen.
                const float v0 = static_cast<float>(g.ay + g.ah) / static_cast<float>(height_);
                const float v1 = static_cast<float>(g.ay) / static_cast<float>(height_);
                GlyphQuad q{
                    x + g.x0 * k, baseline + g.y0 * k, x + g.x1 * k, baseline + g.y1 * k, u0, v0, u1, v1};
                // Cut at the rectangle, moving the atlas corners with the screen ones.
                const float qw = q.x1 - q.x0, qh = q.y1 - q.y0;
                const float cx0 = std::max(q.x0, rect.min.x), cx1 = std::min(q.x1, rect.max.x);
                const float cy0 = std::max(q.y0, rect.min.y), cy1 = std::min(q.y1, rect.max.y);
                if (cx0 < cx1 && cy0 < cy1 && qw > 0.0f && qh > 0.0f) {
                    const float du = u1 - u0, dv = v1 - v0;
                    // Atlas corners move in proportion to the cut: losing 5 pixels from the left
                    // of a 20-pixel quad moves u by a quarter of du.
                    out.push_back({cx0, cy0, cx1, cy1, u0 + du * (cx0 - q.x0) / qw,
                                   v0 + dv * (cy0 - q.y0) / qh, u0 + du * (cx1 - q.x0) / qw,
                                   v0 + dv * (cy1 - q.y0) / qh});
                }
            }
            // The pen moves on even for glyphs that are invisible or cut away, so the rest of the
            // line keeps its place.
            x += g.advance * k;
        }
    }
}

}  // namespace vezu
