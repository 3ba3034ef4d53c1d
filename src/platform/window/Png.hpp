#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vezu {

// Writes RGB pixels, top row first, as a PNG; false when the file cannot be written. With
// `scaled_width` above 0 and below `width` the picture is scaled down to it, keeping its shape.
bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
               int scaled_width = 0);

}  // namespace vezu
