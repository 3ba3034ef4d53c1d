/*
 * Checks the timed run through a set of shots. The first shot comes on with the set, the others
 * follow two seconds apart, and the run ends two seconds after the last. The tests switch the set
 * on, advance the world by frames, at 60 to a second, and then read the shots' flags and the
 * scheduler's running count.
 */
#include <gtest/gtest.h>

#include "level/MGR_Set.hpp"
#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// Set (switched off, MGR_Set) / Shot1, Shot2, Shot3.
class MGR_SetTest : public ::testing::Test {
protected:
    MGR_SetTest() : world(test::quiet_config()) {
        set_object = &world.spawn_object("Set");
        set_object->set_active(false);
        set = &set_object->add<MGR_Set>();
        for (const char* name : {"Shot1", "Shot2", "Shot3"}) {
            SceneObject& shot = world.spawn_object(name, set_object);
            set->shots.emplace_back(&shot);
        }
    }

    // Which shots are switched on, as "110".
    std::string on() const {
        std::string out;
        for (const auto& shot : set->shots)
            out += shot->active_self() ? "1" : "0";
        return out;
    }

    World world;
    SceneObject* set_object = nullptr;
    MGR_Set* set = nullptr;
};

TEST_F(MGR_SetTest, ShotsComeOnTwoSecondsApartAndStayOn) {
    world.step();
    set_object->set_active(true);  // at frame 0
    EXPECT_EQ(on(), "100") << "the first shot at once";
    world.run_frames(119);
    EXPECT_EQ(on(), "100");
    world.step();  // frame 120: 2 s
    EXPECT_EQ(on(), "110");
    world.run_frames(120);  // 4 s
    EXPECT_EQ(on(), "111");
    world.run_frames(119);
    EXPECT_EQ(world.scheduler().running_count(), 1u) << "still waiting out the last shot";
    world.step();  // 6 s
    EXPECT_EQ(world.scheduler().running_count(), 0u);
    EXPECT_EQ(on(), "111") << "earlier shots are not switched off again";
}

TEST_F(MGR_SetTest, SwitchingOnAgainStartsOverWithEveryShotOff) {
    world.step();
    set_object->set_active(true);
    // 300 frames are 5 s: the third shot is on since 4 s, but the run lasts until 6 s, so the set
    // is switched off in the middle of it.
    world.run_frames(300);
    ASSERT_EQ(on(), "111");
    set_object->set_active(false);
    EXPECT_EQ(world.scheduler().running_count(), 0u);
    set_object->set_active(true);
    EXPECT_EQ(on(), "100");
    world.run_frames(120);
    EXPECT_EQ(on(), "110");
}

TEST_F(MGR_SetTest, AnEmptySetEndsAtOnceAndAMissingShotIsSkipped) {
    world.step();
    // The entry stays in the list, only empty, so the later shot keeps index 2. on() calls through
    // every entry, hence the direct checks here.
    set->shots[1].reset();
    set_object->set_active(true);
    world.run_frames(240);
    EXPECT_TRUE(set->shots[0]->active_self());
    EXPECT_TRUE(set->shots[2]->active_self());
    EXPECT_TRUE(world.log().contains("shots entry 1 is empty or destroyed"));

    SceneObject& empty = world.spawn_object("Empty");
    empty.set_active(false);
    empty.add<MGR_Set>();
    // A baseline instead of 0, since the first set shares this world's scheduler.
    const std::size_t before = world.scheduler().running_count();
    empty.set_active(true);
    EXPECT_EQ(world.scheduler().running_count(), before);
}

}  // namespace
}  // namespace vezu
