#include <gtest/gtest.h>

#include "platform/debug/Overlay.hpp"
#include "platform/render/DebugGeometry.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// The overlay's shapes reach the one debug sink as the renderer draws them: a sphere as an
// instance scaled to its diameter at its centre, in its colour; a line as two flat vertices;
// a sphere of no size as nothing. Nothing at all while the overlay is not shown.
TEST(DebugGeometry, TheOverlaysShapesBecomeSpheresAndLinesOnlyWhenShown) {
    World world(test::quiet_config());
    Overlay& overlay = world.emplace_service<Overlay>();
    overlay.set_enabled(true);
    overlay.set_color(1.0f, 0.5f, 0.0f, 0.25f);
    overlay.solid_sphere({1, 2, 3}, 0.5f);
    overlay.solid_sphere({4, 5, 6}, 0.0f);
    overlay.line({0, 0, 0}, {0, 1, 0});

    DebugGeometry debug;
    debug.gather(world, {});
    EXPECT_TRUE(debug.spheres().empty());
    EXPECT_TRUE(debug.lines().empty());

    debug.gather(world, {.overlay = true});
    ASSERT_EQ(debug.spheres().size(), 1u);
    const ShapeInstance& s = debug.spheres()[0];
    EXPECT_FLOAT_EQ(s.model[12], 1.0f);
    EXPECT_FLOAT_EQ(s.model[13], 2.0f);
    EXPECT_FLOAT_EQ(s.model[14], 3.0f);
    EXPECT_FLOAT_EQ(s.size[0], 1.0f);
    EXPECT_FLOAT_EQ(s.colour[1], 0.5f);
    EXPECT_FLOAT_EQ(s.colour[3], 0.25f);
    ASSERT_EQ(debug.lines().size(), 2u);
    EXPECT_FLOAT_EQ(debug.lines()[1].position[1], 1.0f);
    EXPECT_FLOAT_EQ(debug.lines()[0].colour[0], 1.0f);
    EXPECT_TRUE(debug.fill().empty());

    // A new frame's gather starts empty: nothing is drawn twice.
    debug.gather(world, {.overlay = true});
    EXPECT_EQ(debug.spheres().size(), 1u);
    EXPECT_EQ(debug.lines().size(), 2u);
}

}  // namespace
}  // namespace vezu
