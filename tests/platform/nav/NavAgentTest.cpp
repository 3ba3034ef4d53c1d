/*
 * Runs nav agents on a floor with a wall across it and checks what an agent promises about its
 * path, its velocity and its object's position. An agent has a simulated position in a crowd
 * shared by the whole world, and the object's body normally follows it; several tests separate the
 * two to see which one leads. Most results are read after stepping the world, while stopping,
 * warping and disabling are also checked for what must hold at once. The later tests cover the
 * limits of the crowd, refused input and agents that stand off the mesh.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "platform/PlatformComponents.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/nav/NavAgent.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/nav/NavSurface.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// The position is the centre of the box, so a floor 1 m thick at y = -0.5 has its top at 0. A box
// that is not walkable serves as an obstacle.
void add_box(World& world, const std::string& name, glm::vec3 position, glm::vec3 size,
             bool walkable = true) {
    auto& o = world.spawn_object(name);
    o.place().set_position(position);
    auto& s = o.add<NavSurface>();
    s.size = size;
    s.walkable = walkable;
}

// Heading in degrees: facing +z is 0 and facing +x is 90.
float heading_of(const SceneObject& o) {
    const glm::vec3 f = o.place().forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

// Ignores height, so a small vertical gap between the mesh and the point asked for does not count
// as distance. The arguments are copies, and the caller's vectors keep their y.
float flat_distance(glm::vec3 a, glm::vec3 b) {
    a.y = b.y = 0.0f;
    return glm::distance(a, b);
}

// A 40 x 40 m floor (top at y = 0) with a wall 20 m long across the straight line from the agent's
// start (-5, 0, 0) to the goal (5, 0, 0): the way round is about 23 m.
class NavCrowdLevel : public ::testing::Test {
protected:
    NavCrowdLevel() : world(test::quiet_config()), nav(NavMesh::install(world)) {
        add_box(world, "Floor", {0, -0.5f, 0}, {40, 1, 40});
        add_box(world, "Wall", {0, 1.5f, 0}, {1, 3, 20}, false);
    }

    // The log checks further down search for the default name "Enemy", so changing it here breaks
    // them.
    NavAgent& spawn_agent(glm::vec3 at, const std::string& name = "Enemy") {
        auto& o = world.spawn_object(name);
        o.place().set_position(at);
        return o.add<NavAgent>();
    }

    // Rows of 20 agents 1.5 m apart from the floor's north-west corner.
    std::vector<NavAgent*> spawn_grid(int count) {
        std::vector<NavAgent*> agents;
        // Agent 45 stands in column 5 of row 2, at x = -18 + 7.5 = -10.5 and z = -18 + 2.4 =
        // -15.6. The rows are 1.2 m apart.
        for (int i = 0; i < count; ++i)
            agents.push_back(&spawn_agent(
                {-18.0f + static_cast<float>(i % 20) * 1.5f, 0, -18.0f + static_cast<float>(i / 20) * 1.2f},
                "Agent" + std::to_string(i)));
        return agents;
    }

    // Runs frames until `done` or `seconds` of game time have passed; true when done.
    template <class F>
    bool run_until(F&& done, double seconds) {
        // The limit is in game time, so a slow machine gets as many frames as a fast one. The
        // condition is tested after each step, so at least one frame runs even if it already
        // holds.
        const double end = world.clock().time() + seconds;
        while (world.clock().time() < end) {
            world.step();
            if (done()) return true;
        }
        return false;
    }

    // The world must be declared before nav: members are built in this order, and the nav mesh is
    // installed into the finished world.
    World world;
    NavMesh& nav;
    const glm::vec3 start{-5, 0, 0};
    const glm::vec3 goal{5, 0, 0};
};

TEST_F(NavCrowdLevel, ReachesTheDestinationAroundTheWall) {
    NavAgent& agent = spawn_agent(start);
    world.step();
    ASSERT_TRUE(agent.is_on_nav_mesh());
    ASSERT_TRUE(agent.set_destination(goal));
    float widest = 0.0f;
    const bool arrived = run_until(
        [&] {
            // The wall ends at z = -10 and z = 10. An agent that went straight through it would
            // keep |z| near 0, so the largest |z| on the way tells the two routes apart.
            widest = std::max(widest, std::abs(agent.object().place().position().z));
            // Both conditions are needed: a short remaining distance alone would also accept an
            // agent that is still moving past the goal.
            return agent.remaining_distance() < 0.05f && glm::length(agent.velocity()) < 0.05f;
        },
        30.0);
    ASSERT_TRUE(arrived);
    EXPECT_LT(flat_distance(agent.object().place().position(), goal), 0.1f);
    EXPECT_GT(widest, 10.0f);  // round the wall's end, not through it
}

TEST_F(NavCrowdLevel, PathIsPendingFromANewDestinationUntilItsPathExists) {
    NavAgent& agent = spawn_agent(start);
    world.step();
    EXPECT_FALSE(agent.path_pending());
    ASSERT_TRUE(agent.set_destination(goal));
    // No frame has run since the request, so the path cannot have been taken up yet.
    EXPECT_TRUE(agent.path_pending());
    // While pending: the straight distance.
    EXPECT_NEAR(agent.remaining_distance(), 10.0f, 0.2f);
    ASSERT_TRUE(run_until([&] { return !agent.path_pending(); }, 1.0));
    // Then along the path round the wall.
    EXPECT_GT(agent.remaining_distance(), 20.0f);
    // The same point again is no new destination.
    ASSERT_TRUE(agent.set_destination(goal));
    EXPECT_FALSE(agent.path_pending());
}

TEST_F(NavCrowdLevel, RemainingDistanceShrinksToZero) {
    NavAgent& agent = spawn_agent(start);
    ASSERT_TRUE(agent.set_destination(goal));
    // The measurement starts once the path exists. Before that the straight 10 m is reported, and
    // the change to more than 20 m along the path would look like a step backwards.
    ASSERT_TRUE(run_until([&] { return !agent.path_pending(); }, 1.0));
    float last = agent.remaining_distance();
    int frames = 0;
    // 1800 frames are 30 seconds, a bound that ends the loop if the agent never arrives.
    while (frames++ < 1800 && agent.remaining_distance() > 0.01f) {
        world.step();
        const float now = agent.remaining_distance();
        // The 0.05 m of slack allows small changes in the measured length from frame to frame, but
        // not a real detour.
        EXPECT_LE(now, last + 0.05f) << "frame " << frames;
        last = now;
    }
    EXPECT_LT(agent.remaining_distance(), 0.05f);
}

TEST_F(NavCrowdLevel, StoppedAgentHoldsItsPlaceAndKeepsItsPath) {
    NavAgent& agent = spawn_agent(start);
    ASSERT_TRUE(agent.set_destination(goal));
    world.run_frames(60);
    // Makes sure there is a speed to brake from; an agent that never started would pass the checks
    // below.
    ASSERT_GT(glm::length(agent.velocity()), 1.0f);
    agent.set_stopped(true);
    world.run_frames(60);  // brakes at its acceleration, well within a second
    // Position and remaining distance are read after the braking, since the agent still covers
    // ground while it slows down.
    const glm::vec3 held = agent.object().place().position();
    const float remaining = agent.remaining_distance();
    world.run_frames(60);
    EXPECT_LT(glm::distance(agent.object().place().position(), held), 1e-3f);
    EXPECT_LT(glm::length(agent.velocity()), 1e-3f);
    EXPECT_TRUE(agent.has_destination());
    EXPECT_FALSE(agent.path_pending());
    EXPECT_NEAR(agent.remaining_distance(), remaining, 1e-3f);
    agent.set_stopped(false);
    // No new destination is given: the path kept during the stop is enough to finish the journey.
    EXPECT_TRUE(run_until([&] { return agent.remaining_distance() < 0.05f; }, 30.0));
}

TEST_F(NavCrowdLevel, ZeroVelocityBrakesAtOnce) {
    // At z = -15 the straight line to the goal passes 5 m beyond the wall's end, so the agent can
    // reach full speed without a corner.
    NavAgent& agent = spawn_agent({-5, 0, -15});
    ASSERT_TRUE(agent.set_destination({15, 0, -15}));
    world.run_frames(90);
    ASSERT_NEAR(glm::length(agent.velocity()), agent.speed(), 0.1f);
    agent.set_velocity(glm::vec3(0.0f));
    // Read before the next step, so the new velocity has to show at once. The destination stays,
    // which is why the agent picks up speed again afterwards.
    EXPECT_EQ(agent.velocity(), glm::vec3(0.0f));
    world.step();
    // One frame of acceleration from rest.
    EXPECT_LE(glm::length(agent.velocity()), agent.acceleration() / 60.0f + 1e-3f);
}

TEST_F(NavCrowdLevel, WithoutPositionUpdatesOnlyTheAgentMoves) {
    NavAgent& agent = spawn_agent(start);
    agent.set_update_position(false);
    ASSERT_TRUE(agent.set_destination(goal));
    world.run_frames(60);
    // Compared exactly: with position updates off, nothing in the simulation may write to the
    // body.
    EXPECT_EQ(agent.object().place().position(), start);
    EXPECT_GT(glm::distance(agent.next_position(), start), 2.0f);
    // Switched back on, the body goes to the agent (not the agent back to the body).
    const glm::vec3 simulated = agent.next_position();
    agent.set_update_position(true);
    world.step();
    // The agent still moves during this frame, by about 0.06 m at the default 3.5 m/s. The
    // tolerance covers that, but not a jump back to the start more than 2 m away.
    EXPECT_LT(glm::distance(agent.object().place().position(), simulated), 0.1f);
}

// What an enemy does: its body follows the agent only in on_would_move.
class BodyFromAgent : public Behaviour {
    VEZU_COMPONENT(BodyFromAgent)
public:
    // Must be set before the first frame, because on_would_move dereferences it without a check.
    NavAgent* agent = nullptr;
    std::vector<glm::vec3> seen;
    void on_would_move() override {
        seen.push_back(agent->next_position());
        object().place().set_position(agent->next_position());
    }
};

TEST(NavAgentFrame, WouldMoveReadsThisFramesNextPosition) {
    World world(test::quiet_config());
    install_platform_services(world);
    add_box(world, "Floor", {0, -0.5f, 0}, {40, 1, 40});
    auto& body = world.spawn_object("Enemy");
    auto& agent = body.add<NavAgent>();
    body.add<AnimationController>();
    auto& follower = body.add<BodyFromAgent>();
    follower.agent = &agent;
    // Leaves on_would_move as the only thing that moves the body, so the final comparison tests
    // that path alone.
    agent.set_update_position(false);
    world.step();
    ASSERT_TRUE(agent.set_destination({10, 0, 0}));
    for (int f = 0; f < 30; ++f) {
        world.step();
        // Guards back() below, which is undefined on an empty vector.
        ASSERT_FALSE(follower.seen.empty());
        // The crowd moved before the notification, in the same frame.
        EXPECT_EQ(follower.seen.back(), agent.next_position());
    }
    // Shows that the agent really travelled; equal positions would also come from one that never
    // moved.
    EXPECT_GT(follower.seen.back().x, follower.seen.front().x + 1.0f);
    EXPECT_EQ(body.place().position(), agent.next_position());
}

TEST_F(NavCrowdLevel, DisabledAgentLeavesTheCrowdAndStops) {
    // Switching off the component and switching off its whole object must have the same effect, so
    // both go through the same checks.
    for (bool by_object : {false, true}) {
        NavAgent& agent = spawn_agent({-5, 0, -15}, by_object ? "ByObject" : "ByComponent");
        ASSERT_TRUE(agent.set_destination({15, 0, -15}));
        world.run_frames(60);
        ASSERT_GT(glm::length(agent.velocity()), 1.0f);
        if (by_object)
            agent.object().set_active(false);
        else
            agent.set_enabled(false);
        // No frame runs between the switch and the next checks: the agent has to leave the crowd
        // and lose its velocity immediately.
        const glm::vec3 left_at = agent.object().place().position();
        EXPECT_FALSE(agent.is_on_nav_mesh());
        EXPECT_EQ(agent.velocity(), glm::vec3(0.0f));
        // A disabled agent refuses a destination, so none can be waiting when it is switched on
        // again.
        EXPECT_FALSE(agent.set_destination({15, 0, -15}));
        world.run_frames(30);
        EXPECT_EQ(agent.object().place().position(), left_at);
        if (by_object)
            agent.object().set_active(true);
        else
            agent.set_enabled(true);
        // Back in the crowd where it stands, with no destination.
        EXPECT_TRUE(agent.is_on_nav_mesh());
        EXPECT_FALSE(agent.has_destination());
        EXPECT_FALSE(agent.path_pending());
        EXPECT_EQ(agent.remaining_distance(), 0.0f);
        world.run_frames(10);
        EXPECT_LT(glm::distance(agent.object().place().position(), left_at), 0.05f);
        // The second pass spawns at the same point, so the first agent must be gone before it
        // starts.
        world.destroy_now(agent.object());
    }
}

TEST_F(NavCrowdLevel, TurnsAlongItsPathAtItsAngularSpeed) {
    // The body has to turn along the path even when its position is not being updated.
    for (bool update_position : {true, false}) {
        NavAgent& agent = spawn_agent({-5, 0, -15});
        agent.set_angular_speed(90.0f);
        agent.set_update_position(update_position);
        ASSERT_EQ(heading_of(agent.object()), 0.0f);  // facing +z; the path leads +x
        ASSERT_TRUE(agent.set_destination({15, 0, -15}));
        float last = heading_of(agent.object());
        for (int f = 0; f < 120; ++f) {
            world.step();
            const float now = heading_of(agent.object());
            // 90 degrees a second over 60 frames is 1.5 degrees a frame.
            EXPECT_LE(std::abs(now - last), 1.5f + 1e-3f) << "frame " << f;
            last = now;
        }
        // The 120 frames would allow a turn of 180 degrees, so ending near 90 shows that the agent
        // stops at the path's direction.
        EXPECT_NEAR(heading_of(agent.object()), 90.0f, 2.0f) << "update_position " << update_position;
        world.destroy_now(agent.object());
    }
}

TEST_F(NavCrowdLevel, ComesToRestStoppingDistanceShort) {
    NavAgent& agent = spawn_agent({-15, 0, -15});
    agent.set_stopping_distance(2.0f);
    ASSERT_TRUE(agent.set_destination({-5, 0, -15}));
    world.run_frames(600);
    EXPECT_LT(glm::length(agent.velocity()), 0.01f);
    // The destination is 10 m away, so with a stopping distance of 2 the agent rests near x = -7.
    EXPECT_NEAR(flat_distance(agent.object().place().position(), {-5, 0, -15}), 2.0f, 0.2f);
}

TEST_F(NavCrowdLevel, WarpMovesAgentAndBodyAndDropsThePath) {
    NavAgent& agent = spawn_agent(start);
    ASSERT_TRUE(agent.set_destination(goal));
    world.run_frames(10);
    ASSERT_TRUE(agent.warp({10, 0, 10}));
    // Checked before any step: agent and body must both have arrived when warp returns.
    EXPECT_LT(flat_distance(agent.next_position(), {10, 0, 10}), 0.01f);
    EXPECT_LT(flat_distance(agent.object().place().position(), {10, 0, 10}), 0.01f);
    EXPECT_FALSE(agent.has_destination());
    // In the following frames neither the old path nor the body's earlier position may pull the
    // agent away.
    world.run_frames(10);
    EXPECT_LT(flat_distance(agent.object().place().position(), {10, 0, 10}), 0.01f);
    // The floor ends at 20 m on each side, so this point is far from any mesh, and a failed warp
    // must leave the agent alone.
    EXPECT_FALSE(agent.warp({100, 0, 100}));  // no mesh there: it stays
    EXPECT_LT(flat_distance(agent.next_position(), {10, 0, 10}), 0.01f);
}

TEST_F(NavCrowdLevel, AgentFollowsItsBodyMovedByCode) {
    NavAgent& agent = spawn_agent({-10, 0, -15});
    ASSERT_TRUE(agent.set_destination({10, 0, -15}));
    world.run_frames(30);
    // A push of 3 m sideways, from about z = -15 to -12, which is still clear of the wall's end at
    // -10.
    const glm::vec3 moved = agent.object().place().position() + glm::vec3(0, 0, 3);
    agent.object().place().set_position(moved);
    world.step();
    EXPECT_LT(flat_distance(agent.next_position(), moved), 0.2f);
    // Unlike a warp, moving the body keeps the destination, and the agent goes on to it from the
    // new place.
    EXPECT_TRUE(run_until([&] { return agent.remaining_distance() < 0.05f; }, 30.0));
    EXPECT_LT(flat_distance(agent.object().place().position(), {10, 0, -15}), 0.1f);
}

TEST_F(NavCrowdLevel, ChasesAMovingDestination) {
    NavAgent& agent = spawn_agent({-15, 0, -15});
    agent.set_speed(6.0f);
    glm::vec3 target{-15, 0, 15};
    // The target covers 20 m in 600 frames, from x = -15 to x = 5. The destination changes every
    // frame, so an agent that lost its progress with each new one could not catch up, even at 6
    // m/s.
    for (int f = 0; f < 600; ++f) {
        // A target walking east at 2 m/s, round the far side of the wall.
        target.x = std::min(15.0f, target.x + 2.0f / 60.0f);
        agent.set_destination(target);
        world.step();
    }
    EXPECT_LT(flat_distance(agent.object().place().position(), target), 0.5f);
}

TEST_F(NavCrowdLevel, AReservedCrowdHoldsEveryAgentAndKeepsTheirPaths) {
    // Room is reserved before the agents spawn; 300 is more than the 128 that the crowd holds by
    // default.
    nav.crowd().reserve(300, 1.5f);
    const auto agents = spawn_grid(300);
    world.step();
    for (NavAgent* a : agents)
        ASSERT_TRUE(a->is_on_nav_mesh()) << a->object().name();
    NavAgent& walker = *agents.front();
    ASSERT_TRUE(walker.set_destination(goal));
    world.step();
    // The walker serves as a probe: if the crowd were built anew, its path would have to be
    // requested again and would show as pending.
    ASSERT_FALSE(walker.path_pending());

    // Widening one within the reserved radius re-creates nothing: nobody's path is asked for again.
    agents.back()->set_radius(1.5f);
    world.step();
    EXPECT_FALSE(walker.path_pending());
    EXPECT_EQ(nav.crowd().capacity(), 300);
    for (NavAgent* a : agents)
        ASSERT_TRUE(a->is_on_nav_mesh()) << a->object().name();

    // Wider than the crowd was sized for: it steers as the widest, and says so once.
    agents.back()->set_radius(3.0f);
    world.run_frames(2);
    EXPECT_FALSE(walker.path_pending());
    EXPECT_TRUE(world.log().contains("radius 3 is wider than the crowd's 1.5; steers as 1.5"));
}

TEST_F(NavCrowdLevel, PastItsCapacityAnAgentWaitsForAFreeSlot) {
    // Fills every slot of a crowd of the default size.
    const auto agents = spawn_grid(NavCrowd::kMinAgents);
    world.step();
    NavAgent& walker = *agents.front();
    ASSERT_TRUE(walker.set_destination(goal));
    world.step();
    ASSERT_FALSE(walker.path_pending());

    NavAgent& late = spawn_agent({10, 0, 10}, "Late");
    // Three frames with the crowd full, so the count below shows that the message is not repeated
    // each frame.
    world.run_frames(3);
    EXPECT_FALSE(late.is_on_nav_mesh());
    EXPECT_FALSE(walker.path_pending()) << "the crowd did not grow under the others";
    int said = 0;
    for (const auto& l : world.log().lines())
        said += l == "nav agent \"Late\": the crowd is full (128 agents); waits for a free slot";
    EXPECT_EQ(said, 1);

    // Disabling an agent gives back its slot, and the waiting one takes it in the next step
    // without being asked.
    agents.back()->set_enabled(false);
    world.step();
    EXPECT_TRUE(late.is_on_nav_mesh());
    EXPECT_FALSE(walker.path_pending());
}

TEST_F(NavCrowdLevel, RefusesNonFiniteInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    NavAgent& agent = spawn_agent(start);
    world.step();
    EXPECT_FALSE(agent.set_destination({nan, 0, 0}));
    EXPECT_FALSE(agent.has_destination());
    EXPECT_FALSE(agent.warp({0, inf, 0}));
    agent.set_velocity({nan, 0, 0});
    EXPECT_EQ(agent.velocity(), glm::vec3(0.0f));
    agent.set_speed(nan);
    agent.set_speed(-1.0f);
    agent.set_radius(0.0f);
    agent.set_angular_speed(inf);
    // The refused values leave the defaults in place.
    EXPECT_EQ(agent.speed(), 3.5f);
    EXPECT_EQ(agent.radius(), 0.4f);
    EXPECT_EQ(agent.angular_speed(), 120.0f);
    int refusals = 0;
    for (const auto& l : world.log().lines())
        refusals += l.find("nav agent \"Enemy\": refused") != std::string::npos;
    // One line for each refused call: destination, warp, velocity, speed twice, radius and angular
    // speed.
    EXPECT_EQ(refusals, 7);
    // Still a working agent.
    ASSERT_TRUE(agent.set_destination(goal));
    EXPECT_TRUE(run_until([&] { return agent.remaining_distance() < 0.05f; }, 30.0));
}

TEST_F(NavCrowdLevel, OffTheMeshAgentSaysSoOnceAndTakesNoDestination) {
    NavAgent& agent = spawn_agent({100, 0, 100});
    world.run_frames(5);
    EXPECT_FALSE(agent.is_on_nav_mesh());
    EXPECT_FALSE(agent.set_destination(goal));
    // Away from the mesh there is no simulated position, so the body's own is reported.
    EXPECT_EQ(agent.next_position(), glm::vec3(100, 0, 100));
    int lines = 0;
    for (const auto& l : world.log().lines())
        lines += l.find("nav agent \"Enemy\": not on the nav mesh") != std::string::npos;
    // Five frames and a refused destination together still give a single line.
    EXPECT_EQ(lines, 1);
    // Brought near the mesh by code, it joins.
    agent.object().place().set_position({0, 0, 15});
    world.step();
    EXPECT_TRUE(agent.is_on_nav_mesh());
}

}  // namespace
}  // namespace vezu
