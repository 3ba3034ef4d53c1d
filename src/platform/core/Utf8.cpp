#include "platform/core/Utf8.hpp"

namespace vezu {

namespace {

// The byte ranges allowed after a lead byte: the second byte's range is narrower for the leads
// where overlong forms, surrogates or values above U+10FFFF would start.
struct Lead {
    int extra = -1;  // continuation bytes that follow; -1 for a byte that cannot start a sequence
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    char32_t bits = 0;
};

Lead lead_of(unsigned char b) {
    if (b < 0x80) return {0, 0, 0, b};
    if (b < 0xC2) return {};  // a continuation byte, or an overlong two-byte lead
    if (b < 0xE0) return {1, 0x80, 0xBF, static_cast<char32_t>(b & 0x1F)};
    if (b == 0xE0) return {2, 0xA0, 0xBF, 0};
    if (b == 0xED) return {2, 0x80, 0x9F, static_cast<char32_t>(b & 0x0F)};
    if (b < 0xF0) return {2, 0x80, 0xBF, static_cast<char32_t>(b & 0x0F)};
    if (b == 0xF0) return {3, 0x90, 0xBF, 0};
    if (b < 0xF4) return {3, 0x80, 0xBF, static_cast<char32_t>(b & 0x07)};
    if (b == 0xF4) return {3, 0x80, 0x8F, 4};
    return {};
}

// Decodes the sequence at `i`: the code point, or U+FFFD with `ok` false; `i` moves past what was
// used.
char32_t next(std::string_view s, std::size_t& i, bool& ok) {
    const auto b = static_cast<unsigned char>(s[i]);
    const Lead lead = lead_of(b);
    ++i;
    ok = false;
    if (lead.extra < 0) return kReplacementCharacter;
    char32_t c = lead.bits;
    for (int k = 0; k < lead.extra; ++k) {
        if (i >= s.size()) return kReplacementCharacter;
        const auto n = static_cast<unsigned char>(s[i]);
        const unsigned char low = k == 0 ? lead.second_low : 0x80;
        const unsigned char high = k == 0 ? lead.second_high : 0xBF;
        // The byte that breaks the sequence is not used: it may start the next one.
        if (n < low || n > high) return kReplacementCharacter;
        c = (c << 6) | (n & 0x3F);
        ++i;
    }
    ok = true;
    return c;
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    bool ok = false;
    for (std::size_t i = 0; i < text.size();)
        out.push_back(next(text, i, ok));
    return out;
}

std::string encode_utf8(char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

bool is_valid_utf8(std::string_view text) {
    bool ok = true;
    for (std::size_t i = 0; ok && i < text.size();)
        next(text, i, ok);
    return ok;
}

}  // namespace vezu
