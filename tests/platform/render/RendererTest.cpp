#include "platform/render/Renderer.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/Camera.hpp"
#include "platform/content/Content.hpp"
#include "platform/debug/Overlay.hpp"
#include "platform/look/Light.hpp"
#include "platform/look/Shape.hpp"
#include "platform/look/Sky.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/nav/NavSurface.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBody.hpp"
#include "platform/physics/TriggerVolume.hpp"
#include "platform/render/DebugGeometry.hpp"
#include "platform/render/FontPath.hpp"
#include "platform/render/GlTestContext.hpp"
#include "platform/ui/Image.hpp"
#include "platform/ui/Joystick.hpp"
#include "platform/ui/Slider.hpp"
#include "platform/ui/Text.hpp"
#include "support/UiScene.hpp"

namespace vezu {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

// A world seen by a camera at the origin looking along +z, under a black sky with no ambient
// light and a white key light shining the way the camera looks; a canvas "UI" of 320x180 units
// (one unit a pixel).
struct RenderScene : test::UiScene {
    test::GlTestContext gl{kWidth, kHeight};
    Renderer renderer{test::gl_context_current};
    SceneObject& camera = world.spawn_object("Camera");
    SceneObject& sky = world.spawn_object("Sky");
    SceneObject& key = world.spawn_object("Key");

    RenderScene() : test::UiScene(kWidth, kHeight) {
        ui.get<Canvas>()->design_width = kWidth;
        ui.get<Canvas>()->design_height = kHeight;
        camera.set_tag("MainCamera");
        camera.add<Camera>();
        Sky& s = sky.add<Sky>();
        s.colour = glm::vec3(0.0f);
        s.ambient = glm::vec3(0.0f);
        key.add<Light>();
        if (!gl.ok) return;
        std::string reason;
        const std::string font = find_font_path(default_content_root(), reason);
        std::string error;
        ready = renderer.init(font, error);
        init_error = error;
    }

    // Red by default, so that red() can tell the shape from the black sky and from white UI. The
    // caller changes size, opacity and the rest through the returned object.
    SceneObject& shape(const std::string& name, ShapeKind kind, glm::vec3 at, glm::vec3 colour = {1, 0, 0}) {
        SceneObject& o = world.spawn_object(name);
        o.place().set_local_position(at);
        Shape& s = o.add<Shape>();
        s.kind = kind;
        s.colour = colour;
        return o;
    }

    // Binds before every draw and reads straight after it, so each call returns a picture of the
    // world as it stands now. No world step is run: a change must show without one.
    std::vector<std::uint8_t> draw() {
        gl.bind();
        renderer.draw(world, kWidth, kHeight);
        return gl.read();
    }
    glm::ivec4 centre(const std::vector<std::uint8_t>& p) const {
        return gl.pixel(p, kWidth / 2, kHeight / 2);
    }

    // Pixels of the picture that are not the black sky, inside and outside a rectangle.
    std::pair<int, int> lit_inside_outside(const std::vector<std::uint8_t>& p, const ScreenRect& r) const {
        // A pixel is tested at its middle, so pixel 100 counts as 100.5 and a rectangle starting
        // at 100 contains it while pixel 99 at 99.5 falls outside.
        int inside = 0, outside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The three colour channels are summed and alpha is left out, because the empty
                // sky reads as 0, 0, 0 with alpha 255.
                const glm::ivec4 c = gl.pixel(p, x, y);
                if (c.x + c.y + c.z == 0) continue;
                (r.contains({x + 0.5f, y + 0.5f}) ? inside : outside)++;
            }
        return {inside, outside};
    }

    bool ready = false;
    std::string init_error;
};

// A macro and not a function, since GTEST_SKIP and ASSERT_TRUE return from the function they stand
// in and must end the test itself. Inside a loop it therefore ends the whole test, not one round.
// It expands to two statements, so it cannot be the sole body of an unbraced if.
#define SKIP_WITHOUT_GL(s)                                                    \
    if (!(s).gl.ok) GTEST_SKIP() << "no OpenGL context here: " << (s).gl.why; \
    ASSERT_TRUE((s).ready) << (s).init_error

// Asks for a clear lead of red and not for an exact value, as lighting changes the brightness. For
// example 90, 20, 20 passes, 90, 30, 0 fails because 90 is not more than 3 times 30, and white
// fails too.
bool red(const glm::ivec4& c) {
    return c.x > 80 && c.x > 3 * c.y && c.x > 3 * c.z;
}

