/*
 * Turns string tables, language codes and locale names into checked values and looks texts up with
 * a fallback. parse_string_table returns a complete table or throws at the first bad entry.
 * system_language takes a locale name from the environment or the callback and hands it to
 * language_of_locale, which leaves the check of the letters to language_code. In Strings the base
 * table decides which keys exist and the chosen one only replaces texts, so find, keys and missing
 * all start from the base.
 */
#include "platform/content/Strings.hpp"

#include "platform/content/ContentJson.hpp"
#include "platform/content/Schema.hpp"

namespace vezu {

namespace {

// Starting `last` as a joint lets the test for doubled joints catch a leading one too:
// "title.level1" passes, ".title" and "title..x" fail. The limit of 128 counts bytes.
bool is_key(std::string_view key) {
    if (key.empty() || key.size() > 128) return false;
    char last = '.';
    for (char c : key) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        const bool joint = c == '.' || c == '_' || c == '-';
        if (!word && !joint) return false;
        // A joint between words only: no ".." and no key that starts or ends with one.
        if (joint && (last == '.' || last == '_' || last == '-')) return false;
        last = c;
    }
    // A trailing joint, as in "title.", has no next character to expose it in the loop.
    return last != '.' && last != '_' && last != '-';
}

// Plain ranges keep the answer independent of the C locale, and a negative char is simply no
// letter.
bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ascii_letter_or_digit(char c) {
    return ascii_letter(c) || (c >= '0' && c <= '9');
}

// True for an empty string, so callers that need content test for that themselves.
template <class Test>
bool all_of(std::string_view s, Test test) {
    for (char c : s)
        if (!test(c)) return false;
    return true;
}

}  // namespace

StringTable parse_string_table(const std::string& file, std::string_view text) {
    const Json j = parse_content_json(file, text);
    if (!j.is_object())
        throw ContentError(
            file, "",
            "expected an object of texts {\"key\": \"text\", ...}, got " + schema_detail::describe_json(j));
    StringTable table;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string at = "/" + pointer_key(it.key());
        if (!is_key(it.key()))
            throw ContentError(file, at,
                               "\"" + it.key() +
                                   "\" is no text key (lower-case letters and digits, words joined by "
                                   "'.', '_' or '-', such as \"title.level1\")");
        if (!it->is_string())
            throw ContentError(file, at, "expected a text, got " + schema_detail::describe_json(*it));
        table.emplace(it.key(), it->get<std::string>());
    }
    return table;
}

// Splits at the first joint only: "zh-Hant-TW" leaves the region "Hant-TW", whose '-' is refused,
// so the result is nothing.
std::optional<std::string> language_code(std::string_view code) {
    const std::size_t cut = code.find_first_of("-_");
    const std::string_view lang = code.substr(0, cut);
    const std::string_view region = cut == std::string_view::npos ? std::string_view{} : code.substr(cut + 1);
    if (lang.size() < 2 || lang.size() > 8 || !all_of(lang, ascii_letter)) return std::nullopt;
    // "cs" and "cs-" both leave an empty region; `cut` tells them apart, and only the first is
    // accepted.
    if (cut != std::string_view::npos &&
        (region.empty() || region.size() > 8 || !all_of(region, ascii_letter_or_digit)))
        return std::nullopt;
    // Only the language is lower-cased; the region keeps its case, so "PT_br" becomes "pt-br".
    std::string out;
    for (char c : lang)
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    if (!region.empty()) {
        out.push_back('-');
        out.append(region);
    }
    return out;
}

std::string language_of_locale(std::string_view locale) {
    // The encoding and modifier go first, so that "C.UTF-8" is recognised as "C".
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    const std::optional<std::string> code = language_code(name.substr(0, name.find_first_of("-_")));
    return code ? *code : std::string{};
}

std::string system_language(const std::function<const char*(const char*)>& getenv,
                            const std::function<std::string()>& preferred) {
    // The first variable that is set decides, as for the C library's messages: LC_ALL=C means
    // the base language even when LANG names another.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        // A variable set to an empty string counts as not set, and the search goes on.
        if (value != nullptr && *value != '\0') return language_of_locale(value);
    }
    return preferred ? language_of_locale(preferred()) : std::string{};
}

// A key found only in the chosen table gives nullptr. The pointer refers into this object's tables
// and must not outlive them.
const std::string* Strings::find(std::string_view key) const {
    auto base = base_.find(key);
    if (base == base_.end()) return nullptr;
    auto chosen = chosen_.find(key);
    return chosen != chosen_.end() ? &chosen->second : &base->second;
}

std::string Strings::text(std::string_view key, std::string_view fallback) const {
    const std::string* found = find(key);
    return found != nullptr ? *found : std::string(fallback);
}

std::vector<std::string> Strings::keys() const {
    std::vector<std::string> out;
    for (const auto& entry : base_)
        out.push_back(entry.first);
    return out;
}

std::vector<std::string> Strings::missing() const {
    std::vector<std::string> out;
    if (language_ == kBaseLanguage) return out;
    for (const auto& entry : base_)
        if (!chosen_.contains(entry.first)) out.push_back(entry.first);
    return out;
}

}  // namespace vezu
