#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "platform/content/EnumNames.hpp"
#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

enum class TextAlign { left = 0, center = 1, right = 2 };
enum class TextVerticalAlign { top = 0, middle = 1, bottom = 2 };

}  // namespace vezu

VEZU_ENUM(vezu::TextAlign, {"left", 0}, {"center", 1}, {"right", 2});
VEZU_ENUM(vezu::TextVerticalAlign, {"top", 0}, {"middle", 1}, {"bottom", 2});

namespace vezu {

// A text element. It shows `text` inside its element's rectangle; it catches no touches. Lines
// break at "\n" and, with `wrap`, between words where a line would leave the rectangle; what
// does not fit is cut at the rectangle's edges.
class Text : public Component {
    VEZU_COMPONENT(Text)
public:
    std::string text;
    float size = 36.0f;      // the line height, canvas units
    glm::vec3 colour{1.0f};  // linear RGB, each 0..1
    float opacity = 1.0f;
    TextAlign align = TextAlign::center;
    TextVerticalAlign vertical_align = TextVerticalAlign::middle;
    bool wrap = true;

    static void describe(Schema<Text>& s);

    // Traces a `text` event on every call, also when the text does not change.
    void set_text(std::string value);
};

}  // namespace vezu