TEST(Renderer, EveryShapeKindInFrontOfTheCameraFillsTheCentreLitFromTheFront) {
    const ShapeKind kinds[] = {ShapeKind::box, ShapeKind::sphere, ShapeKind::capsule, ShapeKind::cylinder,
                               ShapeKind::cone};
    // Near, and far enough for the coarse meshes.
    for (float distance : {5.0f, 60.0f})
        for (ShapeKind kind : kinds) {
            // A fresh scene for each pair of kind and distance, so no earlier shape can stand in
            // front of the one being tested.
            RenderScene s;
            SKIP_WITHOUT_GL(s);
            // The size grows with the distance, 1 at 5 and 12 at 60, so the shape covers the same
            // share of the view both times and the centre pixel stays well inside it.
            s.shape("Thing", kind, {0, 0, distance}).get<Shape>()->size = glm::vec3(distance / 5.0f);
            const auto picture = s.draw();
            // Faces turned away from the light would be black: a wrong winding shows here.
            const glm::ivec4 c = s.centre(picture);
            EXPECT_TRUE(red(c)) << static_cast<int>(kind) << " at " << distance << ": " << c.x << "," << c.y
                                << "," << c.z;
            // GL keeps an error flag until it is read, so one check after the draw also catches
            // errors raised by earlier calls in it.
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
}

TEST(Renderer, AGroundPlaneSeenFromAboveIsDrawn) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    s.camera.place().set_local_position({0, 5, 0});
    s.camera.place().set_local_euler_angles({90, 0, 0});  // looking down
    // The light must be turned down as well. Shining along +z it would run parallel to the ground,
    // and with no ambient light the plane would stay black.
    s.key.place().set_local_euler_angles({90, 0, 0});
    SceneObject& ground = s.shape("Ground", ShapeKind::plane, {0, 0, 0});
    ground.get<Shape>()->size = {20, 1, 20};
    EXPECT_TRUE(red(s.centre(s.draw())));
}

TEST(Renderer, WhatIsSwitchedOffOrInvisibleIsNotDrawn) {
    // Each row names one way to make a visible box vanish. The functions act on the live object
    // between two draws, with no world step, so the next draw must already leave it out.
    const struct {
        const char* name;
        std::function<void(SceneObject&)> off;
    } cases[] = {
        {"object switched off", [](SceneObject& o) { o.set_active(false); }},
        {"shape disabled", [](SceneObject& o) { o.get<Shape>()->set_enabled(false); }},
        {"opacity 0", [](SceneObject& o) { o.get<Shape>()->opacity = 0.0f; }},
        {"destroyed now", [](SceneObject& o) { o.world().destroy_now(o); }},
        {"scaled to nothing", [](SceneObject& o) { o.place().set_local_scale(glm::vec3(0.0f)); }},
    };
    for (const auto& c : cases) {
        RenderScene s;
        SKIP_WITHOUT_GL(s);
        SceneObject& box = s.shape("Box", ShapeKind::box, {0, 0, 5});
        // Proves that the box was visible first; without this a black centre afterwards would say
        // nothing about the switch.
        ASSERT_TRUE(red(s.centre(s.draw()))) << c.name;
        c.off(box);
        EXPECT_EQ(s.centre(s.draw()), glm::ivec4(0, 0, 0, 255)) << c.name;
    }
}

TEST(Renderer, ShapesFollowTheirParentsWorldPlace) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    SceneObject& parent = s.world.spawn_object("Parent");
    parent.place().set_local_position({100, 0, 5});
    SceneObject& child = s.shape("Child", ShapeKind::box, {0, 0, 0});
    // False keeps the child's local position, so it jumps from the origin to its parent's place at
    // x 100, far out of view. With the world place kept it would not follow here.
    child.set_parent(&parent, false);
    EXPECT_FALSE(red(s.centre(s.draw())));
    // Only the parent is moved. The child's own fields stay as they were, so the renderer has to
    // use the composed world place.
    parent.place().set_local_position({0, 0, 5});
    EXPECT_TRUE(red(s.centre(s.draw())));
}

