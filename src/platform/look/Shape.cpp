/*
 * Registers a shape's five fields for the schema, bounding only opacity (0 to 1) and emissive (0
 * to 10).
 */
#include "platform/look/Shape.hpp"

#include "platform/content/Schema.hpp"

namespace vezu {

void Shape::describe(Schema<Shape>& s) {
    s.field("kind", &Shape::kind)
        .field("size", &Shape::size)
        .field("colour", &Shape::colour)
        .field("opacity", &Shape::opacity)
        .range(0, 1)
        .field("emissive", &Shape::emissive)
        .range(0, 10);
}

}  // namespace vezu
