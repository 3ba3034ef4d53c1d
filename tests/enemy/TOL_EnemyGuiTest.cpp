/*
 * Runs a small world one step at a time and compares what the enemy range tool draws, moves and
 * logs with what is expected. The fixture builds a switched-off enemy, a wander centre and the
 * tool, and the tests then change their values, step the world and read the results. Drawings are
 * turned into text by drawn(), so one comparison covers kind, colour, place, size and order. The
 * world, its overlay and its log are shared within a test, so shapes are read after the step that
 * made them, while log counts add up over the whole test.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "enemy/MGR_Enemy.hpp"
#include "enemy/TOL_EnemyGui.hpp"
#include "enemy/TOL_WanderRoot.hpp"
#include "platform/PlatformComponents.hpp"
#include "platform/debug/Overlay.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// Shapes as text, so a frame's drawing reads as one list: "sphere r,g,b,a @x,y,z r=R" or
// "line r,g,b,a x,y,z->x,y,z".
std::string vec(const glm::vec3& v) {
    // The g format drops trailing zeros, so 10.0 reads "10" and 2.5 stays "2.5"; the expected
    // strings below are written that way.
    return fmt::format("{:g},{:g},{:g}", v.x, v.y, v.z);
}
// Keeps the order in which the overlay holds the shapes, so comparing whole lists also checks the
// drawing order.
std::vector<std::string> drawn(const Overlay& overlay) {
    std::vector<std::string> out;
    for (const auto& s : overlay.shapes()) {
        const std::string colour =
            fmt::format("{:g},{:g},{:g},{:g}", s.color[0], s.color[1], s.color[2], s.color[3]);
        if (s.kind == Overlay::Shape::Kind::sphere)
            out.push_back(fmt::format("sphere {} @{} r={:g}", colour, vec(s.a), s.radius));
        else
            out.push_back(fmt::format("line {} {}->{}", colour, vec(s.a), vec(s.b)));
    }
    return out;
}

// The range spheres are centred on the tool's own object at 1,0,2, not on the enemy's body at
// 5,0,5. Their radii are the distances set in the fixture, so a change there must be made here
// too.
const std::string kSight = "sphere 1,0,0,0.1 @1,0,2 r=12";
const std::string kMelee = "sphere 0,1,0,0.15 @1,0,2 r=2.5";
const std::string kRanged = "sphere 0,1,0,0.1 @1,0,2 r=18";
const std::string kWander = "sphere 0,0,1,0.05 @-3,0,4 r=25";
// Both ends must be spelled as vec() prints them, for example "10,0,0".
std::string route(const std::string& from, const std::string& to) {
    return "line 0,0,1,0.75 " + from + "->" + to;
}

// An enemy body away from the overlay's own object (at 1,0,2), its wander centre at -3,0,4 and
// waypoints placed as each case asks. The enemy itself stays switched off: only its values count.
struct EnemyGui : ::testing::Test {
    // Declared before the overlay reference because members are initialised in this order, and
    // install_overlay() needs a finished world.
    World world{test::quiet_config()};
    Overlay& overlay;
    MGR_Enemy* enemy = nullptr;
    TOL_EnemyGui* gui = nullptr;
    SceneObject* wander = nullptr;
    std::vector<SceneObject*> waypoints;

    // The platform services are installed in the initialiser list, so they exist before the body
    // below creates and awakens objects.
    EnemyGui() : overlay(install_overlay()) {
        auto& body = world.create_object("Body");
        body.place().set_position({5, 0, 5});
        enemy = &body.add<MGR_Enemy>();
        enemy->set_enabled(false);
        enemy->dist_sight = 12;
        enemy->dist_melee = 2.5f;
        enemy->dist_ranged = 18.0f;
        enemy->dist_wander = 25;
        wander = &world.create_object("WanderRoot");
        wander->place().set_position({-3, 0, 4});
        enemy->tran_wanderroot = &wander->add<TOL_WanderRoot>();
        world.awaken(body);
        world.awaken(*wander);

        auto& tool = world.create_object("EnemyGui");
        tool.place().set_position({1, 0, 2});
        gui = &tool.add<TOL_EnemyGui>();
        gui->mgr_enemy = enemy;
        world.awaken(tool);
        overlay.set_enabled(true);
    }

    Overlay& install_overlay() {
        install_platform_services(world);
        return *world.service<Overlay>();
    }

    // Adds to the test's list and the enemy's route in step, so waypoints[k] is the enemy's point
    // k when both start empty. It clears neither; a second route needs both emptied first.
    void route_through(const std::vector<glm::vec3>& at) {
        for (std::size_t k = 0; k < at.size(); ++k) {
            auto& p = world.spawn_object(fmt::format("Waypoint{}", k));
            p.place().set_position(at[k]);
            waypoints.push_back(&p);
            enemy->points.emplace_back(&p);
        }
    }
    // Counts over the whole log, not just the last frame, so a message repeated on a second step
    // would show as 2.
    int log_lines_with(const std::string& fragment) const {
        int n = 0;
        for (const auto& line : world.log().lines())
            if (line.find(fragment) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(EnemyGui, DrawsEachRangeAndRouteAsItsSwitchesSay) {
    struct Case {
        const char* name;
        std::vector<glm::vec3> route;
        bool sight, melee, ranged, patrol, wander;
        std::vector<std::string> shapes;
    };
    // Expected shapes run sight, melee, ranged, route, wander. The route is a closed loop with as
    // many links as points: three points give 0 to 1, 1 to 2 and 2 to 0, and a single point links
    // to itself.
    const Case cases[] = {
        {"everything, a route of three",
         {{10, 0, 0}, {0, 0, 10}, {-10, 0, 0}},
         true,
         true,
         true,
         true,
         true,
         {kSight, kMelee, kRanged, route("10,0,0", "0,0,10"), route("0,0,10", "-10,0,0"),
          route("-10,0,0", "10,0,0"), kWander}},
        {"a route of two goes there and back",
         {{10, 0, 0}, {0, 0, 10}},
         true,
         true,
         true,
         true,
         true,
         {kSight, kMelee, kRanged, route("10,0,0", "0,0,10"), route("0,0,10", "10,0,0"), kWander}},
        {"a route of one is a line to itself",
         {{7, 1, 7}},
         true,
         true,
         true,
         true,
         true,
         {kSight, kMelee, kRanged, route("7,1,7", "7,1,7"), kWander}},
        {"an empty route draws no line",
         {},
         true,
         true,
         true,
         true,
         true,
         {kSight, kMelee, kRanged, kWander}},
        {"sight only", {{10, 0, 0}}, true, false, false, false, false, {kSight}},
        {"melee only", {{10, 0, 0}}, false, true, false, false, false, {kMelee}},
        {"ranged only", {{10, 0, 0}}, false, false, true, false, false, {kRanged}},
        {"route only",
         {{10, 0, 0}, {0, 0, 10}},
         false,
         false,
         false,
         true,
         false,
         {route("10,0,0", "0,0,10"), route("0,0,10", "10,0,0")}},
        {"wander only", {{10, 0, 0}}, false, false, false, false, true, {kWander}},
        {"all switched off", {{10, 0, 0}}, false, false, false, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old waypoints are destroyed while the list still points at them. The enemy's points
        // are then cleared as well, or the next case would begin with destroyed entries in its
        // route.
        for (SceneObject* p : waypoints)
            world.destroy_now(*p);
        waypoints.clear();
        enemy->points.clear();
        route_through(c.route);
        gui->draw_sightdist = c.sight;
        gui->draw_meleedist = c.melee;
        gui->draw_rangedist = c.ranged;
        gui->draw_patrolpath = c.patrol;
        gui->draw_wanderdist = c.wander;
        world.step();
        EXPECT_EQ(drawn(overlay), c.shapes);
    }
    // Holds for all the cases together: an empty route or one of a single point is not reported as
    // a missing waypoint.
    EXPECT_TRUE(world.log().lines().empty());
}

TEST_F(EnemyGui, FollowsTheEnemysValuesAsTheyChange) {
    world.step();
    enemy->dist_sight = 30;
    wander->place().set_position({0, 0, 0});
    enemy->dist_wander = 5;
    world.step();
    const auto shapes = drawn(overlay);
    // Three range spheres and the wander sphere, with no links because no waypoints were placed.
    // Stopping here on a mismatch keeps front() and back() from reading an empty list.
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes.front(), "sphere 1,0,0,0.1 @1,0,2 r=30");
    EXPECT_EQ(shapes.back(), "sphere 0,0,1,0.05 @0,0,0 r=5");
}

TEST_F(EnemyGui, NothingIsDrawnOrResetWhileOverlayDrawingIsOff) {
    route_through({{10, 0, 0}, {0, 0, 10}});
    gui->resetWaypoints = true;
    overlay.set_enabled(false);
    world.step();
    // A second step shows that the pending reset outlasts more than one frame without drawing.
    world.step();
    EXPECT_TRUE(overlay.shapes().empty());
    EXPECT_TRUE(gui->resetWaypoints);
    EXPECT_EQ(waypoints[0]->place().position(), glm::vec3(10, 0, 0));

    overlay.set_enabled(true);
    world.step();
    // Four spheres plus the two links of a two-point route.
    EXPECT_EQ(drawn(overlay).size(), 6u);
    EXPECT_FALSE(gui->resetWaypoints);
}

TEST_F(EnemyGui, ResetGathersTheWaypointsAtTheWanderCentreOncePerSetting) {
    route_through({{10, 0, 0}, {0, 0, 10}, {-10, 0, 0}});
    // With the spheres off, the route's first link is the first shape, which the index 0 below
    // relies on.
    gui->draw_sightdist = gui->draw_meleedist = gui->draw_rangedist = gui->draw_wanderdist = false;
    gui->resetWaypoints = true;
    world.step();
    // This drawing still shows the route as it was; the waypoints move after it.
    EXPECT_EQ(drawn(overlay)[0], route("10,0,0", "0,0,10"));
    EXPECT_FALSE(gui->resetWaypoints);
    for (SceneObject* p : waypoints)
        EXPECT_EQ(p->place().position(), glm::vec3(-3, 0, 4));

    world.step();
    // Three points still give three links, now each from the centre to itself.
    EXPECT_EQ(drawn(overlay), std::vector<std::string>(3, route("-3,0,4", "-3,0,4")));

    // Cleared, so a waypoint placed afterwards stays put.
    waypoints[1]->place().set_position({2, 0, 2});
    // Were the reset still pending, this step would pull the waypoint back to -3,0,4.
    world.step();
    EXPECT_EQ(waypoints[1]->place().position(), glm::vec3(2, 0, 2));
}

TEST_F(EnemyGui, AMissingEnemyIsLoggedOnceAndNothingIsDrawn) {
    gui->mgr_enemy.reset();
    gui->resetWaypoints = true;
    world.step();
    // The second step would add another log line if the message came with every frame.
    world.step();
    EXPECT_TRUE(overlay.shapes().empty());
    EXPECT_TRUE(gui->resetWaypoints);
    EXPECT_EQ(log_lines_with("TOL_EnemyGui: \"EnemyGui\" has no mgr_enemy"), 1);

    // Set again it draws; destroyed it is missing again, and said again.
    gui->mgr_enemy = enemy;
    world.step();
    EXPECT_FALSE(overlay.shapes().empty());
    // The fixture's enemy pointer dangles from here on, so nothing below may use it.
    world.destroy_now(enemy->object());
    world.step();
    EXPECT_TRUE(overlay.shapes().empty());
    // The log still holds the line from the first absence, so the second one brings the total to
    // 2.
    EXPECT_EQ(log_lines_with("has no mgr_enemy"), 2);
}

TEST_F(EnemyGui, AMissingWaypointIsLoggedAndOnlyItsLinesAreSkipped) {
    route_through({{10, 0, 0}, {0, 0, 10}, {-10, 0, 0}, {0, 0, -10}});
    enemy->points.emplace_back(nullptr);  // never set
    // From here waypoints[1] points at a destroyed object and must not be read; the checks below
    // use index 3.
    world.destroy_now(*waypoints[1]);
    gui->draw_sightdist = gui->draw_meleedist = gui->draw_rangedist = gui->draw_wanderdist = false;
    gui->resetWaypoints = true;
    world.step();
    // The first step draws the old places and then resets, so the surviving link is seen at the
    // centre after this second one.
    world.step();
    // Of the five links only the one from the third waypoint to the fourth has both ends.
    EXPECT_EQ(drawn(overlay), std::vector<std::string>{route("-3,0,4", "-3,0,4")});
    // One line covers two missing waypoints over two frames, and it names the enemy's object
    // rather than the tool's.
    EXPECT_EQ(log_lines_with("TOL_EnemyGui: \"Body\" has a missing waypoint"), 1);
    EXPECT_EQ(waypoints[3]->place().position(), glm::vec3(-3, 0, 4));
}

TEST_F(EnemyGui, WithoutAWanderCentreTheRestIsDrawnAndTheResetWaits) {
    route_through({{10, 0, 0}});
    enemy->tran_wanderroot.reset();
    gui->resetWaypoints = true;
    world.step();
    world.step();
    // The wander switch is still on, so the wander sphere is absent here because its centre is.
    EXPECT_EQ(drawn(overlay), (std::vector<std::string>{kSight, kMelee, kRanged, route("10,0,0", "10,0,0")}));
    EXPECT_EQ(log_lines_with("TOL_EnemyGui: \"Body\" has no tran_wanderroot"), 1);
    EXPECT_TRUE(gui->resetWaypoints);
    EXPECT_EQ(waypoints[0]->place().position(), glm::vec3(10, 0, 0));

    // Giving the centre back is enough: the reset asked for earlier is carried out on the next
    // step without being set again.
    enemy->tran_wanderroot = wander->get<TOL_WanderRoot>();
    world.step();
    EXPECT_FALSE(gui->resetWaypoints);
    EXPECT_EQ(waypoints[0]->place().position(), glm::vec3(-3, 0, 4));
}

}  // namespace
}  // namespace vezu
