#include "platform/render/FontPath.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/core/Files.hpp"

namespace vezu {

namespace {

constexpr const char* kDebianPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool readable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return !path.empty() && in.good() && std::filesystem::is_regular_file(path);
}

std::string fontconfig_match() {
    FILE* pipe = popen("fc-match -f '%{file}' DejaVuSans 2>/dev/null", "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

}  // namespace

std::string find_font_path(const std::string& content_dir, std::string& reason) {
    reason.clear();
    std::string tried;
    if (!content_dir.empty()) {
        const std::filesystem::path settings = std::filesystem::path(content_dir) / "settings.json";
        std::error_code ec;
        std::string text, error;
        if (std::filesystem::symlink_status(settings, ec).type() != std::filesystem::file_type::not_found) {
            if (!read_regular_file(settings.string(), text, error, content_dir)) {
                reason = settings.string() + ": " + error;
                return {};
            }
            const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
            if (json.is_discarded()) {
                reason = settings.string() + ": not valid JSON";
                return {};
            }
            if (json.is_object() && json.contains("font")) {
                if (!json["font"].is_string()) {
                    reason = settings.string() + ": /font: expected a text (the font file's path)";
                    return {};
                }
                std::filesystem::path font = json["font"].get<std::string>();
                if (font.is_relative()) font = std::filesystem::path(content_dir) / font;
                // The content's font is one of its files, as every file content names.
                std::string bytes;
                if (read_regular_file(font.string(), bytes, error, content_dir)) return font.string();
                reason = settings.string() + ": /font: no readable file " + font.string() + ": it " + error;
                return {};
            }
        }
    }
    const std::string matched = fontconfig_match();
    if (readable(matched) && matched.find("DejaVuSans") != std::string::npos) return matched;
    if (!matched.empty()) tried = "fontconfig offered " + matched + "; ";
    if (readable(kDebianPath)) return kDebianPath;
    reason = "no DejaVu Sans font found (" + tried + "not at " + kDebianPath +
             "; install fonts-dejavu-core or name one under \"font\" in the content's settings.json)";
    return {};
}

}  // namespace vezu
