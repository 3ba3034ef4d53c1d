/*
 * Divides the grid's cells, margins and spacing by the ratio of the real aspect to the design
 * aspect, then lays the grid out again.
 */
#include "ui/GUI_FlexibleGrid.hpp"

#include "platform/camera/CameraViews.hpp"
#include "platform/content/Schema.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/GridLayout.hpp"

namespace vezu {

void GUI_FlexibleGrid::describe(Schema<GUI_FlexibleGrid>& s) {
    s.field("defaultRatio16_9", &GUI_FlexibleGrid::defaultRatio16_9);
}

void GUI_FlexibleGrid::on_start() {
    layout = object().get<GridLayout>();
    if (!layout) {
        log().line("GUI_FlexibleGrid: \"" + object().path() + "\" has no grid layout; nothing to fit");
        return;
    }
    const CameraViews* views = world().service<CameraViews>();
    // Without a camera service this gives 1.777778, so f is about 1.0004 rather than exactly 1.
    const float aspect = views ? views->aspect() : 1920.0f / 1080.0f;
    const float f = aspect / defaultRatio16_9;
    // The negated test also turns away NaN, which f <= 0 would let through to the divisions.
    if (!(f > 0.0f)) return;
    layout->cell_size = glm::vec3(layout->cell_size.x / f, layout->cell_size.y / f, layout->cell_size.z);
    // The cast drops the fraction: a margin of 10 with f = 1.5 becomes 6.
    layout->margin_left = static_cast<int>(static_cast<float>(layout->margin_left) / f);
    layout->margin_right = static_cast<int>(static_cast<float>(layout->margin_right) / f);
    layout->margin_top = static_cast<int>(static_cast<float>(layout->margin_top) / f);
    layout->margin_bottom = static_cast<int>(static_cast<float>(layout->margin_bottom) / f);
    layout->spacing = glm::vec3(layout->spacing.x / f, layout->spacing.y / f, layout->spacing.z);
    layout->relayout();
}

}  // namespace vezu
