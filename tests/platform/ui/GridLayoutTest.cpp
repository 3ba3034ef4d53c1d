/*
 * Compares the cells' rectangles on the screen with corners worked out by hand. GridScene builds a
 * canvas with one grid and five cells; the tests change cell size, spacing, margins or columns and
 * read the result through top_left, screen_rect or the grid's own counts. The setters and relayout
 * show their effect at once, while plain field writes wait for a layout pass, so the order of
 * writes and reads matters.
 */
#include "platform/ui/GridLayout.hpp"

#include <vector>

#include <gtest/gtest.h>
#include <glm/vec4.hpp>

#include "support/UiScene.hpp"

namespace vezu {
namespace {

// A grid 400 wide and 300 high whose top-left corner is at (100, 900) on the screen, with five
// cells.
struct GridScene : test::UiScene {
    SceneObject& grid_object = element("Grid", ui, {300, 750}, {400, 300});
    GridLayout& grid = grid_object.add<GridLayout>();
    std::vector<SceneObject*> cells;

    // The cells start as 1x1 rectangles, so the sizes read back later can come only from the grid.
    explicit GridScene(int width = 1920, int height = 1080) : test::UiScene(width, height) {
        for (int k = 0; k < 5; ++k)
            cells.push_back(&element("Cell" + std::to_string(k), grid_object, {0, 0}, {1, 1}));
    }
    // Screen y grows upwards, so the top edge is max.y.
    glm::vec2 top_left(int k) const {
        auto r = cells[static_cast<std::size_t>(k)]->get<UiRect>()->screen_rect();
        return {r->min.x, r->max.y};
    }
};

TEST(GridLayout, CellsGoInRowsFromTheTopLeftInsideTheMargins) {
    struct Case {
        const char* name;
        int columns;
        glm::ivec4 margins;              // left, right, top, bottom
        std::vector<glm::vec2> corners;  // top-left corner of each cell on the screen
    };
    // Cells 100x50, spacing 10x20: (400 - left - right + 10) / 110 columns fit.
    const Case cases[] = {
        {"no margins: three fit",
         0,
         {0, 0, 0, 0},
         {{100, 900}, {210, 900}, {320, 900}, {100, 830}, {210, 830}}},
        {"each side keeps its own margin",
         0,
         {5, 7, 11, 13},
         {{105, 889}, {215, 889}, {325, 889}, {105, 819}, {215, 819}}},
        {"a right margin that leaves room for two",
         0,
         {0, 90, 0, 0},
         {{100, 900}, {210, 900}, {100, 830}, {210, 830}, {100, 760}}},
        {"a fixed column count",
         4,
         {5, 7, 11, 13},
         {{105, 889}, {215, 889}, {325, 889}, {435, 889}, {105, 819}}},
    };
    // Rows step down by 50 + 20 = 70. In the second case (400 - 5 - 7 + 10) / 110 = 3.6 gives
    // three columns, starting at x = 105 and y = 889. Four fixed columns are kept although the
    // fourth cell ends at 535, past the grid's right edge at 500.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridScene s;
        s.grid.cell_size = {100, 50, 0};
        s.grid.spacing = {10, 20, 0};
        s.grid.columns = c.columns;
        // The setter comes last: the three fields above are plain writes, and no world step runs
        // before the corners are read.
        s.grid.set_margins(c.margins.x, c.margins.y, c.margins.z, c.margins.w);
        for (int k = 0; k < 5; ++k) {
            EXPECT_FLOAT_EQ(s.top_left(k).x, c.corners[static_cast<std::size_t>(k)].x) << "cell " << k;
            EXPECT_FLOAT_EQ(s.top_left(k).y, c.corners[static_cast<std::size_t>(k)].y) << "cell " << k;
            auto r = s.cells[static_cast<std::size_t>(k)]->get<UiRect>()->screen_rect();
            EXPECT_FLOAT_EQ(r->size().x, 100);
            EXPECT_FLOAT_EQ(r->size().y, 50);
        }
    }
}

TEST(GridLayout, DirectWritesTakeEffectAtTheNextPass) {
    GridScene s;
    s.grid.set_cell_size({100, 50});
    EXPECT_EQ(s.grid.column_count(), 4);
    // As a behaviour fitting the grid to the screen writes it.
    s.grid.cell_size = {200, 100, 0};
    s.grid.margin_left = 20;
    s.world.step();
    // (400 - 20) / 200 = 1.9 leaves one column, so cell 1 drops to the second row at 900 - 100 =
    // 800.
    EXPECT_EQ(s.grid.column_count(), 1);
    EXPECT_FLOAT_EQ(s.top_left(1).x, 120);
    EXPECT_FLOAT_EQ(s.top_left(1).y, 800);

    // Switched-off children are left out.
    s.cells[0]->set_active(false);
    s.grid.relayout();
    EXPECT_FLOAT_EQ(s.top_left(1).y, 900);
}

TEST(GridLayout, KeepsEachCellsPivotAndScalesWithTheCanvas) {
    GridScene s(1280, 720);  // two thirds of a pixel per canvas unit
    // With its pivot at a corner the cell must still fill the same slot, so the grid has to allow
    // for the pivot when it places the cell.
    s.cells[1]->get<UiRect>()->pivot = {0, 0, 0};
    s.grid.set_cell_size({150, 60});
    auto r = s.cells[1]->get<UiRect>()->screen_rect();
    EXPECT_NEAR(r->min.x, (100 + 150) * 2.0f / 3.0f, 1e-3);
    EXPECT_NEAR(r->max.y, 900 * 2.0f / 3.0f, 1e-3);
    EXPECT_NEAR(r->size().x, 100, 1e-3);
    EXPECT_EQ(s.grid.column_count(), 2);
}

TEST(GridLayout, PreferredSizeHoldsTheCellsAndAllFourMargins) {
    GridScene s;
    s.grid.cell_size = {100, 50, 0};
    s.grid.spacing = {10, 20, 0};
    s.grid.set_margins(5, 7, 11, 13);
    const glm::vec2 size = s.grid.preferred_size(5);  // three columns, two rows
    EXPECT_FLOAT_EQ(size.x, 5 + 7 + 3 * 100 + 2 * 10);
    EXPECT_FLOAT_EQ(size.y, 11 + 13 + 2 * 50 + 20);
}

}  // namespace
}  // namespace vezu
