#include "platform/tools/Screenshots.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "platform/core/Files.hpp"
#include "platform/window/Png.hpp"

namespace vezu {

namespace fs = std::filesystem;

std::string saved_files_dir(const std::string& store_path, std::string& why) {
    std::string dir = store_path == ":memory:" ? "" : fs::path(store_path).parent_path().string();
    if (dir.empty()) {
        // A run that saves nothing (:memory:) puts them in the current folder.
        dir = current_folder(why);
        if (dir.empty()) {
            why = "the current folder is gone (" + why + ")";
            return {};
        }
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        why = "the folder " + dir + " cannot be made (" + ec.message() + ")";
        return {};
    }
    return dir;
}

std::string free_name(const std::string& dir, const std::function<std::string(int)>& name, int first) {
    std::error_code ec;
    for (int n = first; n < first + 1000; ++n) {
        const fs::path p = fs::path(dir) / name(n);
        if (fs::symlink_status(p, ec).type() == fs::file_type::not_found) return p.string();
    }
    return {};
}

void Screenshots::write_next(int width, int height, const std::vector<std::uint8_t>& rgb) const {
    std::string why;
    const std::string dir = saved_files_dir(store_path_, why);
    const std::string path = dir.empty()
                                 ? ""
                                 : free_name(
                                       dir, [](int n) { return fmt::format("vezu-{:04d}.png", n); }, 1);
    if (!dir.empty() && path.empty()) why = "every name vezu-NNNN.png in " + dir + " is taken";
    // A new file only: whatever has the name meanwhile is not overwritten.
    if (path.empty() || !write_png(path, width, height, rgb, why, 0, OutputFile::Mode::create_new)) {
        say_("F12: no screenshot: " + (path.empty() ? why : path + " " + why));
        return;
    }
    say_("screenshot " + path);
}

bool Screenshots::write_exit(const std::string& path, int width, int height,
                             const std::vector<std::uint8_t>& rgb) const {
    if (std::string error; !write_png(path, width, height, rgb, error, scaled_width_)) {
        say_("--screenshot " + path + ": cannot be written: " + error);
        return false;
    }
    return true;
}

}  // namespace vezu
