#pragma once

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"
#include "platform/scene/Place.hpp"

namespace vezu {

// Spins its object about its own axes at a constant rate.
class Rotator : public Behaviour {
    VEZU_COMPONENT(Rotator)
public:
    glm::vec3 eulersPerSecond{0.0f, 0.0f, 1.0f};

    static void describe(Schema<Rotator>& s);

protected:
    void on_start() override;
    void on_frame() override;

private:
    Place* myTransform = nullptr;
};

}  // namespace vezu
