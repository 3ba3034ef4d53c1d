#include "platform/ui/UiFit.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/content/Content.hpp"
#include "platform/ui/Joystick.hpp"
#include "support/UiScene.hpp"

namespace vezu {
namespace {

using Insets = CameraViews::Insets;

// An element pinned to a corner of the canvas by its own corner, `gap` canvas units in.
SceneObject& cornered(test::UiScene& s, const std::string& name, glm::vec2 corner, glm::vec2 gap,
                      glm::vec2 size) {
    SceneObject& o = s.world.spawn_object(name, &s.ui);
    UiRect& r = o.add<UiRect>();
    r.anchor_min = r.anchor_max = r.pivot = {corner.x, corner.y, 0.0f};
    r.position = {corner.x > 0.5f ? -gap.x : gap.x, corner.y > 0.5f ? -gap.y : gap.y, 0.0f};
    r.size = {size.x, size.y, 0.0f};
    return o;
}

void expect_rect(const ScreenRect& r, glm::vec2 min, glm::vec2 max) {
    EXPECT_NEAR(r.min.x, min.x, 0.01f);
    EXPECT_NEAR(r.min.y, min.y, 0.01f);
    EXPECT_NEAR(r.max.x, max.x, 0.01f);
    EXPECT_NEAR(r.max.y, max.y, 0.01f);
}

// Each corner's element moves in by that corner's insets and no further; without a fit, or with
// safe_area off, it stays where the whole screen puts it.
TEST(UiFit, AnElementStaysInsideTheSafeArea) {
    struct Case {
        const char* name;
        glm::vec2 corner;
        Insets insets;
        bool fitted, safe_area;
        glm::vec2 min, max;  // expected on a 1920x1080 screen: a 100x50 element 10 in
    };
    const Case cases[] = {
        {"bottom left, no insets", {0, 0}, {}, true, true, {10, 10}, {110, 60}},
        {"bottom left past a notch and the home bar",
         {0, 0},
         {120, 0, 80, 40},
         true,
         true,
         {130, 50},
         {230, 100}},
        {"top right past a status bar and a notch",
         {1, 1},
         {0, 60, 90, 0},
         true,
         true,
         {1720, 960},
         {1820, 1010}},
        {"no fit: the whole screen", {0, 0}, {120, 0, 80, 40}, false, true, {10, 10}, {110, 60}},
        {"safe_area off", {1, 1}, {0, 60, 90, 0}, true, false, {1810, 1020}, {1910, 1070}},
        {"insets wider than the screen stop at its middle",
         {0, 0},
         {5000, 0, 0, 0},
         true,
         true,
         {970, 10},
         {1070, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::UiScene s;
        s.views.set_safe_insets(c.insets);
        SceneObject& e = cornered(s, "E", c.corner, {10, 10}, {100, 50});
        if (c.fitted) e.add<UiFit>().safe_area = c.safe_area;
        expect_rect(*UiRect::screen_rect_of(e), c.min, c.max);
    }
}

TEST(UiFit, InsetsThatAreNoLengthCountAsNone) {
    test::UiScene s;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s.views.set_safe_insets({-10.0f, nan, std::numeric_limits<float>::infinity(), 30.0f});
    EXPECT_EQ(s.views.safe_insets(), (Insets{0.0f, 0.0f, 0.0f, 30.0f}));
    s.views.set_dpi(nan);
    EXPECT_EQ(s.views.dpi(), 0.0f);
    s.views.set_dpi(-96.0f);
    EXPECT_EQ(s.views.dpi(), 0.0f);
}

// A 100x60 element (canvas units) in the bottom left corner, 20 in: it grows by the factor its
// least size asks for, its gap from the corner with it, and never shrinks.
TEST(UiFit, AnElementGrowsToItsLeastSizeOnTheGlass) {
    struct Case {
        const char* name;
        glm::ivec2 screen;
        float dpi, min_mm, min_short;
        float grow;
    };
    const Case cases[] = {
        // 9 mm at 254 dpi is 90 pixels; the element's short side is 60 pixels at 1080 high.
        {"a dense phone", {1920, 1080}, 254.0f, 9.0f, 0.0f, 1.5f},
        {"a desktop monitor: big enough already", {1920, 1080}, 96.0f, 9.0f, 0.0f, 1.0f},
        // 540 high: 30 pixels short side, 90 wanted.
        {"a small dense screen", {960, 540}, 254.0f, 9.0f, 0.0f, 3.0f},
        // No density: a share of the short side, 0.1 of 1080 = 108 against 60.
        {"no density: the short side", {1920, 1080}, 0.0f, 9.0f, 0.1f, 1.8f},
        {"no density and no share: as designed", {1920, 1080}, 0.0f, 9.0f, 0.0f, 1.0f},
        {"a density but no millimetres: as designed", {1920, 1080}, 254.0f, 0.0f, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::UiScene s(c.screen.x, c.screen.y);
        s.views.set_dpi(c.dpi);
        SceneObject& e = cornered(s, "E", {0, 0}, {20, 20}, {100, 60});
        UiFit& fit = e.add<UiFit>();
        fit.min_mm = c.min_mm;
        fit.min_short = c.min_short;
        EXPECT_NEAR(fit.grow(), c.grow, 1e-4f);
        const float px = static_cast<float>(c.screen.y) / 1080.0f * c.grow;
        expect_rect(*UiRect::screen_rect_of(e), {20 * px, 20 * px}, {120 * px, 80 * px});
    }
}

// Two buttons of one corner in one group grow together by what the smaller one needs, so the gap
// between them grows too and they never come to cover each other; one outside the group keeps
// its own size.
TEST(UiFit, AGroupGrowsAsOneAndKeepsItsGaps) {
    test::UiScene s;
    s.views.set_dpi(254.0f);  // 9 mm: 90 pixels
    SceneObject& big = cornered(s, "Big", {1, 0}, {20, 20}, {150, 150});
    SceneObject& small = cornered(s, "Small", {1, 0}, {190, 20}, {100, 60});
    SceneObject& alone = cornered(s, "Alone", {1, 1}, {20, 20}, {150, 150});
    for (SceneObject* o : {&big, &small, &alone}) {
        UiFit& f = o->add<UiFit>();
        f.min_mm = 9.0f;
        f.group = o == &alone ? "" : "actions";
    }
    EXPECT_NEAR(UiFit::grow_of(big), 1.5f, 1e-4f);
    EXPECT_NEAR(UiFit::grow_of(small), 1.5f, 1e-4f);
    EXPECT_NEAR(UiFit::grow_of(alone), 1.0f, 1e-4f);
    const ScreenRect b = *UiRect::screen_rect_of(big);
    const ScreenRect m = *UiRect::screen_rect_of(small);
    expect_rect(b, {1920 - 30 - 225, 30}, {1920 - 30, 30 + 225});
    EXPECT_NEAR(b.min.x - m.max.x, 20.0f * 1.5f, 0.01f) << "the gap grew with them";
    // A switched-off fit leaves the group.
    small.get<UiFit>()->set_enabled(false);
    EXPECT_NEAR(UiFit::grow_of(big), 1.0f, 1e-4f);
}

// What lies inside a grown button grows with it: its label keeps its share of the face.
TEST(UiFit, ALabelGrowsWithItsButton) {
    test::UiScene s;
    s.views.set_dpi(254.0f);
    SceneObject& button = cornered(s, "Button", {0, 0}, {0, 0}, {100, 60});
    button.add<UiFit>().min_mm = 9.0f;  // grows 1.5
    SceneObject& label = s.world.spawn_object("Label", &button);
    label.add<UiRect>().size = {80.0f, 40.0f, 0.0f};
    expect_rect(*UiRect::screen_rect_of(label), {15, 15}, {135, 75});
    EXPECT_NEAR(UiFit::scale_inside(label), 1.5f, 1e-5f);
}

// A stick that grows keeps its feel: a full deflection is its grown radius away.
TEST(UiFit, AGrownStickReachesFullDeflectionAtItsGrownRadius) {
    test::UiScene s;
    s.views.set_dpi(254.0f);
    SceneObject& o = cornered(s, "Stick", {0, 0}, {0, 0}, {60, 60});
    Joystick& stick = o.add<Joystick>();
    UiFit& fit = o.add<UiFit>();
    fit.min_mm = 9.0f;  // 90 pixels: grows 1.5
    const glm::vec2 centre = UiRect::screen_rect_of(o)->center();
    EXPECT_NEAR(centre.x, 45.0f, 0.01f);
    s.canvas.pointer_down(centre);
    s.canvas.pointer_move(centre + glm::vec2(stick.radius * 1.5f, 0.0f));
    EXPECT_NEAR(s.input.axis("Horizontal"), 1.0f, 1e-5f);
    s.canvas.pointer_move(centre + glm::vec2(stick.radius * 0.75f, 0.0f));
    EXPECT_NEAR(s.input.axis("Horizontal"), 0.5f, 1e-5f);
}

// Content: a fit without a rectangle to fit, and figures outside their ranges, name the field.
TEST(UiFit, BadContentNamesTheField) {
    struct Case {
        const char* components;
        const char* error;
    };
    const Case cases[] = {
        {R"({"type": "UiFit"})",
         "/children/0/children/0/components/0/type: UiFit needs a UiRect on the same object"},
        {R"({"type": "UiRect"}, {"type": "UiFit", "min_mm": 500})",
         "/children/0/children/0/components/1/min_mm"},
        {R"({"type": "UiRect"}, {"type": "UiFit", "min_short": 2})",
         "/children/0/children/0/components/1/min_short"},
        {R"({"type": "UiRect", "anchor_min": [0, 0, 0], "anchor_max": [1, 0, 0]}, {"type": "UiFit", "min_mm": 9})",
         "/children/0/children/0/components/1/min_mm: a least size needs an element pinned at a point"},
        {R"({"type": "UiRect"}, {"type": "UiFit", "safe_area": 1})",
         "/children/0/children/0/components/1/safe_area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.components);
        World world{test::quiet_config()};
        auto& content =
            world.emplace_service<ContentLibrary>(world, std::string(VEZU_SOURCE_DIR) + "/content");
        register_platform_components(content.registry());
        install_platform_services(world);
        const Json scene = Json::parse(std::string(R"({"name": "Scene", "children": [{"name": "UI",
            "components": [{"type": "Canvas"}], "children": [{"name": "E", "components": [)") +
                                       c.components + "]}]}]}");
        try {
            content.build_tree(world, scene, "content/scenes/fit.json");
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("content/scenes/fit.json: ") + c.error),
                      std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace vezu
