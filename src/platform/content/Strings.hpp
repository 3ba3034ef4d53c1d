#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vezu {

// The language every text is written in first, and falls back to.
inline constexpr std::string_view kBaseLanguage = "en";

// One language's texts by key, as strings/<code>.json holds them: {"key": "text", ...}.
using StringTable = std::map<std::string, std::string, std::less<>>;

// Reads a string table's JSON text. Throws ContentError naming `file` and the key at fault: bad
// JSON, a key that is not lower-case words joined by '.', '_' or '-', a value that is not a text.
StringTable parse_string_table(const std::string& file, std::string_view text);

// A language code as --lang or a file name gives it: letters, then optionally '-' or '_' and a
// region of letters and digits ("cs", "pt-BR"); the region's '_' becomes '-'. Nothing for
// anything else, so that no code can name a path.
std::optional<std::string> language_code(std::string_view code);

// The language of a locale name as the system gives it ("cs_CZ.UTF-8@euro" -> "cs"); empty for
// "C", "POSIX" and what is no locale name.
std::string language_of_locale(std::string_view locale);

// The system's language: the first of LC_ALL, LC_MESSAGES and LANG that is set, else what
// `preferred` says (the platform's own list), else empty. `getenv` is the environment.
std::string system_language(const std::function<const char*(const char*)>& getenv,
                            const std::function<std::string()>& preferred = {});

// The texts the player reads: the chosen language's, and for a key it lacks the base language's.
class Strings {
public:
    Strings() = default;
    Strings(StringTable base, StringTable chosen, std::string language)
        : base_(std::move(base)), chosen_(std::move(chosen)), language_(std::move(language)) {}

    // The text of `key`, or nullptr when the base language has no such key.
    const std::string* find(std::string_view key) const;
    // The text of `key`, or `fallback` when there is none (a table-less world, a test's).
    std::string text(std::string_view key, std::string_view fallback) const;
    bool empty() const { return base_.empty(); }
    // The base language's keys, sorted.
    std::vector<std::string> keys() const;
    // The base language's keys the chosen language lacks, sorted.
    std::vector<std::string> missing() const;
    const std::string& language() const { return language_; }

private:
    StringTable base_;
    StringTable chosen_;
    std::string language_{kBaseLanguage};
};

}  // namespace vezu
