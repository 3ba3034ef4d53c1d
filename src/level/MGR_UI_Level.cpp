/*
 * Shows a cutscene's dialogue lines one at a time: TalkStart clears every listed line before it
 * switches on the requested one, and TalkStop only clears. Both are registered as ops beside the
 * two fields they work on.
 */
#include "level/MGR_UI_Level.hpp"

#include <fmt/format.h>

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void MGR_UI_Level::describe(Schema<MGR_UI_Level>& s) {
    s.field("pnl_dialogue", &MGR_UI_Level::pnl_dialogue)
        .field("obj_dialogues", &MGR_UI_Level::obj_dialogues)
        .op("TalkStart", &MGR_UI_Level::TalkStart)
        .op("TalkStop", &MGR_UI_Level::TalkStop);
}

void MGR_UI_Level::lines_off() {
    for (auto& line : obj_dialogues)
        if (line) line->set_active(false);
}

void MGR_UI_Level::TalkStart(int index) {
    // Checked first: a bad index from a timeline leaves the line on screen as it was.
    if (index < 0 || static_cast<std::size_t>(index) >= obj_dialogues.size()) {
        // With three entries, indices 0 to 2 pass the check, while -1 and 3 end here.
        log().line(fmt::format(
            "MGR_UI_Level.TalkStart: obj_dialogues has no entry {} (it holds {}); nothing changed", index,
            obj_dialogues.size()));
        return;
    }
    lines_off();
    if (pnl_dialogue)
        pnl_dialogue->set_active(true);
    else
        log().line("MGR_UI_Level.TalkStart: pnl_dialogue is not set; the panel was not switched on");
    // The previous line is already off by now, so an empty entry leaves no line showing.
    if (SceneObject* line = obj_dialogues[static_cast<std::size_t>(index)].get())
        line->set_active(true);
    else
        log().line(
            fmt::format("MGR_UI_Level.TalkStart: obj_dialogues entry {} is empty or destroyed", index));
}

void MGR_UI_Level::TalkStop() {
    lines_off();
}

}  // namespace vezu
