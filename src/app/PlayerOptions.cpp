/*
 * Reads, checks and keeps the player's options as JSON, in a file, in the browser's local storage
 * or only in memory. The constructor picks the place and loads from it; change() updates the copy
 * in memory first and then saves it. Parsing takes a text whole or not at all, so a damaged one
 * leaves the defaults standing. Saving goes through a temporary file and a rename, and problems
 * are told through the say callback rather than thrown.
 */
#include "app/PlayerOptions.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/core/Files.hpp"

namespace vezu::app {

namespace {

// Written into every saved text and also the highest version parse_options accepts, so a text with
// version 2 is refused while this is 1.
constexpr int kVersion = 1;
// An options file is a few hundred bytes; anything much larger is not ours.
constexpr std::size_t kMaxOptionsBytes = 64 * 1024;

// The order must match the TextSize enum: read_choice turns an index into the enum value and
// text_size_name goes the other way, so "large" at index 2 is TextSize::large. The same holds for
// kQualities and Quality.
const char* const kTextSizes[] = {"small", "normal", "large"};
const char* const kQualities[] = {"low", "high"};

// Why something at `path` is not a file we may read or replace: a link, a FIFO, a device, a
// folder. "" for a regular file or nothing at all.
std::string not_ours(const std::string& path) {
    // lstat looks at the link itself; stat would follow it and report the kind of its target.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "";
    if (S_ISLNK(st.st_mode)) return "a link";
    return non_regular_kind(static_cast<unsigned>(st.st_mode));
}

// A missing field counts as success and leaves out untouched, which is how defaults survive. A
// name that is not in the list fails with the whole list in the message, as in: quality: expected
// one of "low", "high".
template <class E, std::size_t N>
bool read_choice(const nlohmann::json& j, const char* field, const char* const (&names)[N], E& out,
                 std::string& why) {
    if (!j.contains(field)) return true;
    const nlohmann::json& v = j[field];
    if (v.is_string())
        for (std::size_t k = 0; k < N; ++k)
            if (v.get<std::string>() == names[k]) {
                out = static_cast<E>(k);
                return true;
            }
    why = fmt::format("{}: expected one of", field);
    for (std::size_t k = 0; k < N; ++k)
        why += fmt::format("{} \"{}\"", k == 0 ? "" : ",", names[k]);
    return false;
}

bool read_percent(const nlohmann::json& j, const char* field, int& out, std::string& why) {
    if (!j.contains(field)) return true;
    const nlohmann::json& v = j[field];
    // The type is tested first because get throws on a string. A value written as 80.0 is a
    // floating number in JSON and is refused too. The range is tested as long long, before
    // narrowing, so a number too large for int cannot wrap into 0..100.
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 100) {
        why = fmt::format("{}: expected a whole number from 0 to 100", field);
        return false;
    }
    out = v.get<int>();
    return true;
}

// Only a JSON true or false passes; 0, 1 and "true" are refused.
bool read_flag(const nlohmann::json& j, const char* field, bool& out, std::string& why) {
    if (!j.contains(field)) return true;
    if (!j[field].is_boolean()) {
        why = fmt::format("{}: expected true or false", field);
        return false;
    }
    out = j[field].get<bool>();
    return true;
}

#ifdef __EMSCRIPTEN__
constexpr const char* kWebKey = "vezu.options";

std::string web_read() {
    // A wasm32 pointer fits the int EM_ASM_INT returns.
    char* text = reinterpret_cast<char*>(static_cast<std::intptr_t>(EM_ASM_INT(
        {
            let v = null;
            try {
                // A browser that blocks storage throws here. v then stays null, and the caller
                // sees the same empty text as when nothing has been kept yet.
                v = window.localStorage.getItem(UTF8ToString($0));
            } catch (e) {
            }
            if (v == null) return 0;
            const n = lengthBytesUTF8(v) + 1;
            const p = _malloc(n);
            stringToUTF8(v, p, n);
            return p;
        },
        kWebKey)));
    if (text == nullptr) return "";
    // The script allocated this buffer with _malloc, so it belongs to this function: it is copied
    // first and then freed.
    std::string out(text);
    std::free(text);
    return out;
}

bool web_write(const std::string& text) {
    return EM_ASM_INT(
               {
                   try {
                       // setItem throws when storage is full or blocked; the catch turns that into
                       // 0, which web_write returns as false.
                       window.localStorage.setItem(UTF8ToString($0), UTF8ToString($1));
                       return 1;
                   } catch (e) {
                       return 0;
                   }
               },
               kWebKey, text.c_str()) != 0;
}
#endif

}  // namespace

float PlayerOptions::text_scale() const {
    switch (text_size) {
        case TextSize::small:
            return 0.85f;
        case TextSize::large:
            return 1.25f;
        case TextSize::normal:
            break;
    }
    return 1.0f;
}

const char* text_size_name(PlayerOptions::TextSize size) {
    // The remainder keeps the index inside the table for a value past the last enumerator: 3 would
    // give index 0, "small".
    return kTextSizes[static_cast<int>(size) % 3];
}

const char* quality_name(PlayerOptions::Quality quality) {
    return kQualities[static_cast<int>(quality) % 2];
}

std::string options_json(const PlayerOptions& o) {
    // The ordered kind of JSON keeps the fields in the order they are added, so the version stands
    // first in the file.
    nlohmann::ordered_json j;
    j["version"] = kVersion;
    j["music_volume"] = o.music_volume;
    j["effects_volume"] = o.effects_volume;
    j["mute"] = o.mute;
    j["vibration"] = o.vibration;
    j["fullscreen"] = o.fullscreen;
    j["text_size"] = text_size_name(o.text_size);
    j["quality"] = quality_name(o.quality);
    return j.dump(2) + "\n";
}

