/*
 * Registers the text element's fields and its one operation with the content schema, and sets the
 * text while reporting it to the world's trace.
 */
#include "platform/ui/Text.hpp"

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void Text::describe(Schema<Text>& s) {
    s.field("text", &Text::text)
        .translatable()
        .field("size", &Text::size)
        .range(0, 10000)
        .field("colour", &Text::colour)
        .field("opacity", &Text::opacity)
        .range(0, 1)
        .field("align", &Text::align)
        .field("vertical_align", &Text::vertical_align)
        .field("wrap", &Text::wrap)
        .op("set_text", &Text::set_text);
}

void Text::set_text(std::string value) {
    // Moved in before the event is built, so the trace carries the new text.
    text = std::move(value);
    Trace& trace = world().trace();
    if (trace.wants("text"))
        trace.emit("text", {{"obj", object().path()}, {"id", object().id()}, {"text", text}});
}

}  // namespace vezu