TEST(Renderer, TwoHundredShapesOfOneKindCostAHandfulOfDrawCalls) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    // Lays the boxes out as a grid of 20 columns and 10 rows: box 45 gets x 5 - 10 = -5 and y 2 -
    // 5 = -3, all at depth 30.
    for (int i = 0; i < 200; ++i)
        s.shape("Box" + std::to_string(i), ShapeKind::box, {(i % 20) - 10.0f, (i / 20) - 5.0f, 30.0f});
    s.draw();
    // The shadow map and the view: one draw each.
    EXPECT_LE(s.renderer.stats().draw_calls, 3);
    // A box has 6 faces of 2 triangles, so 200 boxes make at least 2400. It is a lower bound
    // because the shadow pass may add its own.
    EXPECT_GE(s.renderer.stats().triangles, 200 * 12);
    for (int i = 0; i < 50; ++i)
        s.shape("Ball" + std::to_string(i), ShapeKind::sphere, {0, 0, 40.0f + i});
    s.draw();
    // A second kind of shape may add two draws, again one for the shadow map and one for the view,
    // however many balls there are.
    EXPECT_LE(s.renderer.stats().draw_calls, 5);
}

TEST(Renderer, TranslucentShapesBlendOverWhatIsBehind) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    // Full emission makes both colours independent of the light and of the shadow the front box
    // could throw on the back one.
    s.shape("Back", ShapeKind::box, {0, 0, 8}, {0, 0, 1}).get<Shape>()->emissive = 1.0f;
    Shape& front = *s.shape("Front", ShapeKind::box, {0, 0, 4}, {1, 0, 0}).get<Shape>();
    front.opacity = 0.5f;
    front.emissive = 1.0f;
    const glm::ivec4 c = s.centre(s.draw());
    // Both channels must be present: an opaque front box would leave no blue, and a missing one no
    // red.
    EXPECT_GT(c.x, 60);
    EXPECT_GT(c.z, 60);
}

TEST(Renderer, TheSkyClearsAndFogTurnsFarShapesToItsColour) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    Sky& sky = *s.sky.get<Sky>();
    sky.colour = {0, 0, 1};
    // Exact equality holds here because the centre shows nothing but the clear colour.
    EXPECT_EQ(s.centre(s.draw()), glm::ivec4(0, 0, 255, 255));
    sky.fog_colour = {0, 1, 0};
    sky.fog_start = 1;
    sky.fog_end = 10;
    // The box stands at 30, well past fog_end at 10, so the fog covers its own red completely. The
    // sky is still blue, so a green centre can come only from the fogged box.
    s.shape("Far", ShapeKind::box, {0, 0, 30}).get<Shape>()->emissive = 1.0f;
    EXPECT_EQ(s.centre(s.draw()), glm::ivec4(0, 255, 0, 255));
}

TEST(Renderer, TheKeyLightCastsAShadow) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    // Looking straight down on the ground under a light that falls one step toward +z for every
    // two down: a slab 3 up and 1.5 toward -z shades the centre without hiding it.
    s.camera.place().set_local_position({0, 10, 0});
    s.camera.place().set_local_euler_angles({90, 0, 0});
    // The tangent of 63.435 degrees is 2, which gives the slope of two down for one forward.
    s.key.place().set_local_euler_angles({63.435f, 0, 0});
    s.shape("Ground", ShapeKind::plane, {0, 0, 0}).get<Shape>()->size = {40, 1, 40};
    // Taken before the slab exists, as the brightness the shaded picture is measured against.
    const glm::ivec4 open = s.centre(s.draw());
    // Falling 3 units carries the shadow 1.5 toward +z, from z -1.5 to 0, the centre of the view.
    // The slab itself covers z -1.9 to -1.1, so the camera's line straight down at z 0 passes it
    // by.
    s.shape("Slab", ShapeKind::box, {0, 3, -1.5f}).get<Shape>()->size = {3, 0.1f, 0.8f};
    const glm::ivec4 shaded = s.centre(s.draw());
    EXPECT_GT(open.x, 150);
    EXPECT_LT(shaded.x, open.x / 3);
}

