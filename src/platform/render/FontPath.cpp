#include "platform/render/FontPath.hpp"

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/core/Files.hpp"

namespace vezu {

namespace fs = std::filesystem;

namespace {

// A regular file only, and with `root` one inside that folder once links are resolved: a folder,
// a device or a FIFO (whose open would wait for a writer) is no font. Why not goes in `error`.
bool readable(const fs::path& path, const std::string& root, std::string& error) {
    std::string bytes;
    if (path.empty()) return false;
    return read_regular_file(path.string(), bytes, error, root);
}

// The setting's font, or nothing; why it cannot be used goes in `note`.
std::optional<fs::path> setting(const fs::path& dir, std::string& note) {
    const fs::path file = dir / "settings.json";
    std::error_code ec;
    if (dir.empty() || fs::symlink_status(file, ec).type() == fs::file_type::not_found) return std::nullopt;
    std::string text, error;
    if (!read_regular_file(file.string(), text, error, dir.string())) {
        note = file.string() + ": " + error;
        return std::nullopt;
    }
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        note = file.string() + ": not a JSON object";
        return std::nullopt;
    }
    if (!json.contains("font")) return std::nullopt;
    if (!json["font"].is_string()) {
        note = file.string() + ": /font: expected a text (the font file's path)";
        return std::nullopt;
    }
    fs::path font = json["font"].get<std::string>();
    if (font.is_relative()) font = dir / font;
    // The content's font is one of its files, as every file content names.
    if (readable(font, dir.string(), error)) return font;
    note = file.string() + ": /font: no readable file " + font.string() + ": it " + error;
    return std::nullopt;
}

}  // namespace

std::string find_font_path(const std::string& content_dir, std::string& note, const std::string& game_dir) {
    note.clear();
    const fs::path dir = content_dir;
    if (auto font = setting(dir, note)) return font->string();
    std::string error;
    fs::path shipped = dir / kShippedFont;
    bool found = readable(shipped, content_dir, error);
    if (!found && !game_dir.empty()) {
        shipped = fs::path(game_dir) / kShippedFont;
        found = readable(shipped, "", error);
    }
    if (found) {
        if (!note.empty()) note += "; the shipped " + shipped.string() + " is used";
        return shipped.string();
    }
    note += (note.empty() ? "" : "; ") +
            ("no font: " + (dir / kShippedFont).string() + " is missing; texts are not drawn");
    return {};
}

}  // namespace vezu
