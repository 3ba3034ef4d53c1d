#pragma once

#include <functional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

// A horizontal slider from min_value (left) to max_value (right). Every set keeps the value in the
// range: set_value clamps, and a new minimum or maximum pulls the value with it. A press or drag
// on it moves the value to the pointer while it is interactable (same rules as a button's).
class Slider : public Component {
    VEZU_COMPONENT(Slider)
public:
    float min_value = 0.0f;
    float max_value = 1.0f;
    float value = 0.0f;
    bool interactable = true;

    // Looks: drawn as a bar filling its rectangle, the part from the left up to the value in the
    // fill colour over the back colour.
    glm::vec3 back_colour{0.1f};
    float back_opacity = 0.6f;
    glm::vec3 fill_colour{0.18f, 0.77f, 0.71f};
    float fill_opacity = 1.0f;

    static void describe(Schema<Slider>& s);
    // min_value above max_value, or a value outside them, is a content error.
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    // Values that are not numbers are logged and change nothing. A minimum above the maximum
    // moves the maximum up to it, and a maximum below the minimum moves the minimum down.
    void set_value(float v);
    void set_min_value(float v);
    void set_max_value(float v);
    // 0 at the minimum, 1 at the maximum (0 when the range is empty).
    float normalized_value() const;

    // Called with the new value whenever a set or a drag changes it.
    void set_on_change(std::function<void(float)> fn) { on_change_ = std::move(fn); }

    bool takes_input() const;
    // The value at a screen point, from the slider's rectangle (unchanged when it has none).
    void drag_to(const glm::vec2& screen_pos);

private:
    bool refuse_nan(float v, const char* what) const;
    void changed(float before);

    std::function<void(float)> on_change_;
};

}  // namespace vezu
