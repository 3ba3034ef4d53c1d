#pragma once

#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

// An on-screen stick. A press on it and a drag from its rectangle's centre write the two axes into
// Input: the offset divided by `radius` (canvas units), each axis clamped to -1..1 on its own, so
// that a corner gives full turn and full walk together; up and right are positive. Releasing, or
// the stick being switched off or disabled while held, returns both axes to 0. It takes touches
// under the same rules as a button (interactable, no non-interactable group above).
class Joystick : public Component {
    VEZU_COMPONENT(Joystick)
public:
    std::string horizontal_axis = "Horizontal";
    std::string vertical_axis = "Vertical";
    float radius = 100.0f;
    bool interactable = true;

    // Looks: a base filling the largest circle inside its rectangle, drawn as a ring `base_ring`
    // canvas units thick (0: a filled disc), and a filled knob of diameter `knob_size` that sits
    // at the centre plus the deflection times `radius`.
    glm::vec3 base_colour{1.0f};
    float base_opacity = 0.35f;
    float base_ring = 12.0f;
    glm::vec3 knob_colour{1.0f};
    float knob_opacity = 0.8f;
    float knob_size = 90.0f;

    static void describe(Schema<Joystick>& s);
    // Both axis names must be given.
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    bool takes_input() const;
    bool held() const { return held_; }
    // The stick's deflection, each axis -1..1.
    glm::vec2 deflection() const { return deflection_; }

    // Pointer calls from the canvas, in screen pixels.
    void press(const glm::vec2& screen_pos);
    void drag(const glm::vec2& screen_pos);
    void release();

protected:
    void on_disabled() override;

private:
    void write_axes();

    bool held_ = false;
    glm::vec2 deflection_{0.0f};
};

}  // namespace vezu
