#pragma once

#include <glm/vec3.hpp>

#include "platform/content/EnumNames.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

enum class LightKind { directional = 0, point = 1 };

}  // namespace vezu

VEZU_ENUM(vezu::LightKind, {"directional", 0}, {"point", 1});

namespace vezu {

// A light of the 3D view while its object is active and the component enabled. A directional
// light shines along its object's forward axis (+z) and the first one casts the shadow map; a
// point light shines from its object's world position and fades to nothing at `range`. Clips may
// animate the number fields (a strobe is a clip on `intensity`).
class Light : public Component {
    VEZU_COMPONENT(Light)
public:
    LightKind kind = LightKind::directional;
    glm::vec3 colour{1.0f};
    float intensity = 1.0f;
    float range = 10.0f;  // point lights only

    static void describe(Schema<Light>& s);
};

}  // namespace vezu
