#pragma once

#include <array>
#include <optional>
#include <string>

namespace vezu {
class SceneObject;
class World;
}  // namespace vezu

namespace vezu::app {

// The runner's reach into the canvas, input and camera facilities: the one place that names
// them. Each action returns an empty text when it was delivered, else why it was not.

// A press and release at the element's centre through the canvas, as a touch would be.
std::string click_element(World& world, SceneObject& element, int count);
// Held until changed.
std::string set_axis(World& world, const std::string& name, float value);
std::string set_key(World& world, const std::string& name, bool down);
// The screen the main camera's aspect ratio follows.
void set_screen_size(World& world, int width, int height);
// The phone the canvas is laid out for: safe-area insets (left, top, right, bottom, pixels) and
// pixels per inch, each left as it is when not given.
void set_screen_shape(World& world, const std::optional<std::array<float, 4>>& safe_area,
                      const std::optional<float>& dpi);

}  // namespace vezu::app
