#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vezu {

// Where the window's own files go (F12's pictures, F9's sessions): beside the saved data, in the
// store's folder, or the current one with --store :memory:. Made when missing.
std::string saved_files_dir(const std::string& store_path);

// The window's pictures: F12's, numbered beside the saved data, and --screenshot's at exit.
class Screenshots {
public:
    using Say = std::function<void(const std::string&)>;

    // `scaled_width` above 0: --screenshot's picture scaled down to it.
    Screenshots(std::string store_path, int scaled_width, Say say)
        : store_path_(std::move(store_path)), scaled_width_(scaled_width), say_(std::move(say)) {}

    // F12: RGB pixels, top row first, as the next free vezu-NNNN.png.
    void write_next(int width, int height, const std::vector<std::uint8_t>& rgb) const;
    // --screenshot: the picture at `path`.
    void write_exit(const std::string& path, int width, int height,
                    const std::vector<std::uint8_t>& rgb) const;

private:
    std::string next_path() const;

    std::string store_path_;
    int scaled_width_ = 0;
    Say say_;
};

}  // namespace vezu