// Both qualities draw the same scene: the shadow, a point light on what it reaches and not on
// what it does not, and a ground far wider than the view with no gap where its tiles meet. The
// quality switches between two pictures of one renderer, as an options page would.
TEST(Renderer, BothQualitiesShowTheShadowThePointLightsAndTheWholeGround) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    s.camera.place().set_local_position({0, 10, 0});
    s.camera.place().set_local_euler_angles({90, 0, 0});
    s.key.place().set_local_euler_angles({63.435f, 0, 0});
    // The key light shows in red, the lamp in green, a gap in the ground as the sky's blue.
    s.key.get<Light>()->intensity = 0.5f;
    s.key.get<Light>()->colour = {1, 0, 0};
    s.sky.get<Sky>()->colour = {0, 0, 1};
    // A wide box as the levels' grounds are, seen from above: every pixel of the view is on it.
    SceneObject& ground = s.shape("Ground", ShapeKind::box, {0, -0.5f, 0}, {1, 1, 1});
    ground.get<Shape>()->size = {100, 1, 100};
    s.shape("Slab", ShapeKind::box, {0, 3, -1.5f}).get<Shape>()->size = {3, 0.1f, 0.8f};
    // A green lamp low over the right of the view; its reach ends well before the left edge.
    SceneObject& lamp = s.world.spawn_object("Lamp");
    lamp.place().set_local_position({4, 1, 0});
    Light& light = lamp.add<Light>();
    light.kind = LightKind::point;
    light.colour = {0, 1, 0};
    light.intensity = 2;
    light.range = 4;
    for (RenderQuality quality : {RenderQuality::low, RenderQuality::high, RenderQuality::low}) {
        SCOPED_TRACE(name_of(quality));
        s.renderer.set_quality(quality);
        const auto picture = s.draw();
        int gaps = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                gaps += s.gl.pixel(picture, x, y).z > 50 ? 1 : 0;
        EXPECT_EQ(gaps, 0);
        const glm::ivec4 shaded = s.centre(picture);
        const glm::ivec4 open = s.gl.pixel(picture, kWidth / 2, kHeight / 5);
        EXPECT_LT(shaded.x, open.x / 2) << shaded.x << " vs " << open.x;
        // The camera looks down with its top toward +z: +x is the picture's right.
        const glm::ivec4 under_lamp = s.gl.pixel(picture, kWidth / 2 + 70, kHeight / 2 + 20);
        const glm::ivec4 beyond = s.gl.pixel(picture, 20, kHeight / 2 + 20);
        EXPECT_GT(under_lamp.y, 100) << under_lamp.y;
        EXPECT_LT(beyond.y, 10) << beyond.y;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A window's screenshot reads the framebuffer that was bound before the frame, whatever the
// renderer drew through on the way.
TEST(Renderer, AFrameLeavesTheFramebufferBindingsAsItFoundThemAtEitherQuality) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    s.shape("Thing", ShapeKind::box, {0, 0, 5});
    for (RenderQuality quality : {RenderQuality::low, RenderQuality::high}) {
        SCOPED_TRACE(name_of(quality));
        s.renderer.set_quality(quality);
        s.gl.bind();
        GLint draw_before = 0, read_before = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_before);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_before);
        s.renderer.draw(s.world, kWidth, kHeight);
        GLint draw_after = 0, read_after = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_after);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_after);
        EXPECT_EQ(draw_after, draw_before);
        EXPECT_EQ(read_after, read_before);
        // Read as a screenshot would, without binding anything first.
        std::vector<std::uint8_t> pixels(4);
        glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_GT(pixels[0], 80);
    }
}

TEST(Renderer, TextDrawsInsideItsRectangleOnly) {
    // The rows cover a text that fits, one line that runs past the sides because it may not wrap,
    // and wrapped lines that run past the bottom.
    const struct {
        const char* text;
        bool wrap;
        TextAlign align;
    } cases[] = {
        {"Vezu", true, TextAlign::center},
        {"A line far too long to fit inside so narrow a box, cut at its edges", false, TextAlign::left},
        {"Words wrap onto the next lines and run out at the bottom of the box", true, TextAlign::right},
    };
    for (const auto& c : cases) {
        RenderScene s;
        SKIP_WITHOUT_GL(s);
        // A note from the renderer about its font ends the test, since the glyphs cannot be relied
        // on then.
        if (!s.renderer.font_note().empty()) GTEST_SKIP() << s.renderer.font_note();
        SceneObject& label = s.element("Label", s.ui, {160, 90}, {120, 50});
        Text& t = label.add<Text>();
        t.text = c.text;
        t.size = 30;
        t.wrap = c.wrap;
        t.align = c.align;
        // Asks the layout for the rectangle, so the pixels are compared with the place the UI code
        // itself gives the label.
        const ScreenRect rect = *UiRect::screen_rect_of(label);
        // The label is the one visible thing in this scene, so any lit pixel outside the rectangle
        // is text that was not cut off.
        const auto [inside, outside] = s.lit_inside_outside(s.draw(), rect);
        EXPECT_GT(inside, 40) << c.text;
        EXPECT_EQ(outside, 0) << c.text;
    }
}

