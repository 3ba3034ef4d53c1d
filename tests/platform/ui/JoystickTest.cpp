/*
 * Turns drags on an on-screen stick into two input axes between -1 and 1 and checks the values.
 * The tests send pointer events to the canvas and read the axes with no world step between, so a
 * press or move has to write them at once. The offset from the stick's centre is divided by the
 * radius; letting go or switching the stick off brings the axes back to zero.
 */
#include "platform/ui/Joystick.hpp"

#include <gtest/gtest.h>

#include "platform/io/Input.hpp"
#include "support/UiScene.hpp"

namespace vezu {
namespace {

// A stick centred at (300, 300) with a radius of 100 canvas units.
struct StickScene : test::UiScene {
    Joystick& stick = element("Stick", ui, {300, 300}, {300, 300}).add<Joystick>();
    using test::UiScene::UiScene;

    glm::vec2 axes() const { return {input.axis("Horizontal"), input.axis("Vertical")}; }
};

TEST(Joystick, ADragFromTheCentreGivesBothAxes) {
    struct Case {
        const char* name;
        glm::vec2 at;  // screen pixels
        glm::vec2 axes;
    };
    const Case cases[] = {
        {"at the centre", {300, 300}, {0, 0}},
        {"half right", {350, 300}, {0.5f, 0}},
        {"full down", {300, 200}, {0, -1}},
        {"beyond the corner: each axis clamped", {500, 450}, {1, 1}},
        {"up and left", {270, 340}, {-0.3f, 0.4f}},
    };
    // (500, 450) lies 200 and 150 from the centre, which is 2 and 1.5 radii, so each axis is cut
    // to 1 on its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StickScene s;
        s.canvas.pointer_down({300, 300});
        s.canvas.pointer_move(c.at);
        EXPECT_NEAR(s.axes().x, c.axes.x, 1e-5);
        EXPECT_NEAR(s.axes().y, c.axes.y, 1e-5);
        s.canvas.pointer_up(c.at);
        EXPECT_EQ(s.axes(), glm::vec2(0.0f));
    }
}

TEST(Joystick, ThePressAloneDeflectsAndTheRadiusFollowsTheCanvasScale) {
    StickScene s(1280, 720);  // the stick's centre is at (200, 200), its radius 66.7 pixels
    s.canvas.pointer_down({200 + 50, 200});
    // 50 / 66.7 = 0.75 without any move event: the press itself is measured from the centre.
    EXPECT_NEAR(s.input.axis("Horizontal"), 0.75f, 1e-5);
}

TEST(Joystick, SwitchingTheStickOffWhileHeldReturnsTheAxesToRest) {
    StickScene s;
    s.canvas.pointer_down({350, 380});
    EXPECT_NE(s.axes(), glm::vec2(0.0f));
    s.stick.object().set_active(false);
    EXPECT_EQ(s.axes(), glm::vec2(0.0f));
    // The late release ends the first press, so the pointer_down below starts a new one.
    s.canvas.pointer_up({350, 380});

    s.stick.object().set_active(true);
    s.stick.interactable = false;
    s.canvas.pointer_down({350, 380});
    EXPECT_EQ(s.axes(), glm::vec2(0.0f));
}

TEST(Joystick, WritesTheAxesItIsGiven) {
    StickScene s;
    s.stick.horizontal_axis = "Turn";
    s.stick.vertical_axis = "Walk";
    s.canvas.pointer_down({300, 400});
    EXPECT_FLOAT_EQ(s.input.axis("Walk"), 1.0f);
    EXPECT_FLOAT_EQ(s.input.axis("Vertical"), 0.0f);
}

}  // namespace
}  // namespace vezu
