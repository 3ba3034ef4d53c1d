#include "platform/render/FontPath.hpp"

#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

namespace vezu {

namespace fs = std::filesystem;

namespace {

// A regular file only: a folder, a device or a FIFO (whose open would wait for a writer) is no font.
bool readable(const fs::path& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return false;
    return std::ifstream(path, std::ios::binary).good();
}

// The setting's font, or nothing; why it cannot be used goes in `note`.
std::optional<fs::path> setting(const fs::path& dir, std::string& note) {
    const fs::path file = dir / "settings.json";
    if (!readable(file)) return std::nullopt;
    std::ifstream in(file);
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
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
    if (readable(font)) return font;
    note = file.string() + ": /font: no readable file " + font.string();
    return std::nullopt;
}

}  // namespace

std::string find_font_path(const std::string& content_dir, std::string& note, const std::string& game_dir) {
    note.clear();
    const fs::path dir = content_dir;
    if (auto font = setting(dir, note)) return font->string();
    fs::path shipped = dir / kShippedFont;
    if (!readable(shipped) && !game_dir.empty()) shipped = fs::path(game_dir) / kShippedFont;
    if (readable(shipped)) {
        if (!note.empty()) note += "; the shipped " + shipped.string() + " is used";
        return shipped.string();
    }
    note += (note.empty() ? "" : "; ") +
            ("no font: " + (dir / kShippedFont).string() + " is missing; texts are not drawn");
    return {};
}

}  // namespace vezu
