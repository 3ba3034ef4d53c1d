#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Files.hpp"

namespace vezu {

// Writes RGB pixels, top row first, as a PNG; false with `error` set when the file cannot be
// written (only a regular file is: a FIFO or a device is refused; `mode` create_new never
// overwrites). With `scaled_width` above 0 and below `width` the picture is scaled down to it,
// keeping its shape.
bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
               std::string& error, int scaled_width = 0, OutputFile::Mode mode = OutputFile::Mode::replace);

}  // namespace vezu
