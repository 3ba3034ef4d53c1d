#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "platform/ui/UiRect.hpp"

namespace vezu {

// One rounded box of the player's pages drawn over the game (the pause and options pages), with
// an optional line of text centred in it; screen pixels from the bottom left.
struct ShellBox {
    ScreenRect rect;
    glm::vec3 colour{0.0f};
    float opacity = 0.0f;  // 0: the text alone
    float radius = 0.0f;
    std::string text;
    float text_size = 0.0f;  // pixels
};

}  // namespace vezu