// The pause's banner is the interface's own text: the same glyphs a canvas Text of its size
// draws there, white on a dark band laid over the interface across the middle.
TEST(Renderer, TheBannerIsTheCanvasTextOverADarkBandAcrossTheMiddle) {
    const auto bright = [](const std::vector<std::uint8_t>& p, const test::GlTestContext& gl) {
        std::vector<bool> out;  // across the band only
        for (int y = 72; y < 108; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const glm::ivec4 c = gl.pixel(p, x, y);
                out.push_back(c.x > 200 && c.y > 200 && c.z > 200);
            }
        return out;
    };
    RenderScene text;
    SKIP_WITHOUT_GL(text);
    if (!text.renderer.font_note().empty()) GTEST_SKIP() << text.renderer.font_note();
    // The banner's size at this height: its 24-pixel least, on a band 1.6 lines high.
    Text& t = text.element("Label", text.ui, {160, 90}, {320, 38.4f}).add<Text>();
    t.text = "Paused";
    t.size = 24;
    t.colour = glm::vec3(1.0f);
    const std::vector<bool> expected = bright(text.draw(), text.gl);

    RenderScene banner;
    banner.renderer.set_banner("Paused");
    const std::vector<bool> got = bright(banner.draw(), banner.gl);
    int glyphs = 0, differ = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
        glyphs += expected[k] ? 1 : 0;
        differ += expected[k] != got[k] ? 1 : 0;
    }
    EXPECT_GT(glyphs, 60);
    EXPECT_LE(differ, glyphs / 20) << "the banner's glyphs are not the canvas font's";
    // Over a white interface: darkened across the middle, as it was above and below the band.
    banner.element("Panel", banner.ui, {160, 90}, {320, 180}).add<Image>().colour = glm::vec3(1.0f);
    const std::vector<std::uint8_t> shown = banner.draw();
    EXPECT_LT(banner.gl.pixel(shown, 20, 90).x, 140);
    EXPECT_GT(banner.gl.pixel(shown, 20, 20).x, 240);
    EXPECT_GT(banner.gl.pixel(shown, 20, 160).x, 240);
    banner.renderer.set_banner("");
    EXPECT_GT(banner.gl.pixel(banner.draw(), 20, 90).x, 240) << "an empty banner draws nothing";
}

TEST(Renderer, APanelGroupsOpacityMultipliesIntoEverythingBelowIt) {
    // The limits are for the red channel at the centre. They are ranges, so the test does not
    // depend on the exact blending.
    const struct {
        float opacity;
        int min_red, max_red;
    } cases[] = {{1.0f, 250, 255}, {0.5f, 150, 215}, {0.0f, 0, 0}};
    for (const auto& c : cases) {
        RenderScene s;
        SKIP_WITHOUT_GL(s);
        SceneObject& panel = s.panel("Panel", s.ui);
        panel.get<PanelGroup>()->opacity = c.opacity;
        // The image sits one level below the group and the text two levels below, so the opacity
        // has to pass through an element without a group of its own.
        SceneObject& inner = s.element("Inner", panel, {160, 90}, {100, 100});
        inner.add<Image>().colour = {1, 0, 0};
        SceneObject& label = s.element("Label", inner, {50, 50}, {100, 100});
        label.add<Text>().text = "Hi";
        const auto picture = s.draw();
        const int r = s.centre(picture).x;
        EXPECT_GE(r, c.min_red) << c.opacity;
        EXPECT_LE(r, c.max_red) << c.opacity;
        if (c.opacity == 0.0f) {
            // At opacity 0 the whole picture is searched and not just the centre, so a stray glyph
            // or edge would be found as well.
            const auto [inside, outside] = s.lit_inside_outside(picture, {{0, 0}, {kWidth, kHeight}});
            EXPECT_EQ(inside + outside, 0);
        }
    }
}

TEST(Renderer, ImagesHaveRoundedCornersAndButtonsShowTheirState) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    std::vector<int> clicks;
    // A white image of 100 by 60 around 160, 90 covers x 110 to 210 and y 60 to 120. The clicks
    // vector is declared first because the button reports into it.
    Button& button = s.button("Button", s.ui, {160, 90}, clicks, {100, 60});
    Image& image = button.object().add<Image>();
    image.corner_radius = 20;
    auto picture = s.draw();
    const glm::ivec4 normal = s.centre(picture);
    EXPECT_EQ(normal, glm::ivec4(255, 255, 255, 255));
    // The very corner lies outside the rounding; a little inside the edge is filled.
    EXPECT_EQ(s.gl.pixel(picture, 111, 61).x, 0);
    // With radius 20 the corner circle is centred at 130, 80. Pixel 111, 61 lies about 26 away
    // from it and is cut off, while x 140 is already on the straight part of the edge.
    EXPECT_EQ(s.gl.pixel(picture, 140, 61).x, 255);

    // The press has to be drawn between down and up, as the pressed look lasts only while the
    // pointer is held. Both happen on the same spot, which makes exactly one click.
    s.canvas.pointer_down({160, 90});
    const glm::ivec4 pressed = s.centre(s.draw());
    s.canvas.pointer_up({160, 90});
    EXPECT_LT(pressed.x, normal.x);
    EXPECT_EQ(clicks.size(), 1u);

    // Three steps of brightness are expected: normal is brightest, pressed is darker and disabled
    // is darker still.
    button.set_interactable(false);
    const glm::ivec4 disabled = s.centre(s.draw());
    EXPECT_LT(disabled.x, pressed.x);
}

