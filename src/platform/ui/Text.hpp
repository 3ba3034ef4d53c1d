#pragma once

#include <string>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

// A text element. It shows `text`; it catches no touches.
class Text : public Component {
    VEZU_COMPONENT(Text)
public:
    std::string text;

    static void describe(Schema<Text>& s);

    // Traces a `text` event on every call, also when the text does not change.
    void set_text(std::string value);
};

}  // namespace vezu
