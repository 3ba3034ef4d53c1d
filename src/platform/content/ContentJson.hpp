#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vezu {

using Json = nlohmann::json;

// Deepest nesting of lists and objects a content file may have; deeper text is refused before it
// is parsed, so that nothing recursive (the builders, the dump) runs out of stack on it.
inline constexpr int kMaxContentDepth = 128;

// Parses one content file's text. Throws ContentError "file: line L, column C: malformed JSON: ..."
// for bad text, and "file: /pointer: duplicate key ..." for an object that names a key twice (the
// parser would silently keep the last one).
Json parse_content_json(const std::string& file, std::string_view text);

// Reads a whole file named by the player (a script): a regular file, without blocking, size-capped;
// throws ContentError naming `display` when it cannot.
std::string read_content_file(const std::string& path, const std::string& display);
// Reads root/relative, a file of the content folder: as above, and it must lie inside `root` once
// links are resolved ("display: leads outside the content folder (to ...)").
std::string read_file_in_content(const std::string& root, const std::string& relative,
                                 const std::string& display);

// One JSON pointer step for an object key ("a/b" -> "a~1b").
std::string pointer_key(std::string_view key);

// Names among `candidates` close to `name` (a typo, another case), nearest first, at most three.
std::vector<std::string> close_names(std::string_view name, const std::vector<std::string>& candidates);
// " (did you mean A or B?)", or "" when nothing is close.
std::string did_you_mean(std::string_view name, const std::vector<std::string>& candidates);

// Throws ContentError for the first key of `object` that is not in `allowed`:
// "file: /pointer/key: unknown key of <what> (expected a, b, c)".
void expect_keys(const std::string& file, const std::string& pointer, const Json& object,
                 std::initializer_list<std::string_view> allowed, std::string_view what);

// A file that names what it holds ({"name": ...}) must name it as the file does; throws
// ContentError at /name otherwise. `what` reads "controller", "timeline"...
void expect_own_name(const std::string& file, const Json& object, const std::string& name,
                     std::string_view what);

// "a, b, c" of a few names, for error texts.
std::string join_names(const std::vector<std::string>& names, std::size_t at_most = 12);

}  // namespace vezu
