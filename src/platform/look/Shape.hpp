#pragma once

#include <glm/vec3.hpp>

#include "platform/content/EnumNames.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

enum class ShapeKind { box = 0, sphere = 1, capsule = 2, cylinder = 3, cone = 4, plane = 5 };

}  // namespace vezu

VEZU_ENUM(vezu::ShapeKind, {"box", 0}, {"sphere", 1}, {"capsule", 2}, {"cylinder", 3}, {"cone", 4},
          {"plane", 5});

namespace vezu {

// What an object looks like: a primitive drawn at the object's world place while the object is
// active and the component enabled. `size` is the full extent along the object's own axes before
// its scale (a sphere's diameter is size.x; a capsule, cylinder or cone stands along y; a plane lies
// flat in x and z). Pure data: the renderer reads it after the frame, the game never does.
class Shape : public Component {
    VEZU_COMPONENT(Shape)
public:
    ShapeKind kind = ShapeKind::box;
    glm::vec3 size{1.0f};
    glm::vec3 colour{0.8f};  // linear RGB, each 0..1
    float opacity = 1.0f;    // below 1 the shape is drawn blended, after the opaque ones
    float emissive = 0.0f;   // light of its own, added to the lit colour: 0 none, 1 as bright as the colour

    static void describe(Schema<Shape>& s);
};

}  // namespace vezu
