#pragma once

#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Behaviour.hpp"

namespace vezu {

// Turns its object about the world's up axis toward the way it moves, at most `speed` degrees
// per second, at every fixed step: the motion of the Walker on the same object when there is
// one, else how far the object went since the last step. Standing still keeps the heading.
// Speed 0 stops the turning.
class Turner : public Behaviour {
    VEZU_COMPONENT(Turner)
public:
    float speed = 360.0f;  // degrees per second

    static void describe(Schema<Turner>& s);

protected:
    void on_start() override;
    void on_enabled() override { has_last_ = false; }
    void on_fixed_step() override;

private:
    glm::vec3 last_position_{0.0f};
    bool has_last_ = false;
};

}  // namespace vezu