bool parse_options(const std::string& text, const std::string& file, PlayerOptions& options,
                   std::string& error) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // test catches together with valid JSON that is not an object.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = file + ": not a JSON object";
        return false;
    }
    std::string why;
    if (!j.contains("version") || !j["version"].is_number_integer() || j["version"].get<long long>() < 1) {
        why = "version: expected a whole number from 1";
    } else if (j["version"].get<long long>() > kVersion) {
        why = fmt::format("version: {} is newer than this game reads ({})", j["version"].get<long long>(),
                          kVersion);
    }
    // Fields are read into a fresh set that starts at the defaults. The caller's options are
    // assigned only after every field has passed, so a failure halfway changes nothing.
    PlayerOptions read;
    // The chain stops at the first failure, so why holds one message. An error from the version
    // check is already in why and keeps any field from being read.
    const bool ok = why.empty() && read_percent(j, "music_volume", read.music_volume, why) &&
                    read_percent(j, "effects_volume", read.effects_volume, why) &&
                    read_flag(j, "mute", read.mute, why) && read_flag(j, "vibration", read.vibration, why) &&
                    read_flag(j, "fullscreen", read.fullscreen, why) &&
                    read_choice(j, "text_size", kTextSizes, read.text_size, why) &&
                    read_choice(j, "quality", kQualities, read.quality, why);
    if (!ok) {
        error = file + ": " + why;
        return false;
    }
    options = read;
    return true;
}

std::string OptionsFile::default_path() {
#ifdef __EMSCRIPTEN__
    return "";
#else
    // The XDG rules ignore a relative config home.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/vezu/options.json";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/vezu/options.json";
    // With no absolute path in either variable there is no place for a file, so the options are
    // held in memory only.
    return kMemory;
#endif
}

OptionsFile::OptionsFile(std::string path, Say say) : path_(std::move(path)), say_(std::move(say)) {
#ifdef __EMSCRIPTEN__
    // In a browser only an empty path means the page's storage; a path that was given is still
    // used as a file.
    web_ = path_.empty();
#endif
    if (path_.empty() && !web_) path_ = default_path();
    if (path_ == kMemory) return;
#ifdef __EMSCRIPTEN__
    if (web_) {
        const std::string text = web_read();
        std::string error;
        if (!text.empty() && !parse_options(text, "the page's stored options", options_, error))
            say_(error + "; using the defaults");
        return;
    }
#endif
    load_file();
}

bool OptionsFile::load_file() {
    // The kind is looked at before anything is opened, since opening a FIFO to read could block
    // until something writes to it.
    if (const std::string kind = not_ours(path_); !kind.empty()) {
        say_(fmt::format("{}: is {}, not an options file; using the defaults", path_, kind));
        return false;
    }
    std::string bytes, error;
    if (!read_regular_file(path_, bytes, error, "", kMaxOptionsBytes)) {
        // None yet is the first run.
        if (std::error_code ec; !std::filesystem::exists(std::filesystem::symlink_status(path_, ec)))
            return true;
        say_(fmt::format("{}: {}; using the defaults", path_, error));
        return false;
    }
    if (!parse_options(bytes, path_, options_, error)) {
        say_(error + "; using the defaults");
        return false;
    }
    return true;
}

bool OptionsFile::change(const PlayerOptions& options) {
    // The comparison is with the copy in memory, so an unchanged set causes no write.
    if (options == options_) return true;
    // Held before saving, so the new options apply even when the save below fails.
    options_ = options;
    if (path_ == kMemory) return true;
    const std::string text = options_json(options_);
#ifdef __EMSCRIPTEN__
    if (web_) {
        if (web_write(text)) return true;
        say_("the options could not be kept in the page's storage; they hold for this visit");
        return false;
    }
#endif
    return save_file(text);
}

bool OptionsFile::save_file(const std::string& text) {
    namespace fs = std::filesystem;
    const fs::path target(path_);
    auto refuse = [&](const std::string& why) {
        say_(fmt::format("{}: the options could not be kept: {}; they hold for this run", path_, why));
        return false;
    };
    // rename would replace a link by a plain file, so a link is refused before any work is done.
    if (const std::string kind = not_ours(path_); !kind.empty()) return refuse("it is " + kind);
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (ec) return refuse(ec.message());
    // A name of our own beside it, made new (never a file or link that is already there).
    const std::string temp =
        (target.parent_path() / fmt::format(".{}.{}.tmp", target.filename().string(), ::getpid())).string();
    // For options.json and process 4242 the temporary name is .options.json.4242.tmp. It lies in
    // the target's own folder because rename cannot move a file across file systems.
    std::string error;
    OutputFile out;
    // Whatever was at that name stays: only a file this call made is ever removed.
    if (!out.open(temp, OutputFile::Mode::create_new, error)) return refuse(error);
    out.write(text);
    // The rename waits for a close without error, so an incomplete file never takes the target's
    // name.
    if (!out.close(error)) {
        std::remove(temp.c_str());
        return refuse(error);
    }
    // Checked again: something may have appeared at the path meanwhile.
    if (const std::string kind = not_ours(path_); !kind.empty()) {
        std::remove(temp.c_str());
        return refuse("it is " + kind);
    }
    if (std::rename(temp.c_str(), path_.c_str()) != 0) {
        // The reason is copied before remove, which may change errno.
        const std::string why = std::strerror(errno);
        std::remove(temp.c_str());
        return refuse(why);
    }
    return true;
}

}  // namespace vezu::app
