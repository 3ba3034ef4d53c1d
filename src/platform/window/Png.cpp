#include "platform/window/Png.hpp"

#include <algorithm>

#include <stb_image_resize.h>
#include <stb_image_write.h>

namespace vezu {

bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
               std::string& error, int scaled_width, OutputFile::Mode mode) {
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) {
        error = "no picture to write";
        return false;
    }
    // Encoded in memory, then written as any output file is.
    std::string png;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    bool encoded = false;
    if (scaled_width > 0 && scaled_width < width) {
        const int scaled_height =
            std::max(1, static_cast<int>(static_cast<long long>(height) * scaled_width / width));
        std::vector<std::uint8_t> small(static_cast<std::size_t>(scaled_width) * scaled_height * 3);
        encoded = stbir_resize_uint8(rgb.data(), width, height, 0, small.data(), scaled_width, scaled_height,
                                     0, 3) != 0 &&
                  stbi_write_png_to_func(append, &png, scaled_width, scaled_height, 3, small.data(),
                                         scaled_width * 3) != 0;
    } else {
        encoded = stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3) != 0;
    }
    if (!encoded) {
        error = "the picture could not be encoded";
        return false;
    }
    return write_whole_file(path, png, mode, error);
}

}  // namespace vezu
