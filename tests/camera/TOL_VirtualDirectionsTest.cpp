/*
 * Checks that the world heading of an object picks one of four views, logs the matching word and
 * switches views only when the chosen one is off. Rig builds the world with a main camera, a
 * heading object under a parent and four inactive views. A test sets rotations and view states,
 * calls wake() to start the objects, then steps the world. Results come from the active flags of
 * the views, the log lines, the captured switch events and the position of the main camera.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "camera/TOL_VirtualDirections.hpp"
#include "platform/PlatformComponents.hpp"
#include "platform/camera/CameraView.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

constexpr std::array<const char*, 4> kWords{"North", "East", "South", "West"};

// An object whose heading picks one of four views, each placed apart so the main camera shows
// which one it took.
struct Rig {
    World world{test::quiet_config()};
    SceneObject* camera = nullptr;
    SceneObject* parent = nullptr;
    SceneObject* heading = nullptr;
    TOL_VirtualDirections* tool = nullptr;
    std::array<SceneObject*, 4> views{};  // in the order of kWords

    // Objects are only created and wired here, not awakened, so a test can still turn the heading,
    // unset a view or switch one on before wake().
    Rig() {
        install_platform_services(world);
        camera = &world.create_object("MainCamera");
        camera->set_tag("MainCamera");
        parent = &world.create_object("Rig");
        heading = &world.create_object("Heading", parent);
        tool = &heading->add<TOL_VirtualDirections>();
        for (std::size_t k = 0; k < views.size(); ++k) {
            views[k] = &world.create_object(std::string("vcam_") + kWords[k]);
            // The views stand at x = 10, 20, 30 and 40, so a camera position matches one view at
            // most.
            views[k]->place().set_position({10.0f * static_cast<float>(k + 1), 5.0f, 0.0f});
            views[k]->add<CameraView>();
            views[k]->set_active(false);
        }
        tool->vcam_north = views[0];
        tool->vcam_east = views[1];
        tool->vcam_south = views[2];
        tool->vcam_west = views[3];
        world.trace().capture(true);
    }

    // The heading is not in the list because it hangs below the parent and wakes with it. Clearing
    // comes last, so that switches a test made during set-up are not counted as the tool's.
    void wake() {
        for (SceneObject* o : {camera, parent, views[0], views[1], views[2], views[3]})
            world.awaken(*o);
        world.trace().clear_captured();
    }

    // Names come back in the order of kWords, not in the order of switching. The null check lets a
    // test blank the entry of a view it has destroyed.
    std::vector<std::string> views_on() const {
        std::vector<std::string> on;
        for (std::size_t k = 0; k < views.size(); ++k)
            if (views[k] != nullptr && views[k]->active_self()) on.emplace_back(kWords[k]);
        return on;
    }
    // Only lines equal to a whole word count, so a message such as "vcam_west is unset or
    // destroyed" is left out.
    long compass_lines() const {
        const auto& lines = world.log().lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return std::find(kWords.begin(), kWords.end(), l) != kWords.end();
        });
    }
    // "vcam_North off", in the order code switched them.
    std::vector<std::string> switches() const {
        std::vector<std::string> out;
        for (const auto& e : world.trace().captured())
            if (e["ev"] == "active") out.push_back(e["obj"].get<std::string>() + (e["on"] ? " on" : " off"));
        return out;
    }
};

// The fixture is itself a Rig, so tests use its members directly, and each test gets a new world.
struct Directions : ::testing::Test, Rig {};

// Yaw comes first because it decides the view; quat_from_euler takes pitch, yaw and roll. A
// positive pitch looks down.
glm::quat yaw_pitch(float yaw, float pitch = 0.0f, float roll = 0.0f) {
    return quat_from_euler({pitch, yaw, roll});
}
glm::quat facing(float x, float z) {
    return look_rotation({x, 0.0f, z});
}

// A yaw exactly on a boundary goes to the word tested first: 45 to North, 135 to East, 225 to
// South and 315 to North. The facing cases hit the same diagonals through a direction vector,
// where (1, -1) is yaw 135 and gives East.
TEST_F(Directions, HeadingPicksOneViewAndBoundariesGoToTheEarlierTest) {
    struct Case {
        const char* what;
        glm::quat rotation;
        const char* word;
        // Added to the local yaw to get the world heading: a parent at 90 with a local 90 gives
        // 180, hence South.
        float parent_yaw = 0.0f;
    };
    const std::vector<Case> cases = {
        {"yaw 0", yaw_pitch(0), "North"},
        {"yaw 44.9", yaw_pitch(44.9f), "North"},
        {"yaw 45, north/east boundary", yaw_pitch(45), "North"},
        {"yaw 45.1", yaw_pitch(45.1f), "East"},
        {"yaw 90", yaw_pitch(90), "East"},
        {"yaw 135, east/south boundary", yaw_pitch(135), "East"},
        {"yaw 135.1", yaw_pitch(135.1f), "South"},
        {"yaw 180", yaw_pitch(180), "South"},
        {"yaw 225, south/west boundary", yaw_pitch(225), "South"},
        {"yaw 225.1", yaw_pitch(225.1f), "West"},
        {"yaw 270", yaw_pitch(270), "West"},
        {"yaw 314.9", yaw_pitch(314.9f), "West"},
        {"yaw 315, west/north boundary", yaw_pitch(315), "North"},
        {"yaw -45", yaw_pitch(-45), "North"},
        {"facing +x+z", facing(1, 1), "North"},
        {"facing +x-z", facing(1, -1), "East"},
        {"facing -x-z", facing(-1, -1), "South"},
        {"facing -x+z", facing(-1, 1), "North"},
        {"pitched down 80 at yaw 100: height is dropped", yaw_pitch(100, 80), "East"},
        {"pitched up 70 at yaw 200", yaw_pitch(200, -70), "South"},
        {"rolled 90 at yaw 0", yaw_pitch(0, 0, 90), "North"},
        {"world heading, not local: 90 + 90", yaw_pitch(90), "South", 90.0f},
        {"world heading: 0 under a parent at 270", yaw_pitch(0), "West", 270.0f},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the log and the active views of one case out of the next.
        // The fixture's own rig is not stepped in this test.
        Rig rig;
        rig.parent->place().set_rotation(yaw_pitch(c.parent_yaw));
        rig.heading->place().set_local_rotation(c.rotation);
        rig.wake();
        rig.world.step();
        EXPECT_EQ(rig.views_on(), std::vector<std::string>{c.word}) << c.what;
        ASSERT_FALSE(rig.world.log().lines().empty()) << c.what;
        EXPECT_EQ(rig.world.log().lines().back(), c.word) << c.what;
        EXPECT_EQ(rig.compass_lines(), 1) << c.what;
        // The place of the word in kWords is also the place of its view in views.
        const auto k = std::find(kWords.begin(), kWords.end(), std::string(c.word)) - kWords.begin();
        EXPECT_EQ(rig.camera->place().position(), rig.views[k]->place().position())
            << c.what << ": the main camera shows the chosen view";
    }
}

// The tool looks at the chosen view first. While that one is on it switches nothing, even when a
// second view is on as well.
TEST_F(Directions, ChosenViewAlreadyOnLeavesEveryViewAlone) {
    views[0]->set_active(true);  // north
    views[1]->set_active(true);  // east
    heading->place().set_rotation(yaw_pitch(0));
    wake();
    world.run_frames(2);
    EXPECT_EQ(views_on(), (std::vector<std::string>{"North", "East"}));
    heading->place().set_rotation(yaw_pitch(90));
    world.step();
    EXPECT_EQ(views_on(), (std::vector<std::string>{"North", "East"})) << "east is on: north stays on too";
    EXPECT_TRUE(switches().empty());

    // South is off, so now all four views are set. West was off already and leaves no event, which
    // is why the list below has three entries.
    heading->place().set_rotation(yaw_pitch(180));
    world.step();
    EXPECT_EQ(views_on(), std::vector<std::string>{"South"});
    EXPECT_EQ(switches(), (std::vector<std::string>{"vcam_North off", "vcam_South on", "vcam_East off"}))
        << "north, south, east, west, in that order";
    EXPECT_EQ(camera->place().position(), views[2]->place().position());
}

TEST_F(Directions, LogsTheWordEveryFrameButSwitchesOnlyOnAChange) {
    heading->place().set_rotation(yaw_pitch(270));
    wake();
    world.run_frames(5);
    EXPECT_EQ(compass_lines(), 5);
    EXPECT_EQ(world.log().lines().back(), "West");
    EXPECT_EQ(switches(), std::vector<std::string>{"vcam_West on"});

    // Without this the earlier "vcam_West on" would still head the list. At yaw 10 north is
    // switched on before west goes off, because north is handled first.
    world.trace().clear_captured();
    heading->place().set_rotation(yaw_pitch(10));
    world.step();
    EXPECT_EQ(world.log().lines().back(), "North");
    EXPECT_EQ(switches(), (std::vector<std::string>{"vcam_North on", "vcam_West off"}));
    EXPECT_EQ(camera->place().position(), views[0]->place().position());
}

TEST_F(Directions, MissingOrDestroyedViewIsSkippedWithOneLogLine) {
    views[0]->set_active(true);
    // An unset reference here and a destroyed object further down must both lead to the same kind
    // of message.
    tool->vcam_west.reset();
    heading->place().set_rotation(yaw_pitch(260));
    wake();
    world.run_frames(3);
    EXPECT_TRUE(views_on().empty()) << "north was switched off though west is missing";
    EXPECT_EQ(compass_lines(), 3);
    auto mentions = [&](const std::string& field) {
        const auto& lines = world.log().lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(field) != std::string::npos; });
    };
    EXPECT_EQ(mentions("vcam_west is unset or destroyed"), 1);

    world.destroy_now(*views[1]);
    // views_on() reads through these pointers, so the entry has to be blanked before the object is
    // freed.
    views[1] = nullptr;  // freed at the end of this frame
    heading->place().set_rotation(yaw_pitch(80));
    world.run_frames(3);
    EXPECT_EQ(mentions("vcam_east is unset or destroyed"), 1);
    EXPECT_EQ(world.log().lines().back(), "East");
    EXPECT_TRUE(views_on().empty());

    // Yaw 170 picks a view that still exists, so the missing ones must not have stopped the tool
    // from switching.
    heading->place().set_rotation(yaw_pitch(170));
    world.step();
    EXPECT_EQ(views_on(), std::vector<std::string>{"South"});
}

// With a pitch of 90 the forward vector has no horizontal part, so no word can be chosen. Over
// three frames the tool logs the reason once, writes no word and leaves east on.
TEST_F(Directions, StraightUpOrDownHasNoHeadingAndKeepsTheView) {
    views[1]->set_active(true);
    heading->place().set_rotation(yaw_pitch(30, 90));
    wake();
    world.run_frames(3);
    EXPECT_EQ(views_on(), std::vector<std::string>{"East"});
    EXPECT_EQ(compass_lines(), 0);
    const auto& lines = world.log().lines();
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& l) { return l.find("forward is vertical") != std::string::npos; }),
              1);

    heading->place().set_rotation(yaw_pitch(30));
    world.step();
    EXPECT_EQ(views_on(), std::vector<std::string>{"North"});
}

}  // namespace
}  // namespace vezu
