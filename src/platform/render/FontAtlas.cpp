#include "platform/render/FontAtlas.hpp"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/core/Files.hpp"

namespace vezu {

namespace {

constexpr int kAtlasWidth = 1024;
constexpr int kAtlasHeight = 1024;
// Texels of distance field around each glyph: the outline can be found this far away.
constexpr int kPadding = 6;
constexpr unsigned char kOnEdge = 128;

// Beyond Latin-1, what the game's texts and a designer's typing are likely to need.
constexpr char32_t kExtra[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026,
                               0x2190, 0x2191, 0x2192, 0x2193, 0x2605, 0x25B6, 0x20AC};

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    auto continuation = [&s](std::size_t i) {
        return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int extra = b < 0x80             ? 0
                          : (b & 0xE0) == 0xC0 ? 1
                          : (b & 0xF0) == 0xE0 ? 2
                          : (b & 0xF8) == 0xF0 ? 3
                                               : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0;
        for (int k = 1; ok && k <= extra; ++k) {
            ok = continuation(i + k);
            if (ok) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (ok) {
            out.push_back(c);
            i += static_cast<std::size_t>(extra) + 1;
            continue;
        }
        // A broken or cut sequence shows as one '?', its stray continuation bytes with it.
        out.push_back(U'?');
        ++i;
        while (continuation(i))
            ++i;
    }
    return out;
}

}  // namespace

bool FontAtlas::load(const std::string& path, std::string& error) {
    std::string bytes;
    if (!read_regular_file(path, bytes, error)) {
        error = "the font file " + path + " " + error;
        return false;
    }
    const std::vector<unsigned char> data(bytes.begin(), bytes.end());
    stbtt_fontinfo font;
    if (data.empty() ||
        stbtt_InitFont(&font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)) == 0) {
        error = "not a TrueType font: " + path;
        return false;
    }
    const float scale = stbtt_ScaleForPixelHeight(&font, kBakeHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    ascent_ = static_cast<float>(ascent) * scale;

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kAtlasWidth) * kAtlasHeight, 0);
    int pen_x = 1, pen_y = 1, shelf = 0;
    auto bake = [&](char32_t c) {
        Glyph g;
        int adv = 0, lsb = 0;
        const int cp = static_cast<int>(c);
        if (stbtt_FindGlyphIndex(&font, cp) == 0 && c != U' ') return std::optional<Glyph>{};
        stbtt_GetCodepointHMetrics(&font, cp, &adv, &lsb);
        g.advance = static_cast<float>(adv) * scale;
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* sdf =
            stbtt_GetCodepointSDF(&font, scale, cp, kPadding, kOnEdge, static_cast<float>(kOnEdge) / kPadding,
                                  &w, &h, &xoff, &yoff);
        if (sdf != nullptr && w > 0 && h > 0) {
            if (pen_x + w + 1 > kAtlasWidth) {
                pen_x = 1;
                pen_y += shelf + 1;
                shelf = 0;
            }
            if (pen_y + h + 1 <= kAtlasHeight) {
                for (int y = 0; y < h; ++y)
                    std::copy_n(sdf + y * w, w, pixels.begin() + (pen_y + y) * kAtlasWidth + pen_x);
                g.x0 = static_cast<float>(xoff);
                g.x1 = static_cast<float>(xoff + w);
                g.y1 = static_cast<float>(-yoff);
                g.y0 = static_cast<float>(-(yoff + h));
                // Row 0 of the atlas is the top of the glyphs: v grows downward on the screen.
                g.u0 = static_cast<float>(pen_x) / kAtlasWidth;
                g.u1 = static_cast<float>(pen_x + w) / kAtlasWidth;
                g.v0 = static_cast<float>(pen_y + h) / kAtlasHeight;
                g.v1 = static_cast<float>(pen_y) / kAtlasHeight;
                g.visible = true;
                pen_x += w + 1;
                shelf = std::max(shelf, h);
            }
        }
        if (sdf != nullptr) stbtt_FreeSDF(sdf, nullptr);
        return std::optional<Glyph>{g};
    };

    latin_.assign(256, Glyph{});
    others_.clear();
    for (char32_t c = 32; c < 256; ++c) {
        if (c >= 127 && c < 160) continue;
        if (auto g = bake(c)) latin_[c] = *g;
    }
    for (char32_t c : kExtra)
        if (auto g = bake(c)) others_[c] = *g;
    missing_ = latin_[U'?'];
    width_ = kAtlasWidth;
    height_ = kAtlasHeight;
    pixels_ = std::move(pixels);
    return true;
}

const FontAtlas::Glyph& FontAtlas::glyph(char32_t c) const {
    if (c < latin_.size()) {
        const Glyph& g = latin_[c];
        return g.advance > 0.0f || g.visible ? g : missing_;
    }
    auto it = others_.find(c);
    return it != others_.end() ? it->second : missing_;
}

float FontAtlas::advance_of(const std::u32string& s, std::size_t from, std::size_t to) const {
    float w = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        w += glyph(s[i]).advance;
    return w;
}

float FontAtlas::line_width(std::string_view text, float line_height) const {
    if (!loaded()) return 0.0f;
    const std::u32string s = decode_utf8(text);
    return advance_of(s, 0, s.size()) * line_height / kBakeHeight;
}

void FontAtlas::layout(std::string_view text, const ScreenRect& rect, float line_height, TextAlign align,
                       TextVerticalAlign vertical_align, bool wrap, std::vector<GlyphQuad>& out) const {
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
                const float w = glyph(s[i]).advance;
                if (s[i] == U' ') last_break = i;
                if (width + w > max_width && s[i] != U' ' && last_break != std::u32string::npos &&
                    last_break > line_from) {
                    lines.push_back({line_from, last_break});
                    line_from = last_break + 1;
                    last_break = std::u32string::npos;
                    width = advance_of(s, line_from, i);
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
        std::size_t to = lines[n].to;
        while (to > lines[n].from && s[to - 1] == U' ')
            --to;
        const float width = advance_of(s, lines[n].from, to) * k;
        float x = rect.min.x;
        if (align == TextAlign::center) x = rect.center().x - width * 0.5f;
        if (align == TextAlign::right) x = rect.max.x - width;
        const float baseline = top - ascent_ * k - static_cast<float>(n) * line_height;
        if (baseline - line_height > rect.max.y) continue;
        for (std::size_t i = lines[n].from; i < to; ++i) {
            const Glyph& g = glyph(s[i]);
            if (g.visible) {
                GlyphQuad q{
                    x + g.x0 * k, baseline + g.y0 * k, x + g.x1 * k, baseline + g.y1 * k, g.u0, g.v0, g.u1,
                    g.v1};
                // Cut at the rectangle, moving the atlas corners with the screen ones.
                const float qw = q.x1 - q.x0, qh = q.y1 - q.y0;
                const float cx0 = std::max(q.x0, rect.min.x), cx1 = std::min(q.x1, rect.max.x);
                const float cy0 = std::max(q.y0, rect.min.y), cy1 = std::min(q.y1, rect.max.y);
                if (cx0 < cx1 && cy0 < cy1 && qw > 0.0f && qh > 0.0f) {
                    const float du = g.u1 - g.u0, dv = g.v1 - g.v0;
                    out.push_back({cx0, cy0, cx1, cy1, g.u0 + du * (cx0 - q.x0) / qw,
                                   g.v0 + dv * (cy0 - q.y0) / qh, g.u0 + du * (cx1 - q.x0) / qw,
                                   g.v0 + dv * (cy1 - q.y0) / qh});
                }
            }
            x += g.advance * k;
        }
    }
}

}  // namespace vezu
