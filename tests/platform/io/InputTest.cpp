/*
 * Checks the state Input keeps for named axes and keys, set by the test and read back by name.
 * Held state lasts until it is changed, while key_down and key_up hold for a single frame. Input
 * takes the World's clock, so world.step() is what ends a frame.
 */
#include "platform/io/Input.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

TEST(Input, AxesRestAtZeroAndStayWithinOne) {
    World world(test::quiet_config());
    Input input(world.clock(), world.log());
    EXPECT_EQ(input.axis("Vertical"), 0.0f);
    EXPECT_TRUE(input.set_axis("Vertical", 1.0f));
    // Out-of-range values are accepted and clamped, so -3 is stored as -1.
    EXPECT_TRUE(input.set_axis("Horizontal", -3.0f));
    EXPECT_EQ(input.axis("Vertical"), 1.0f);
    EXPECT_EQ(input.axis("Horizontal"), -1.0f);
    // NaN is refused instead of clamped, and the axis keeps its earlier 1.
    EXPECT_FALSE(input.set_axis("Vertical", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(input.axis("Vertical"), 1.0f);
    EXPECT_FALSE(input.set_axis("", 0.5f));
    input.release_all();
    EXPECT_EQ(input.axis("Vertical"), 0.0f);
}

TEST(Input, KeysByName) {
    struct Case {
        const char* name;
        bool known;
    };
    const Case cases[] = {{"space", true}, {"a", true},  {"z", true}, {"7", true},     {"up", true},
                          {"left", true},  {"A", false}, {"", false}, {"ctrl", false}, {"spacebar", false}};
    // A fresh World per name keeps the warning for one unknown key out of the next name's log.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world(test::quiet_config());
        Input input(world.clock(), world.log());
        EXPECT_EQ(input.set_key(c.name, true), c.known);
        EXPECT_EQ(input.key(c.name), c.known);
        EXPECT_EQ(world.log().contains("unknown key"), !c.known);
    }
}

TEST(Input, AKeyIsDownOnlyInTheFrameItWentDown) {
    World world(test::quiet_config());
    Input input(world.clock(), world.log());
    world.step();
    input.set_key("space", true);
    EXPECT_TRUE(input.key_down("space"));
    input.set_key("space", true);  // still held: not a new press
    world.step();
    EXPECT_TRUE(input.key("space"));
    EXPECT_FALSE(input.key_down("space"));
    input.set_key("space", false);
    // The release edge shows at once, before any step, while key() already reads false.
    EXPECT_TRUE(input.key_up("space"));
    EXPECT_FALSE(input.key("space"));
    world.step();
    EXPECT_FALSE(input.key_up("space"));
}

}  // namespace
}  // namespace vezu
