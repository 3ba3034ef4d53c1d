/*
 * Picks the folder and name for the window's pictures and reports through `say_`. `write_next`
 * asks `next_path` for a numbered name, and that resolves the folder anew each time through
 * `saved_files_dir`. `write_exit` takes its path as given, and only it applies `scaled_width_`.
 */
#include "platform/tools/Screenshots.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "platform/window/Png.hpp"

namespace vezu {

namespace fs = std::filesystem;

std::string saved_files_dir(const std::string& store_path) {
    // A run that saves nothing (:memory:) puts them in the current folder.
    fs::path dir = store_path == ":memory:" ? fs::current_path() : fs::path(store_path).parent_path();
    // A bare file name such as "save.db" has an empty parent path.
    if (dir.empty()) dir = fs::current_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir.string();
}

std::string Screenshots::next_path() const {
    const fs::path dir = saved_files_dir(store_path_);
    std::error_code ec;
    // The lowest free number wins: with 0001 and 0003 present, the next is 0002. The bound at 9999
    // ends the search.
    for (int n = 1;; ++n) {
        const fs::path p = dir / fmt::format("vezu-{:04d}.png", n);
        if (!fs::exists(p, ec) || n >= 9999) return p.string();
    }
}

void Screenshots::write_next(int width, int height, const std::vector<std::uint8_t>& rgb) const {
    const std::string path = next_path();
    if (write_png(path, width, height, rgb))
        say_("screenshot " + path);
    else
        say_("the screenshot could not be written to " + path);
}

void Screenshots::write_exit(const std::string& path, int width, int height,
                             const std::vector<std::uint8_t>& rgb) const {
    if (!write_png(path, width, height, rgb, scaled_width_))
        say_("--screenshot " + path + ": cannot be written");
}

}  // namespace vezu