TEST(Renderer, SlidersFillToTheirValueAndTheJoystickKnobFollowsTheFinger) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    Slider& slider = s.element("Bar", s.ui, {160, 160}, {200, 20}).add<Slider>();
    // An invisible background leaves the pixels past the fill black, so they can be told from the
    // filled part by red alone.
    slider.back_opacity = 0.0f;
    slider.fill_colour = {1, 0, 0};
    // The bar runs from x 60 to 260, so a quarter of it fills up to x 110: pixel 70 is inside the
    // fill and pixel 150 is beyond it.
    slider.set_value(0.25f);
    Joystick& stick = s.element("Stick", s.ui, {160, 60}, {100, 100}).add<Joystick>();
    stick.radius = 40;
    stick.knob_size = 20;
    stick.knob_opacity = 1.0f;
    // The base is hidden so that only the knob lights pixels within the stick's rectangle.
    stick.base_opacity = 0.0f;
    auto picture = s.draw();
    EXPECT_TRUE(red(s.gl.pixel(picture, 70, 160)));  // a quarter along
    EXPECT_EQ(s.gl.pixel(picture, 150, 160).x, 0);   // past the value
    EXPECT_EQ(s.gl.pixel(picture, 160, 60).x, 255);  // the knob at rest
    s.canvas.pointer_down({160, 60});
    // Moves the finger 40 to the right, exactly the radius, so the knob stops under it. The knob
    // is 20 wide and no longer touches its resting place at x 160.
    s.canvas.pointer_move({200, 60});
    picture = s.draw();
    EXPECT_EQ(s.gl.pixel(picture, 160, 60).x, 0);
    EXPECT_EQ(s.gl.pixel(picture, 200, 60).x, 255);
}

TEST(Renderer, ACanvasInTheWorldIsDrawnAtItsPlace) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    SceneObject& bar = s.world.spawn_object("HealthBar");
    bar.place().set_local_position({0, 0, 5});
    // Turns the canvas toward the camera at the origin. Facing the other way, its left and right
    // would be swapped and the fill would show on the wrong side.
    bar.place().look_at({0, 0, 0});
    Canvas& c = bar.add<Canvas>();
    // At this scale the bar of 100 by 20 units measures 1 by 0.2 in the world.
    c.world_scale = 0.01f;
    SceneObject& fill = s.element("Fill", bar, {0, 0}, {100, 20});
    // Both anchors at the same middle point keep the element at its own size, centred on the
    // canvas, instead of stretching it with its parent.
    fill.get<UiRect>()->anchor_min = fill.get<UiRect>()->anchor_max = {0.5f, 0.5f, 0};
    Slider& sld = fill.add<Slider>();
    sld.fill_colour = {1, 0, 0};
    sld.back_opacity = 0.0f;
    sld.set_value(0.5f);
    const auto picture = s.draw();
    // The left half, read from the camera, is filled: left of the centre red, right of it not.
    EXPECT_TRUE(red(s.gl.pixel(picture, kWidth / 2 - 5, kHeight / 2)));
    EXPECT_FALSE(red(s.gl.pixel(picture, kWidth / 2 + 5, kHeight / 2)));
    EXPECT_EQ(s.gl.pixel(picture, kWidth / 2, kHeight / 2 + 20).x, 0);
}

TEST(Renderer, TheOverlayIsDrawnOnlyWhenShown) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    Overlay& overlay = *s.world.service<Overlay>();
    overlay.set_enabled(true);
    overlay.set_color(0, 1, 0, 1);
    // The shapes are recorded once and then drawn twice, hidden and shown, so hiding them must not
    // throw them away. Enabling the overlay is not enough to get them on screen; the renderer has
    // a switch of its own.
    overlay.solid_sphere({0, 0, 5}, 1.0f);
    overlay.line({-1, -1, 5}, {1, -1, 5});
    EXPECT_EQ(s.centre(s.draw()).y, 0);
    s.renderer.set_overlay_shown(true);
    EXPECT_GT(s.centre(s.draw()).y, 200);
}

