#pragma once

#include <glm/vec2.hpp>

namespace vezu {

// The window's size in its own coordinates (what the mouse reports) and in pixels (what is drawn
// and what the canvas lays out in); they differ on high-density screens.
struct WindowSize {
    glm::ivec2 window{0};
    glm::ivec2 pixels{0};
    bool empty() const { return pixels.x <= 0 || pixels.y <= 0; }
};

}  // namespace vezu
