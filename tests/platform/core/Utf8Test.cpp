/*
 * Pins down a strict UTF-8 decoder, validator and encoder with tables of bytes and code points.
 * Decoding and validating run on the same inputs, and the encoder is checked by decoding its
 * output again.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Utf8.hpp"

namespace vezu {
namespace {

// Every broken sequence reads as U+FFFD, one for each maximal broken part, and what follows is read
// as it stands; nothing reads past the end.
TEST(Utf8, DecodesStrictlyAndReplacesEveryBrokenPart) {
    constexpr char32_t R = kReplacementCharacter;
    // Validity has its own column because U+FFFD in the result proves nothing: EF BF BD is a real
    // one, while 80 BF gives two replacements. E2 82 before "z" is one replacement, as both bytes
    // begin a possible character; E0 80 80 is three, as 80 cannot follow E0.
    const struct {
        const char* name;
        std::string bytes;
        std::u32string code_points;
        bool valid;
    } cases[] = {
        {"plain ASCII", "Vezu", U"Vezu", true},
        {"Czech",
         "Zam\xC4\x8D"
         "eno",
         U"Zam\u010Deno", true},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC", true},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600", true},
        {"the largest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", true},
        {"a real U+FFFD", "\xEF\xBF\xBD", std::u32string(1, R), true},
        {"a NUL inside", std::string("a\0b", 3), std::u32string(U"a\0b", 3), true},
        {"a stray continuation byte", "a\x80z", {U'a', R, U'z'}, false},
        {"two stray continuation bytes", "\x80\xBF", {R, R}, false},
        {"a lead byte at the end", "ok\xC4", {U'o', U'k', R}, false},
        {"a cut three-byte sequence at the end", "ok \xE2\x82", {U'o', U'k', U' ', R}, false},
        {"a cut sequence before ASCII", "\xE2\x82z", {R, U'z'}, false},
        {"a cut sequence before another lead", "\xE2\x82\xC4\x8D", {R, U'\u010D'}, false},
        {"an overlong slash", "\xC0\xAF", {R, R}, false},
        {"an overlong three-byte NUL", "\xE0\x80\x80", {R, R, R}, false},
        {"an overlong four-byte form", "\xF0\x80\x80\x80", {R, R, R, R}, false},
        {"a surrogate", "\xED\xA0\x80", {R, R, R}, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, false},
        {"a byte never used",
         "\xFF"
         "a\xFE",
         {R, U'a', R},
         false},
        {"a five-byte lead", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}, false},
        {"nothing", "", U"", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf8(c.bytes), c.code_points) << c.name;
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
    }
}

TEST(Utf8, EncodesWhatItDecodesAndRefusesWhatIsNoCharacter) {
    // The values sit on both sides of each change in length: 7F and 80, 7FF and 800, FFFF and
    // 10000, then the last code point.
    for (char32_t c : {U'A', char32_t(0x7F), char32_t(0x80), char32_t(0x7FF), char32_t(0x800),
                       char32_t(0xFFFF), char32_t(0x10000), char32_t(0x10FFFF)})
        EXPECT_EQ(decode_utf8(encode_utf8(c)), std::u32string(1, c)) << static_cast<unsigned>(c);
    // A surrogate and a number past 10FFFF both encode as U+FFFD, so the output stays valid UTF-8.
    EXPECT_EQ(encode_utf8(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(encode_utf8(0x110000), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vezu