// Pixels of a drawn debug colour (lines are one pixel wide and drawn opaque over the black sky).
bool of_colour(const glm::ivec4& c, const glm::vec4& colour) {
    // Alpha scales the colour as blending over black does: 0.5, 1, 0 with alpha 0.5 gives about
    // 64, 128, 0. Each channel may be off by less than 12, and over any other background the
    // result would not match.
    const glm::vec3 want = glm::vec3(colour) * colour.w * 255.0f;
    return std::abs(c.x - want.x) < 12 && std::abs(c.y - want.y) < 12 && std::abs(c.z - want.z) < 12;
}

TEST(Renderer, PhysicsVolumesAreDrawnAsOutlinesInTheirKindsColourWhereTheyAreAndOnlyWhenShown) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    // Returns the component so that the caller can set its fields before the world step below
    // builds the volumes.
    auto volume = [&](const std::string& name, glm::vec3 at) -> TriggerVolume& {
        SceneObject& o = s.world.spawn_object(name);
        o.place().set_local_position(at);
        return o.add<TriggerVolume>();
    };
    // A trigger sphere right of the view's centre, a solid box left of it, a body below it.
    TriggerVolume& zone = volume("Zone", {2.5f, 0, 8});
    zone.shape = VolumeShape::sphere;
    zone.radius = 1.0f;
    zone.is_trigger = true;
    volume("Crate", {-2.5f, 0, 8}).size = glm::vec3(1.5f);
    TriggerVolume& hero = volume("Hero", {0, -2.2f, 8});
    hero.shape = VolumeShape::capsule;
    hero.radius = 0.4f;
    hero.height = 1.6f;
    // The body turns this volume into the third kind. Gravity is off so that the step does not
    // move it out of the region where its outline is counted.
    hero.object().add<PhysicsBody>().use_gravity = false;
    // Built with their fields at the next physics step.
    s.world.step();

    const auto off = s.draw();
    // The baseline for counting the extra draw, taken with the same scene while the outlines are
    // off.
    const int calls_off = s.renderer.stats().draw_calls;
    EXPECT_EQ(s.lit_inside_outside(off, {{0, 0}, {kWidth, kHeight}}).first, 0) << "nothing drawn when off";
    s.renderer.set_physics_shown(true);
    const auto on = s.draw();
    EXPECT_EQ(s.renderer.stats().draw_calls, calls_off + 1) << "every outline in one draw";
    // Matching pixels per region of the picture. The rows below name the region they expect
    // through a pointer to one of these members.
    struct Count {
        int left = 0, right = 0, below = 0;
    };
    auto count = [&](const glm::vec4& colour) {
        Count n;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!of_colour(s.gl.pixel(on, x, y), colour)) continue;
                // Rows below 66 belong to the body. This is asked first because the body straddles
                // the middle column and would otherwise be split between left and right.
                if (y < kHeight / 2 - 24)
                    ++n.below;
                else if (x < kWidth / 2)
                    ++n.left;
                else
                    ++n.right;
            }
        return n;
    };
    const struct {
        const char* name;
        glm::vec4 colour;
        int Count::*where;
    } cases[] = {{"trigger", debug_colour::trigger, &Count::right},
                 {"solid", debug_colour::solid, &Count::left},
                 {"body", debug_colour::body, &Count::below}};
    for (const auto& c : cases) {
        const Count n = count(c.colour);
        EXPECT_GT(n.*c.where, 60) << c.name << ": its outline is where it is";
        // The sum of all regions equals the expected one only if the other two are zero, so a
        // colour used for the wrong volume fails here.
        EXPECT_EQ(n.left + n.right + n.below, n.*c.where) << c.name << ": and nowhere else";
    }
    // An outline is an outline: the sphere's middle stays dark.
    EXPECT_EQ(s.gl.pixel(on, kWidth / 2 + 49, kHeight / 2 + 12), glm::ivec4(0, 0, 0, 255));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Depth-tested: a wall in front hides the trigger behind it.
    s.shape("Wall", ShapeKind::box, {2.5f, 0, 5}, {0, 0, 1}).get<Shape>()->size = {5, 4, 0.2f};
    const auto hidden = s.draw();
    int lime = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            lime += of_colour(s.gl.pixel(hidden, x, y), debug_colour::trigger) ? 1 : 0;
    EXPECT_EQ(lime, 0);
}

