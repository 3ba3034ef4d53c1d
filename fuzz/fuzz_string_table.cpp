// Feeds arbitrary bytes to the string-table reader as the text of strings/<code>.json, and every
// text it accepts, and the raw bytes themselves, to the UTF-8 decoder and the font's layout with
// the shipped font. Bad content must end in a ContentError; anything else (a crash, a sanitizer
// report, another exception, a decoded value that is no character, a glyph laid outside its
// rectangle) is a bug.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target fuzz_string_table
//   build-fuzz/fuzz_string_table -dict=fuzz/string_table.dict /tmp/new-units fuzz/corpus/string_table

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/Schema.hpp"
#include "platform/content/Strings.hpp"
#include "platform/core/Utf8.hpp"
#include "platform/render/FontAtlas.hpp"

namespace fuzzing {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "fuzz_string_table: %s\n", what.c_str());
    std::abort();
}

// The shipped font, with room to grow only a little, so that a full atlas is met too.
const vezu::FontAtlas& font() {
    static vezu::FontAtlas atlas(2 * vezu::FontAtlas::kStartHeight);
    static bool loaded = [] {
        std::string error;
        if (!atlas.load(VEZU_SOURCE_DIR "/content/fonts/DejaVuSans.ttf", error)) broken(error);
        return true;
    }();
    (void)loaded;
    return atlas;
}

void check_text(std::string_view text) {
    for (char32_t c : vezu::decode_utf8(text))
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) broken("a decoded value that is no character");
    if (vezu::is_valid_utf8(text) &&
        vezu::decode_utf8(text).find(vezu::kReplacementCharacter) != std::u32string::npos &&
        text.find("\xEF\xBF\xBD") == std::string_view::npos)
        broken("well-formed text that decodes to a replacement character");
    const vezu::ScreenRect rect{{10, 10}, {400, 200}};
    for (bool wrap : {true, false}) {
        std::vector<vezu::GlyphQuad> quads;
        font().layout(text, rect, 24, vezu::TextAlign::center, vezu::TextVerticalAlign::middle, wrap, quads);
        for (const vezu::GlyphQuad& q : quads)
            if (!(q.x0 >= rect.min.x && q.x1 <= rect.max.x && q.y0 >= rect.min.y && q.y1 <= rect.max.y) ||
                !(q.u0 >= 0 && q.u0 <= 1 && q.u1 >= 0 && q.u1 <= 1 && q.v0 >= 0 && q.v0 <= 1 && q.v1 >= 0 &&
                  q.v1 <= 1))
                broken("a glyph laid out outside its rectangle or its atlas");
    }
    if (!std::isfinite(font().line_width(text, 24))) broken("a width that is no number");
}

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The bytes as a text of their own: the decoder and the layout meet every broken sequence.
    fuzzing::check_text(bytes.substr(0, 512));
    vezu::StringTable table;
    try {
        table = vezu::parse_string_table("content/strings/cs.json", bytes);
    } catch (const vezu::ContentError&) {
        // Refused with a message: what bad content should get.
        return 0;
    }
    const vezu::Strings strings(table, table, "cs");
    for (const auto& [key, text] : table) {
        const std::string* found = strings.find(key);
        if (found == nullptr || *found != text)
            fuzzing::broken("an accepted key that does not find its text");
        if (!vezu::is_valid_utf8(text)) fuzzing::broken("an accepted text that is not UTF-8");
        fuzzing::check_text(text);
    }
    return 0;
}
