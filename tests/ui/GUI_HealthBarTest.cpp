/*
 * Checks the health bar frame by frame on a hand-built object: a group holding a "Change" and a
 * "Final" slider. The final slider takes a new value at once, while the change slider keeps the
 * old one for a hold counted in frames. make has to run first in each test, since the fixture's
 * pointers are null until then.
 */
#include <gtest/gtest.h>

#include "platform/PlatformComponents.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "support/Recorder.hpp"
#include "ui/GUI_HealthBar.hpp"

namespace vezu {
namespace {

struct Bar : ::testing::Test {
    World world{test::quiet_config()};
    GUI_HealthBar* bar = nullptr;
    PanelGroup* group = nullptr;
    Slider* change = nullptr;
    Slider* final_ = nullptr;
    UiRect* rect_change = nullptr;
    UiRect* rect_final = nullptr;

    // Wires the bar by hand, and fills its fields before awaken so that it wakes with its sliders
    // and rectangles in place.
    void make(bool nofade) {
        install_platform_services(world);
        auto& o = world.create_object("Bar");
        group = &o.add<PanelGroup>();
        auto& c = world.create_object("Change", &o);
        auto& f = world.create_object("Final", &o);
        rect_change = &c.add<UiRect>();
        change = &c.add<Slider>();
        rect_final = &f.add<UiRect>();
        final_ = &f.add<Slider>();
        bar = &o.add<GUI_HealthBar>();
        bar->bool_nofade = nofade;
        bar->sld_change = change;
        bar->sld_final = final_;
        bar->rect_change = rect_change;
        bar->rect_final = rect_final;
        world.awaken(o);
        world.step();
    }
};

TEST_F(Bar, SetInitialSizesTheRectanglesAndSliders) {
    make(false);
    bar->SetInitial(80);
    EXPECT_EQ(rect_final->size, glm::vec3(80.0f, 10.0f, 0.0f));
    EXPECT_EQ(rect_change->size, glm::vec3(80.0f, 10.0f, 0.0f));
    EXPECT_EQ(final_->max_value, 80.0f);
    EXPECT_EQ(change->value, 80.0f);
}

TEST_F(Bar, TheChangeSliderHoldsForThirtySixFramesAndARepeatedHitRestartsTheHold) {
    make(false);
    bar->SetInitial(80);
    EXPECT_EQ(group->opacity, 0.0f) << "invisible until its first hit";
    bar->SetDamage(60, 100);
    EXPECT_EQ(group->opacity, 1.0f);
    EXPECT_EQ(final_->value, 60.0f);
    // The old value must survive all 36 steps; the 37th, below, moves the slider.
    for (int frame = 1; frame <= 36; ++frame) {
        world.step();
        ASSERT_EQ(change->value, 80.0f) << frame;
    }
    world.step();
    EXPECT_EQ(change->value, 60.0f);

    bar->SetDamage(50, 100);
    world.run_frames(10);
    bar->SetDamage(40, 100);
    EXPECT_EQ(final_->value, 40.0f);
    // These frames end 46 after the first hit of the series. Without the restart the slider would
    // have moved at frame 37, before this check.
    world.run_frames(36);
    EXPECT_EQ(change->value, 60.0f) << "still the value from before the series";
    world.step();
    EXPECT_EQ(change->value, 40.0f);
}

TEST_F(Bar, NoFadeBarKeepsItsOpacity) {
    make(true);
    EXPECT_EQ(group->opacity, 1.0f);
    // A value that is neither hidden nor fully shown would expose a change in either direction.
    group->opacity = 0.5f;
    bar->SetDamage(10, 100);
    EXPECT_EQ(group->opacity, 0.5f);
}

}  // namespace
}  // namespace vezu
