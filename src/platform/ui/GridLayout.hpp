#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/content/SchemaFwd.hpp"
#include "platform/scene/Component.hpp"

namespace vezu {

// Lays out the UiRects of its object's direct, active children in rows, left to right from the
// top-left corner: cell k goes to column k % n, row k / n. Each child is pinned to the grid's
// top-left corner and given the cell's size; its pivot is kept. Sizes are in canvas units; x and
// y are used, z is not.
//
// - n is `columns` when above 0, else as many cells as fit between the left and right margins.
// - The left and top margins place the first cell; the right margin limits the columns; the
//   bottom margin counts in preferred_size().
// The canvas lays every grid out at the start of each frame's input stage and again at its
// animation stage, so direct writes to the fields (a clip, another behaviour) take effect by the
// next pass; relayout() and the setters lay out at once.
class GridLayout : public Component {
    VEZU_COMPONENT(GridLayout)
public:
    glm::vec3 cell_size{100.0f, 100.0f, 0.0f};
    glm::vec3 spacing{0.0f};
    int margin_left = 0;
    int margin_right = 0;
    int margin_top = 0;
    int margin_bottom = 0;
    int columns = 0;

    static void describe(Schema<GridLayout>& s);
    // A cell needs a size above 0 on both axes.
    void after_load(LoadContext& ctx, const std::string& pointer) override;

    void relayout();
    void set_cell_size(const glm::vec2& size);
    void set_spacing(const glm::vec2& gap);
    void set_margins(int left, int right, int top, int bottom);

    // The number of columns for the grid's current width.
    int column_count() const;
    // The top-left corner of cell `index`, measured right and down from the grid's top-left
    // corner.
    glm::vec2 cell_offset(int index) const;
    // Width and height that hold `count` cells with the margins.
    glm::vec2 preferred_size(int count) const;

protected:
    void on_enabled() override;
    void on_disabled() override;

private:
    float width() const;
    glm::vec2 offset_in(int index, int n) const;
};

}  // namespace vezu
