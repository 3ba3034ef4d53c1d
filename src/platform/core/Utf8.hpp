#pragma once

#include <string>
#include <string_view>

namespace vezu {

// The replacement character a broken sequence reads as.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes UTF-8 strictly: an overlong form, a surrogate, a code point above U+10FFFF, a stray
// continuation byte or a cut sequence each read as one U+FFFD (one for every maximal broken
// part, as Unicode recommends), and decoding goes on after it. Never reads past the end.
std::u32string decode_utf8(std::string_view text);

// One code point as UTF-8; a surrogate or a value above U+10FFFF is written as U+FFFD.
std::string encode_utf8(char32_t c);

// Whether `text` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view text);

}  // namespace vezu
