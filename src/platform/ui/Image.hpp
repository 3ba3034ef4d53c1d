#pragma once

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

// A flat coloured rectangle filling its element's rectangle: a panel's backdrop, a button's face,
// a portrait's frame. It catches no touches. A Button on the same object tints it by its state.
class Image : public Component {
    VEZU_COMPONENT(Image)
public:
    glm::vec3 colour{1.0f};      // linear RGB, each 0..1
    float opacity = 1.0f;        // multiplied by the panel groups above
    float corner_radius = 0.0f;  // canvas units; clamped to half the shorter side when drawn

    static void describe(Schema<Image>& s);
};

}  // namespace vezu
