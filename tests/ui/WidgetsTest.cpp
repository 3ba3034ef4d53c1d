/*
 * Runs four UI components in a simulated world and checks their effect on opacity, grid sizes,
 * facing and log lines. The object under test is created, given its components and settings, and
 * only then awakened, so start-up code meets the prepared values. Time then advances by single
 * frames or up to a given clock time.
 */
#include <gtest/gtest.h>

#include "platform/PlatformComponents.hpp"
#include "platform/camera/CameraViews.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/GridLayout.hpp"
#include "platform/ui/PanelGroup.hpp"
#include "support/Recorder.hpp"
#include "ui/GUI_ButtonClickCounter.hpp"
#include "ui/GUI_Fade.hpp"
#include "ui/GUI_FlexibleGrid.hpp"
#include "ui/GUI_LookAt.hpp"

namespace vezu {
namespace {

struct Widgets : ::testing::Test {
    World world{test::quiet_config()};
    void SetUp() override { install_platform_services(world); }
};

TEST_F(Widgets, FadeOutCountsFramesAndReleasesInputAfterTheTimer) {
    auto& o = world.create_object("Cover");
    auto& group = o.add<PanelGroup>();
    group.opacity = 0.0f;
    auto& fade = o.add<GUI_Fade>();
    world.awaken(o);
    EXPECT_EQ(group.opacity, 1.0f) << "the cover starts opaque";
    world.step();
    fade.Fade(true, 1.0f);
    EXPECT_TRUE(group.blocks_input);
    int frames = 0;
    // Opacity falls by 1/45 a frame in a one-second fade, so it reaches 0 at frame 45 while the
    // timer still runs. The cap of 200 ends the loop if fading() never clears.
    while (fade.fading() && frames < 200) {
        world.step();
        ++frames;
        if (frames == 45) {
            EXPECT_NEAR(group.opacity, 0.0f, 1e-5f);
        }
    }
    // 51 steps of the timer, then the frame that ends the fade.
    EXPECT_EQ(frames, 52);
    EXPECT_FALSE(group.blocks_input);
    EXPECT_EQ(group.opacity, 0.0f);
}

TEST_F(Widgets, FadeInAddsItsStepAndZeroLengthEndsAtOnce) {
    auto& o = world.create_object("Cover");
    auto& group = o.add<PanelGroup>();
    auto& fade = o.add<GUI_Fade>();
    world.awaken(o);
    world.step();
    fade.Fade(false, 2.0f);
    EXPECT_EQ(group.opacity, 0.0f);
    world.step();
    // The step shrinks with the length: 1/45 a frame for one second, so 1/90 for two.
    EXPECT_NEAR(group.opacity, 1.0f / 90.0f, 1e-6f);

    // Opacity is 1/90 here, so the 1.0 below shows that fading out first resets the cover to
    // opaque.
    fade.Fade(true, 0.0f);
    world.step();
    EXPECT_FALSE(fade.fading());
    EXPECT_EQ(group.opacity, 1.0f) << "the step is never applied";
}

TEST_F(Widgets, FlexibleGridScalesOnceByTheAspectRatio) {
    struct Case {
        int width, height;
        float cell;
        int margin;
    };
    // At 1440x1080 the factor is about 1.3328: the cell becomes 133.28 and the margin 26.66, cut
    // to 26. At 1920x1080, 20 / 1.000363 is 19.99, cut to 19 rather than rounded.
    for (const Case& c : {Case{1920, 1080, 100.0f / 1.000363f, 19}, Case{1440, 1080, 133.28f, 26}}) {
        World w(test::quiet_config());
        install_platform_services(w);
        w.service<CameraViews>()->set_screen_size(c.width, c.height);
        auto& o = w.create_object("Grid");
        auto& grid = o.add<GridLayout>();
        grid.cell_size = {100.0f, 100.0f, 0.0f};
        grid.margin_left = 20;
        grid.margin_top = 40;
        o.add<GUI_FlexibleGrid>();
        w.awaken(o);
        // Three frames would expose repeated scaling: a second pass would take 133.28 to about
        // 177.6.
        w.run_frames(3);
        EXPECT_NEAR(grid.cell_size.x, c.cell, 0.05f) << c.width;
        EXPECT_EQ(grid.margin_left, c.margin) << c.width;
        EXPECT_GT(grid.margin_top, grid.margin_left) << "each side keeps its own margin";
    }
}

TEST_F(Widgets, LookAtFindsTheCameraAfterTwoSecondsThenFacesIt) {
    auto& camera = world.spawn_object("MainCamera");
    camera.set_tag("MainCamera");
    camera.place().set_position({10.0f, 0.0f, 0.0f});
    auto& o = world.create_object("Sign");
    auto& look = o.add<GUI_LookAt>();
    world.awaken(o);
    world.run_until(1.9);
    EXPECT_FALSE(look.has_target());
    EXPECT_NEAR(o.place().forward().z, 1.0f, 1e-5f) << "no turn in the first two seconds";
    world.run_until(2.1);
    EXPECT_TRUE(look.has_target());
    // The sign starts out facing +z and the camera lies along +x, so a completed turn gives a
    // forward x of 1.
    EXPECT_NEAR(o.place().forward().x, 1.0f, 1e-4f);
    world.run_until(3.1);
    EXPECT_FALSE(look.searching()) << "the search ends at its next run";
}

TEST_F(Widgets, ClickCounterLogsByCount) {
    auto& o = world.create_object("Button");
    auto& button = o.add<Button>();
    o.add<GUI_ButtonClickCounter>();
    world.awaken(o);
    // A count of 0 must log nothing, so four clicks leave three lines.
    for (int count : {1, 2, 3, 0})
        button.deliver_click(count);
    std::vector<std::string> lines;
    for (auto& l : world.log().lines())
        if (l.find("Clicked") != std::string::npos) lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"Single Clicked", "Double Clicked", "MultiClick Clicked"}));
}

}  // namespace
}  // namespace vezu
