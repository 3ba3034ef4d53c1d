/*
 * Turns the text of a content file into a JSON document, and any failure into a ContentError that
 * names the file and the place. The text first passes a bracket-depth scan, then a SAX parse whose
 * handler assembles the tree and remembers the first repeated key, which is reported only after
 * the parse has succeeded. The rest serves the checks on parsed documents: reading file bytes,
 * escaping keys for JSON pointers, and refusing unknown keys or mismatched names. Messages about
 * unknown keys suggest the nearest allowed spellings, found by edit distance and shared
 * beginnings.
 */
#include "platform/content/ContentJson.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "platform/content/Schema.hpp"
#include "platform/core/Files.hpp"

namespace vezu {

namespace {

// Both numbers count from 1, and a column is a byte, so a multi-byte UTF-8 character takes up
// several columns.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

TextPosition position_of(std::string_view text, std::size_t offset) {
    TextPosition p;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

// Refuses nesting deeper than kMaxContentDepth before the parser sees it. Brackets inside strings
// do not count; the text need not be valid JSON (the parser reports that).
void check_depth(const std::string& file, std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Exactly kMaxContentDepth open levels are still accepted; the bracket that opens one
            // more is the position reported.
            if (++depth > kMaxContentDepth) {
                TextPosition p = position_of(text, i);
                throw ContentError(
                    fmt::format("{}: line {}, column {}: lists and objects nested deeper than {} levels",
                                file, p.line, p.column, kMaxContentDepth));
            }
        } else if (c == ']' || c == '}') {
            // A stray closing bracket must not push the depth below zero, or later openings would
            // be undercounted.
            if (depth > 0) --depth;
        }
    }
}

// Builds the document and notes the first key given twice, naming it by its JSON pointer. Its own
// handler rather than a parse callback: the library's callback parser rescans the parent object or
// list at the end of every object, which made a long list of steps quadratic to read.
class ContentBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool v) { return add(Json(v)); }
    bool number_integer(number_integer_t v) { return add(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return add(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return add(Json(v)); }
    bool string(string_t& v) { return add(Json(std::move(v))); }
    bool binary(binary_t& v) { return add(Json::binary(std::move(v))); }

    // The new container is placed while its parent is still on top of the stack, and only then
    // gets a frame of its own. The frame's pointer into the parent stays good because the parent
    // receives no further element until this container closes.
    bool start_object(std::size_t) {
        Json* made = place(Json::object());
        stack_.push_back(Frame{made, true, {}, 0, {}});
        return true;
    }
    bool key(string_t& k) {
        Frame& top = stack_.back();
        // Set before the duplicate test, since pointer() reads the key from the frame: in
        // {"a":[{"b":1,"b":2}]} the second "b" is noted as "/a/0/b".
        top.key = k;
        if (!top.keys.insert(k).second && !duplicate_) {
            duplicate_ = pointer();
            duplicate_key_ = k;
        }
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        Json* made = place(Json::array());
        stack_.push_back(Frame{made, false, {}, 0, {}});
        return true;
    }
    bool end_array() { return close(); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        // Throws with the parser's concrete exception type, so that parse_content_json can tell a
        // syntax error, which has a position, from other failures. No handler returns false, so
        // the result of sax_parse carries no news.
        throw e;
    }

    // Moves the document out, so it is called once, after the parse.
    Json take() { return std::move(root_); }
    const std::optional<std::string>& duplicate() const { return duplicate_; }
    const std::string& duplicate_key() const { return duplicate_key_; }

private:
    // One open object or list. `key` has meaning only for an object and `index` only for a list,
    // where it is the position of the element being read; `keys` holds the names seen so far in
    // this object.
    struct Frame {
        Json* value;
        bool object;
        std::string key;
        std::size_t index;
        std::set<std::string> keys;
    };

    // Puts a value where the parser is: the root, the current key of an object (a key given twice
    // keeps its last value, as the library does), or the end of a list.
    Json* place(Json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& top = stack_.back();
        if (top.object) {
            Json& slot = (*top.value)[top.key];
            slot = std::move(v);
            return &slot;
        }
        top.value->push_back(std::move(v));
        return &top.value->back();
    }
    bool add(Json v) {
        place(std::move(v));
        element_done();
        return true;
    }
    bool close() {
        // The frame goes first, so that element_done() advances the list that holds the closed
        // container and not the container itself.
        stack_.pop_back();
        element_done();
        return true;
    }
    void element_done() {
        // Counts only after an element is complete, so that while a nested value is being read the
        // index still names it.
        if (!stack_.empty() && !stack_.back().object) ++stack_.back().index;
    }
    std::string pointer() const {
        std::string p;
        for (const Frame& f : stack_) {
            p += '/';
            p += f.object ? pointer_key(f.key) : std::to_string(f.index);
        }
        return p;
    }

    Json root_;
    std::vector<Frame> stack_;
    std::optional<std::string> duplicate_;
    std::string duplicate_key_;
};

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes above 127 can be.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits between two names, a swap of neighbours counting as one ("Hti" is one edit from "Hit").
std::size_t edit_distance(const std::string& a, const std::string& b) {
    const std::size_t w = b.size() + 1;
    // A flat table with rows of width w: d[i * w + j] is the distance between the first i
    // characters of `a` and the first j of `b`. The first column and first row are the cost of
    // deleting or inserting everything.
    std::vector<std::size_t> d((a.size() + 1) * w);
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i * w] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            std::size_t best =
                std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1, d[(i - 1) * w + j - 1] + cost});
            // The swap of neighbours: for "hti" and "hit" at i = 3, j = 3 the last two letters
            // cross over, so the cost is d[1 * w + 1] + 1 = 1 instead of 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[(i - 2) * w + j - 2] + 1);
            d[i * w + j] = best;
        }
    }
    return d[a.size() * w + b.size()];
}

}  // namespace

