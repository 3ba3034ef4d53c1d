/*
 * Names the sky's five fields for the schema; both fog distances take 0 to 10000, and their order
 * is not checked here.
 */
#include "platform/look/Sky.hpp"

#include "platform/content/Schema.hpp"

namespace vezu {

void Sky::describe(Schema<Sky>& s) {
    s.field("colour", &Sky::colour)
        .field("ambient", &Sky::ambient)
        .field("fog_colour", &Sky::fog_colour)
        .field("fog_start", &Sky::fog_start)
        .range(0, 10000)
        .field("fog_end", &Sky::fog_end)
        .range(0, 10000);
}

}  // namespace vezu
