/*
 * Sorts a click count into one of three log lines, for one, two or more clicks.
 */
#include "ui/GUI_ButtonClickCounter.hpp"

#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"

namespace vezu {

void GUI_ButtonClickCounter::on_click(int count) {
    // A count of 0 or less matches no branch and logs nothing.
    if (count == 1)
        OnSingleClick();
    else if (count == 2)
        OnDoubleClick();
    else if (count > 2)
        OnMultiClick();
}

void GUI_ButtonClickCounter::OnSingleClick() {
    log().line("Single Clicked");
}
void GUI_ButtonClickCounter::OnDoubleClick() {
    log().line("Double Clicked");
}
void GUI_ButtonClickCounter::OnMultiClick() {
    log().line("MultiClick Clicked");
}

}  // namespace vezu