Json parse_content_json(const std::string& file, std::string_view text) {
    // Has to come before the parse, so that the tree's nesting is already bounded when it is
    // built.
    check_depth(file, text);
    ContentBuilder builder;
    try {
        Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ..."
        std::string what = e.what();
        std::size_t at = what.find("parse error at ");
        if (at != std::string::npos) {
            std::string rest = what.substr(at + 15);
            std::size_t colon = rest.find(": ");
            if (colon != std::string::npos)
                throw ContentError(file + ": " + rest.substr(0, colon) +
                                   ": malformed JSON: " + rest.substr(colon + 2));
        }
        // Used when the message lacks the expected form. The library counts bytes from 1 while
        // position_of takes an offset from 0, and the test keeps a zero from wrapping round.
        TextPosition p = position_of(text, e.byte > 0 ? e.byte - 1 : 0);
        throw ContentError(
            fmt::format("{}: line {}, column {}: malformed JSON: {}", file, p.line, p.column, what));
    } catch (const Json::exception& e) {
        // Number overflow and the like carry no position.
        std::string what = e.what();
        // Drops the library's bracketed exception id; a message without one is kept whole.
        std::size_t close = what.find("] ");
        throw ContentError(file, "",
                           "malformed JSON: " + (close == std::string::npos ? what : what.substr(close + 2)));
    }
    if (builder.duplicate()) {
        throw ContentError(file, *builder.duplicate(),
                           "the key \"" + builder.duplicate_key() + "\" is given twice in one object");
    }
    return builder.take();
}

std::string read_content_file(const std::string& path, const std::string& display) {
    std::string bytes, error;
    // The error carries the display name rather than the path that was opened.
    if (!read_regular_file(path, bytes, error)) throw ContentError(display + ": " + error);
    return bytes;
}

