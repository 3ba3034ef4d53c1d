#pragma once

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

// A scene's sky and air: the clear colour behind everything, the ambient light that reaches every
// surface, and distance fog that blends into `fog_colour` from `fog_start` to `fog_end` (world units
// from the camera; fog_end at or below fog_start means no fog). The first enabled one on an active
// object counts; a scene without one gets a dark neutral sky.
class Sky : public Component {
    VEZU_COMPONENT(Sky)
public:
    glm::vec3 colour{0.05f, 0.05f, 0.08f};
    glm::vec3 ambient{0.25f};
    glm::vec3 fog_colour{0.05f, 0.05f, 0.08f};
    float fog_start = 0.0f;
    float fog_end = 0.0f;

    static void describe(Schema<Sky>& s);
};

}  // namespace vezu
