/*
 * Checks how an element's rectangle on the screen follows from its parent's, and which anchors are
 * refused on loading. The tests write the fields directly and ask for screen_rect, which needs no
 * world step. The anchors mark out a part of the parent, size is added to that part, and the pivot
 * says which point of the element the position places. Canvas units become pixels by the screen
 * height over 1080. FileContext takes the place of a loader so that after_load can be called
 * alone.
 */
#include "platform/ui/UiRect.hpp"

#include <gtest/gtest.h>

#include "platform/content/Schema.hpp"
#include "support/UiScene.hpp"

namespace vezu {
namespace {

TEST(UiRect, PlacesElementsByAnchorsPivotPositionAndSize) {
    struct Case {
        const char* name;
        glm::ivec2 screen;
        glm::vec2 anchor_min, anchor_max, pivot, position, size;
        glm::vec2 min, max;  // expected, in screen pixels
    };
    const Case cases[] = {
        {"pinned at the centre",
         {1920, 1080},
         {.5, .5},
         {.5, .5},
         {.5, .5},
         {0, 0},
         {100, 50},
         {910, 515},
         {1010, 565}},
        {"bottom left by its corner",
         {1920, 1080},
         {0, 0},
         {0, 0},
         {0, 0},
         {10, 20},
         {100, 50},
         {10, 20},
         {110, 70}},
        {"top right by its corner",
         {1920, 1080},
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {100, 50},
         {1810, 1020},
         {1910, 1070}},
        {"stretched with a 10 margin",
         {1920, 1080},
         {0, 0},
         {1, 1},
         {.5, .5},
         {0, 0},
         {-20, -20},
         {10, 10},
         {1910, 1070}},
        {"a bar along the top",
         {1920, 1080},
         {0, 1},
         {1, 1},
         {.5, 1},
         {0, 0},
         {0, 100},
         {0, 980},
         {1920, 1080}},
        {"scaled by height on a smaller screen",
         {1280, 720},
         {.5, .5},
         {.5, .5},
         {.5, .5},
         {0, 0},
         {300, 150},
         {540, 310},
         {740, 410}},
        {"pinned right on a wider screen",
         {2400, 1080},
         {1, 0},
         {1, 0},
         {.5, .5},
         {-100, 100},
         {100, 100},
         {2250, 50},
         {2350, 150}},
    };
    // Stretched: the anchors span 1920x1080, size -20 leaves 1900x1060, and centring gives
    // 10..1910 by 10..1070. On 1280x720 the scale is 720 / 1080 = 2/3, so 300x150 becomes 200x100
    // about (640, 360). On 2400x1080 the scale is 1 and the right edge is at 2400, so the centre
    // lies at 2400 - 100 = 2300.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::UiScene s(c.screen.x, c.screen.y);
        UiRect& r = s.world.spawn_object("E", &s.ui).add<UiRect>();
        r.anchor_min = {c.anchor_min, 0};
        r.anchor_max = {c.anchor_max, 0};
        r.pivot = {c.pivot, 0};
        r.position = {c.position, 0};
        r.size = {c.size, 0};
        auto rect = r.screen_rect();
        ASSERT_TRUE(rect.has_value());
        EXPECT_NEAR(rect->min.x, c.min.x, 1e-3);
        EXPECT_NEAR(rect->min.y, c.min.y, 1e-3);
        EXPECT_NEAR(rect->max.x, c.max.x, 1e-3);
        EXPECT_NEAR(rect->max.y, c.max.y, 1e-3);
    }
}

TEST(UiRect, ChildrenAreLaidOutInTheirParentsRectangle) {
    test::UiScene s;
    SceneObject& box = s.element("Box", s.ui, {500, 500}, {400, 200});  // 300..700 x 400..600
    // An object without a rectangle of its own fills its parent's.
    SceneObject& plain = s.world.spawn_object("Plain", &box);
    UiRect& r = s.world.spawn_object("Corner", &plain).add<UiRect>();
    // Anchors and pivot at 1 put the element's top right corner on the box's, at (700, 600); from
    // there it reaches 50 left and 20 down to (650, 580).
    r.anchor_min = r.anchor_max = {1, 1, 0};
    r.pivot = {1, 1, 0};
    r.size = {50, 20, 0};
    auto rect = r.screen_rect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_FLOAT_EQ(rect->min.x, 650);
    EXPECT_FLOAT_EQ(rect->min.y, 580);
    EXPECT_FLOAT_EQ(rect->max.x, 700);
    EXPECT_FLOAT_EQ(rect->max.y, 600);

    SceneObject& loose = s.world.spawn_object("Loose");
    // With no canvas above it there is nothing to measure against, so the result is empty and has
    // to be tested before use.
    EXPECT_FALSE(loose.add<UiRect>().screen_rect().has_value());
}

class FileContext : public LoadContext {
public:
    explicit FileContext(World& w) : world_(w) {}
    const std::string& file() const override { return file_; }
    SceneObject* resolve_object(const std::string& path) const override { return world_.find(path); }
    TemplateRef resolve_template(const std::string&) const override { return nullptr; }
    // Runs f at once, so no deferred work is left pending when after_load returns.
    void defer(std::function<void()> f) override { f(); }

private:
    World& world_;
    std::string file_ = "content/scenes/title.json";
};

TEST(UiRect, AnchorsOutsideTheParentAreContentErrors) {
    struct Case {
        glm::vec2 anchor_min, anchor_max;
        const char* error;
    };
    const Case cases[] = {
        {{0, 0}, {1, 1}, ""},
        {{-0.5f, 0}, {1, 1}, "/r/anchor_min/0: anchor_min.x must lie within 0..1"},
        {{0, 0}, {1, 2}, "/r/anchor_max/1: anchor_max.y must lie within 0..1"},
        {{0.6f, 0}, {0.4f, 1}, "/r/anchor_max/0: anchor_max.x must not be below anchor_min.x"},
    };
    for (const auto& c : cases) {
        test::UiScene s;
        UiRect& r = s.world.spawn_object("E", &s.ui).add<UiRect>();
        r.anchor_min = {c.anchor_min, 0};
        r.anchor_max = {c.anchor_max, 0};
        FileContext ctx(s.world);
        try {
            r.after_load(ctx, "/r");
            // Reached only when nothing was thrown, so it fails for a case that names an error.
            EXPECT_STREQ(c.error, "");
        } catch (const ContentError& e) {
            // The pointer is the base path given to after_load, the field, then the component's
            // index: 0 for x, 1 for y. A valid case that throws fails here too, as its message
            // would hold more than the file name.
            EXPECT_EQ(std::string(e.what()), std::string("content/scenes/title.json: ") + c.error);
        }
    }
}

}  // namespace
}  // namespace vezu