std::string read_file_in_content(const std::string& root, const std::string& relative,
                                 const std::string& display) {
    std::string bytes, error;
    if (!read_regular_file((std::filesystem::path(root) / relative).string(), bytes, error, root))
        throw ContentError(display + ": " + error);
    return bytes;
}

// Escapes a key as a JSON pointer segment: "a/b~c" becomes "a~1b~0c". Going through it once,
// character by character, keeps the "~" of an added "~1" from being escaped again.
std::string pointer_key(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> close_names(std::string_view name, const std::vector<std::string>& candidates) {
    const std::string want = lower(name);
    // Longer names may differ by more: half the length, held between 1 and 3, so 3 letters allow 1
    // edit, 5 allow 2, and 6 or more allow 3.
    const std::size_t limit = std::min<std::size_t>(3, std::max<std::size_t>(1, want.size() / 2));
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (const auto& c : candidates) {
        // Only the exact spelling is left out; a name that differs just in case has distance 0 and
        // is listed first.
        if (c == name) continue;
        const std::string have = lower(c);
        std::size_t d = edit_distance(want, have);
        // Lets in abbreviations that the edit limit would refuse: "vol" is 3 edits from "volume"
        // with a limit of 1. Under three letters a shared beginning says too little.
        bool prefix =
            want.size() >= 3 && have.size() >= 3 && (have.starts_with(want) || want.starts_with(have));
        if (d <= limit || prefix) scored.emplace_back(d, c);
    }
    // Stable, so equally distant names keep the order of the candidates and the message does not
    // vary.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& s : scored) {
        if (out.size() == 3) break;
        out.push_back(s.second);
    }
    return out;
}

// Begins with a space so that it can be appended directly to a message, and is empty when nothing
// is near. Three names read " (did you mean a, b or c?)".
std::string did_you_mean(std::string_view name, const std::vector<std::string>& candidates) {
    std::vector<std::string> near = close_names(name, candidates);
    if (near.empty()) return {};
    std::string out = " (did you mean ";
    for (std::size_t i = 0; i < near.size(); ++i) {
        if (i > 0) out += i + 1 == near.size() ? " or " : ", ";
        out += near[i];
    }
    return out + "?)";
}

void expect_own_name(const std::string& file, const Json& object, const std::string& name,
                     std::string_view what) {
    // The name is optional. This test also guards the lookup below, as operator[] on a const
    // object requires the key to exist.
    if (!object.contains("name")) return;
    const Json& n = object["name"];
    if (!n.is_string())
        throw ContentError(
            file, "/name",
            "expected the " + std::string(what) + "'s name, got " + schema_detail::describe_json(n));
    if (n.get<std::string>() != name)
        throw ContentError(
            file, "/name",
            "\"" + n.get<std::string>() + "\" does not match the file's name \"" + name + "\"");
}

// Throws at the first key not in `allowed`; a required key that is absent goes unnoticed here.
// `object` must be a JSON object, since the elements of a list have no key().
void expect_keys(const std::string& file, const std::string& pointer, const Json& object,
                 std::initializer_list<std::string_view> allowed, std::string_view what) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(allowed.begin(), allowed.end(), it.key()) != allowed.end()) continue;
        std::vector<std::string> names(allowed.begin(), allowed.end());
        std::string near = did_you_mean(it.key(), names);
        // The pointer leads to the offending key itself. The list of expected keys appears only
        // when no near spelling was found.
        throw ContentError(file, pointer + "/" + pointer_key(it.key()),
                           fmt::format("unknown key of {}{}", what,
                                       near.empty() ? " (expected " + join_names(names) + ")" : near));
    }
}

std::string join_names(const std::vector<std::string>& names, std::size_t at_most) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < at_most; ++i) {
        if (i > 0) out += ", ";
        out += names[i];
    }
    // Marks the cut: with at_most 2, the names a, b and c give "a, b, ...".
    if (names.size() > at_most) out += ", ...";
    return out;
}

}  // namespace vezu