TEST(Renderer, TheNavMeshLiesTranslucentOverTheFloorItCoversAndOnlyWhenShown) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    // Twelve up, twelve back and pitched 45 degrees down, the camera looks exactly at the origin,
    // where the walkable floor is.
    s.camera.place().set_local_position({0, 12, -12});
    s.camera.place().set_local_euler_angles({45, 0, 0});
    s.key.place().set_local_euler_angles({90, 0, 0});
    // A walkable floor in the middle, a wider red ground around it that is not.
    s.shape("Ground", ShapeKind::plane, {0, 0, 0}).get<Shape>()->size = {60, 1, 60};
    SceneObject& floor = s.world.spawn_object("Floor");
    // The surface is 1 high and centred at -0.5, so its top lies at height 0, level with the red
    // ground.
    floor.place().set_local_position({0, -0.5f, 0});
    floor.add<NavSurface>().size = {8, 1, 8};
    NavMesh& nav = *s.world.service<NavMesh>();
    // The mesh has to be built before the draws; if that fails there is nothing to show and the
    // test stops.
    ASSERT_TRUE(nav.build());

    const auto off = s.draw();
    const int calls_off = s.renderer.stats().draw_calls;
    s.renderer.set_navmesh_shown(true);
    const auto on = s.draw();
    EXPECT_EQ(s.renderer.stats().draw_calls, calls_off + 2) << "the floor and its edges, one draw each";
    // Over the walkable floor the ground turns bluer but still shows through; far out it is as before.
    const glm::ivec4 middle_off = s.centre(off), middle_on = s.centre(on);
    EXPECT_GT(middle_on.z, middle_off.z + 30);
    EXPECT_GT(middle_on.x, 40) << "translucent: the red ground shows through";
    // A row near the top of the picture looks far past the 8 by 8 floor onto plain ground, so both
    // pictures must agree there exactly.
    const int edge_x = kWidth / 2, far_y = kHeight - 10;
    EXPECT_EQ(s.gl.pixel(on, edge_x, far_y), s.gl.pixel(off, edge_x, far_y));
    int edges = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const glm::ivec4 c = s.gl.pixel(on, x, y);
            edges += c.z > 200 && c.y > 120 ? 1 : 0;
        }
    EXPECT_GT(edges, 100) << "the polygons' edges are drawn brighter";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(Renderer, ASizeOfZeroDrawsNothingAndRaisesNoGlError) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    s.shape("Box", ShapeKind::box, {0, 0, 5});
    s.element("Panel", s.ui, {160, 90}, {100, 100}).add<Image>();
    // Covers both sides zero, each side zero alone, and a negative width.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 0}, {0, 180}, {320, 0}, {-5, 10}}) {
        s.gl.bind();
        s.renderer.draw(s.world, w, h);
        EXPECT_EQ(s.renderer.stats().draw_calls, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The same scene at its proper size does draw, so the zeros above came from the size and not
    // from an empty scene, and the renderer still works after them.
    s.draw();
    EXPECT_GT(s.renderer.stats().draw_calls, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(Renderer, WithoutAContextInitFailsWithOneLineAndDrawDoesNothing) {
    if (SDL_GL_GetCurrentContext() != nullptr) GTEST_SKIP() << "a context is current in this process";
    test::UiScene s;
    Renderer renderer{test::gl_context_current};
    std::string error;
    EXPECT_FALSE(renderer.init("", error));
    EXPECT_EQ(error, "no OpenGL context is current");
    renderer.draw(s.world, 320, 180);
    EXPECT_EQ(renderer.stats().draw_calls, 0);
}

TEST(Renderer, WithoutACameraOnlyTheSkyAndTheCanvasAreDrawn) {
    RenderScene s;
    SKIP_WITHOUT_GL(s);
    // Changing the tag leaves the camera component in place but no longer chosen for the view.
    s.camera.set_tag("Untagged");
    s.shape("Box", ShapeKind::box, {0, 0, 5});
    // The panel covers 30 to 50 in both directions, away from the centre, so the missing box and
    // the drawn panel are checked on separate pixels.
    s.element("Panel", s.ui, {40, 40}, {20, 20}).add<Image>();
    const auto picture = s.draw();
    EXPECT_EQ(s.centre(picture), glm::ivec4(0, 0, 0, 255));
    EXPECT_EQ(s.gl.pixel(picture, 40, 40).x, 255);
}

}  // namespace
}  // namespace vezu
