/*
 * Places a grid's child rectangles in rows and answers size questions about the same arrangement.
 * The column count comes from the fixed setting or from the width, and cell_offset(),
 * preferred_size() and relayout() all build on it, so they agree with each other. relayout()
 * overwrites the children's anchors, size and position on every pass, so values set on them by
 * hand do not last. While enabled, the grid is registered with the CanvasSystem, which repeats the
 * layout.
 */
#include "platform/ui/GridLayout.hpp"

#include <algorithm>
#include <cmath>

#include "platform/content/Schema.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/World.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/CanvasSystem.hpp"
#include "platform/ui/UiRect.hpp"

namespace vezu {

void GridLayout::describe(Schema<GridLayout>& s) {
    s.field("cell_size", &GridLayout::cell_size)
        .field("spacing", &GridLayout::spacing)
        .field("margin_left", &GridLayout::margin_left)
        .field("margin_right", &GridLayout::margin_right)
        .field("margin_top", &GridLayout::margin_top)
        .field("margin_bottom", &GridLayout::margin_bottom)
        .field("columns", &GridLayout::columns)
        .range(0, 100000)
        .op("relayout", &GridLayout::relayout);
}

void GridLayout::after_load(LoadContext& ctx, const std::string& pointer) {
    // Written as a negated comparison so that NaN is refused as well. The axis index goes into the
    // pointer, so the error names the exact number at fault.
    for (int k = 0; k < 2; ++k)
        if (!(cell_size[k] > 0.0f))
            schema_detail::fail(ctx, pointer + "/cell_size/" + std::to_string(k),
                                std::string("cell_size.") + (k == 0 ? "x" : "y") + " must be above 0");
}

// Gives canvas units: a rectangle 1200 pixels wide at a scale of 1.5 is 800. Without a canvas or a
// screen rectangle the UiRect's own size stands in, and without that 0, which leads to one column.
float GridLayout::width() const {
    if (const Canvas* canvas = Canvas::of(object()))
        if (auto rect = UiRect::screen_rect_of(object())) return rect->size().x / canvas->scale();
    if (const UiRect* r = object().get<UiRect>()) return r->size.x;
    return 0.0f;
}

int GridLayout::column_count() const {
    if (columns > 0) return columns;
    const float step = cell_size.x + spacing.x;
    if (!(step > 0.0f)) return 1;
    // n cells have n - 1 gaps, so one spacing is added to make every cell count as a full step.
    // With a width of 430, cells of 100, a spacing of 10 and no margins, 440 / 110 gives 4
    // columns.
    const float room = width() - static_cast<float>(margin_left + margin_right) + spacing.x;
    // A hair of slack, so that cells that fit exactly are not lost to rounding.
    const float n = std::floor(room / step + 1e-4f);
    // There is at least one column, even in a grid narrower than a cell, so the divisions by n
    // stay valid. The negated test also catches NaN, and the cap below keeps the cast within int.
    if (!(n >= 1.0f)) return 1;
    return n > 100000.0f ? 100000 : static_cast<int>(n);
}

glm::vec2 GridLayout::cell_offset(int index) const {
    return offset_in(index, column_count());
}

glm::vec2 GridLayout::offset_in(int index, int n) const {
    const int col = index % n;
    const int row = index / n;
    return {static_cast<float>(margin_left) + static_cast<float>(col) * (cell_size.x + spacing.x),
            static_cast<float>(margin_top) + static_cast<float>(row) * (cell_size.y + spacing.y)};
}

glm::vec2 GridLayout::preferred_size(int count) const {
    if (count <= 0)
        return {static_cast<float>(margin_left + margin_right),
                static_cast<float>(margin_top + margin_bottom)};
    const int n = column_count();
    const int cols = std::min(count, n);
    // Rounds up: 7 cells in 3 columns need (7 + 2) / 3 = 3 rows. The width covers the columns in
    // use, so 2 cells in 3 columns are measured as 2 wide.
    const int rows = (count + n - 1) / n;
    return {static_cast<float>(margin_left + margin_right) + static_cast<float>(cols) * cell_size.x +
                static_cast<float>(cols - 1) * spacing.x,
            static_cast<float>(margin_top + margin_bottom) + static_cast<float>(rows) * cell_size.y +
                static_cast<float>(rows - 1) * spacing.y};
}

void GridLayout::relayout() {
    const int n = column_count();
    int index = 0;
    for (SceneObject* child : object().children()) {
        if (!child->active()) continue;
        UiRect* r = child->get<UiRect>();
        if (r == nullptr) continue;
        // The index moves on just for children that get a cell, so inactive ones and those without
        // a UiRect leave no gap.
        const glm::vec2 at = offset_in(index++, n);
        r->anchor_min = {0.0f, 1.0f, 0.0f};
        r->anchor_max = {0.0f, 1.0f, 0.0f};
        r->size = {cell_size.x, cell_size.y, 0.0f};
        // Offsets run down while y runs up, hence the minus signs. The position is that of the
        // pivot: the first cell of 100 by 100 without margins and with a centred pivot lands at
        // (50, -50).
        r->position = {at.x + r->pivot.x * cell_size.x, -at.y - (1.0f - r->pivot.y) * cell_size.y, 0.0f};
    }
}

void GridLayout::set_cell_size(const glm::vec2& size) {
    cell_size = {size.x, size.y, 0.0f};
    relayout();
}

void GridLayout::set_spacing(const glm::vec2& gap) {
    spacing = {gap.x, gap.y, 0.0f};
    relayout();
}

void GridLayout::set_margins(int left, int right, int top, int bottom) {
    margin_left = left;
    margin_right = right;
    margin_top = top;
    margin_bottom = bottom;
    relayout();
}

void GridLayout::on_enabled() {
    if (CanvasSystem* canvas = world().service<CanvasSystem>()) canvas->add_grid(*this);
    // Places the children at once instead of at the next pass.
    relayout();
}

void GridLayout::on_disabled() {
    if (CanvasSystem* canvas = world().service<CanvasSystem>()) canvas->remove_grid(*this);
}

}  // namespace vezu
