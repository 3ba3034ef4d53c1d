/*
 * Gives an image's colour, opacity and corner radius their schema names, with ranges for the last
 * two.
 */
#include "platform/ui/Image.hpp"

#include "platform/content/Schema.hpp"

namespace vezu {

void Image::describe(Schema<Image>& s) {
    s.field("colour", &Image::colour)
        .field("opacity", &Image::opacity)
        .range(0, 1)
        .field("corner_radius", &Image::corner_radius)
        .range(0, 100000);
}

}  // namespace vezu
