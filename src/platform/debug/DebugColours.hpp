#pragma once

#include <glm/vec4.hpp>

namespace vezu {

// The inspector's drawings of what the game itself never shows, in display colours: solids that
// stand still pale grey, bodies (what moves: characters, pushed crates) magenta, triggers lime;
// the nav mesh a translucent blue floor with brighter edges. None of them is in the game's
// palette, so a drawn volume is never mistaken for a character or an effect.
namespace debug_colour {
inline constexpr glm::vec4 solid{0.84f, 0.87f, 0.91f, 0.85f};
inline constexpr glm::vec4 body{1.0f, 0.24f, 0.85f, 1.0f};
inline constexpr glm::vec4 trigger{0.83f, 1.0f, 0.16f, 1.0f};
inline constexpr glm::vec4 nav_fill{0.18f, 0.61f, 1.0f, 0.2f};
inline constexpr glm::vec4 nav_edge{0.49f, 0.77f, 1.0f, 0.85f};
}  // namespace debug_colour

}  // namespace vezu
