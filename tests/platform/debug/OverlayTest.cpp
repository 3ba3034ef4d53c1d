/*
 * Follows one registered drawer through the states that decide whether it runs: drawing off,
 * drawing on, its owner inactive, active again and destroyed. The drawer counts its runs and adds
 * two shapes, so each world step shows both whether it was called and what the overlay holds for
 * that frame.
 */
#include "platform/debug/Overlay.hpp"

#include <gtest/gtest.h>

#include "platform/PlatformComponents.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

class Gizmo : public Component {
    VEZU_COMPONENT(Gizmo)
public:
    float radius = 2.0f;
};

TEST(Overlay, DrawersRunEachFrameOnlyWhileDrawingIsOn) {
    World world(test::quiet_config());
    install_platform_services(world);
    Overlay& overlay = *world.service<Overlay>();
    SceneObject& enemy = world.spawn_object("Enemy");
    Gizmo& gizmo = enemy.add<Gizmo>();
    int runs = 0;
    // The drawer is tied to the gizmo and reads it by reference, so it must stop being called once
    // the gizmo is gone.
    overlay.add_drawer(gizmo, [&](Overlay& o) {
        ++runs;
        o.set_color(1, 0, 0, 0.1f);
        o.solid_sphere({1, 2, 3}, gizmo.radius);
        o.set_color(0, 0, 1, 0.75f);
        o.line({0, 0, 0}, {1, 0, 0});
    });

    world.step();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(overlay.shapes().empty());
    overlay.solid_sphere({0, 0, 0}, 1);  // drawing off: not collected
    EXPECT_TRUE(overlay.shapes().empty());

    overlay.set_enabled(true);
    world.step();
    world.step();
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(overlay.shapes().size(), 2u);  // this frame's only
    EXPECT_EQ(overlay.shapes()[0].kind, Overlay::Shape::Kind::sphere);
    // Each shape keeps the colour set just before it, so the later set_color() leaves this one as
    // it was.
    EXPECT_EQ(overlay.shapes()[0].color, glm::vec4(1, 0, 0, 0.1f));
    EXPECT_EQ(overlay.shapes()[0].radius, 2.0f);
    EXPECT_EQ(overlay.shapes()[1].kind, Overlay::Shape::Kind::line);
    EXPECT_EQ(overlay.shapes()[1].b, glm::vec3(1, 0, 0));

    enemy.set_active(false);
    world.step();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(overlay.shapes().empty());

    enemy.set_active(true);
    world.step();
    EXPECT_EQ(runs, 3);
    world.destroy_now(enemy);
    world.step();
    world.step();
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(overlay.shapes().empty());
}

}  // namespace
}  // namespace vezu
