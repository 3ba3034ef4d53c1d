/*
 * Checks that a slider keeps its value between its bounds through each setter and reports only
 * real changes. The table runs setter calls on a fresh slider and compares all three fields; the
 * second test records what the callback receives. Moving one bound can move the value and the
 * other bound as well.
 */
#include "platform/ui/Slider.hpp"

#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/UiScene.hpp"

namespace vezu {
namespace {

TEST(Slider, EverySetKeepsTheValueInTheRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(Slider&)> steps;  // on a slider 0..1 at 0
        float min, max, value;
    };
    const Case cases[] = {
        {"above the maximum", [](Slider& s) { s.set_value(5.0f); }, 0, 1, 1},
        {"below the minimum", [](Slider& s) { s.set_value(-2.0f); }, 0, 1, 0},
        {"inside", [](Slider& s) { s.set_value(0.4f); }, 0, 1, 0.4f},
        {"maximum then value",
         [](Slider& s) {
             // The maximum goes first: set_value(80) against the initial maximum of 1 would be cut
             // to 1.
             s.set_max_value(80.0f);
             s.set_value(80.0f);
         },
         0, 80, 80},
        {"a lower maximum pulls the value down",
         [](Slider& s) {
             s.set_max_value(80.0f);
             s.set_value(80.0f);
             s.set_max_value(50.0f);
         },
         0, 50, 50},
        {"a higher minimum pulls the value up", [](Slider& s) { s.set_min_value(0.5f); }, 0.5f, 1, 0.5f},
        {"a minimum above the maximum moves the maximum", [](Slider& s) { s.set_min_value(3.0f); }, 3, 3, 3},
        {"a maximum below the minimum moves the minimum", [](Slider& s) { s.set_max_value(-1.0f); }, -1, -1,
         -1},
        {"not a number changes nothing",
         [nan](Slider& s) {
             // 0.5 differs from the initial 0, so a NaN that reset the value would show.
             s.set_value(0.5f);
             s.set_value(nan);
             s.set_max_value(nan);
         },
         0, 1, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::UiScene s;
        Slider& slider = s.element("Bar", s.ui, {100, 100}, {100, 10}).add<Slider>();
        c.steps(slider);
        EXPECT_FLOAT_EQ(slider.min_value, c.min);
        EXPECT_FLOAT_EQ(slider.max_value, c.max);
        EXPECT_FLOAT_EQ(slider.value, c.value);
    }
}

TEST(Slider, TellsOfChangesOnly) {
    test::UiScene s;
    Slider& slider = s.element("Bar", s.ui, {100, 100}, {100, 10}).add<Slider>();
    std::vector<float> seen;
    slider.set_on_change([&](float v) { seen.push_back(v); });
    slider.set_value(0.5f);
    slider.set_value(0.5f);
    slider.set_value(9.0f);
    slider.set_max_value(0.25f);
    // The second 0.5 is silent, 9 arrives already cut to 1, and the lower maximum reports the
    // value it pulled from 1 down to 0.25.
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f, 0.25f}));
    // The value sits at the top of the new range: (0.25 - 0) / (0.25 - 0) = 1.
    EXPECT_FLOAT_EQ(slider.normalized_value(), 1.0f);
}

}  // namespace
}  // namespace vezu
