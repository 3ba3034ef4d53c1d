/*
 * Writes tightly packed RGB pixels to a PNG file, shrinking them through a temporary buffer first
 * when a smaller width is asked for.
 */
#include "platform/window/Png.hpp"

#include <algorithm>

#include <stb_image_resize.h>
#include <stb_image_write.h>

namespace vezu {

bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
               int scaled_width) {
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) return false;
    if (scaled_width > 0 && scaled_width < width) {
        // 1000 by 500 at width 300 gives 150 rows; 1000 by 2 gives 0, which max raises to 1. The
        // product is taken in long long so that it cannot overflow int.
        const int scaled_height =
            std::max(1, static_cast<int>(static_cast<long long>(height) * scaled_width / width));
        std::vector<std::uint8_t> small(static_cast<std::size_t>(scaled_width) * scaled_height * 3);
        if (stbir_resize_uint8(rgb.data(), width, height, 0, small.data(), scaled_width, scaled_height, 0,
                               3) == 0)
            return false;
        return stbi_write_png(path.c_str(), scaled_width, scaled_height, 3, small.data(), scaled_width * 3) !=
               0;
    }
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

}  // namespace vezu
