/*
 * Lists the light's fields for the schema; each range bounds the field before it, so kind and
 * colour have none.
 */
#include "platform/look/Light.hpp"

#include "platform/content/Schema.hpp"

namespace vezu {

void Light::describe(Schema<Light>& s) {
    s.field("kind", &Light::kind)
        .field("colour", &Light::colour)
        .field("intensity", &Light::intensity)
        .range(0, 20)
        .field("range", &Light::range)
        .range(0, 500);
}

}  // namespace vezu
