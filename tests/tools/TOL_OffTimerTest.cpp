#include <gtest/gtest.h>

#include "platform/scene/World.hpp"
#include "support/Recorder.hpp"
#include "tools/Rotator.hpp"
#include "tools/TOL_OffTimer.hpp"

namespace vezu {
namespace {

// Frames run from the frame the object was switched on (counted from 1) until it is off.
int frames_until_off(World& world, SceneObject& o, int limit = 1000) {
    // Through a ref: a destroyed object is freed at the end of its frame.
    Ref<SceneObject> ref{o};
    for (int n = 1; n <= limit; ++n) {
        world.step();
        if (!ref || !ref->active_self()) return n;
    }
    return -1;
}

TEST(TOL_OffTimer, CountsFramesNotSeconds) {
    struct Case {
        float till_off;
        double fps;
        int frames;
    };
    // Below 0: off on the first frame; 0: one subtraction, then off; 2: 101 subtractions, then off.
    for (const Case& c : {Case{-1.0f, 60, 1}, Case{0.0f, 60, 2}, Case{2.0f, 60, 102}, Case{2.0f, 30, 102}}) {
        WorldConfig config = test::quiet_config();
        config.fps = c.fps;
        World world(config);
        auto& o = world.create_object("Fx");
        o.add<TOL_OffTimer>().time_tillOff = c.till_off;
        world.awaken(o);
        EXPECT_EQ(frames_until_off(world, o), c.frames) << c.till_off << " at " << c.fps << " fps";
    }
}

TEST(TOL_OffTimer, SwitchingOnAgainRestartsTheFullCountAndDestroyRemoves) {
    World world(test::quiet_config());
    auto& o = world.create_object("Fx");
    auto& timer = o.add<TOL_OffTimer>();
    timer.time_tillOff = 0.1f;
    world.awaken(o);
    const int first = frames_until_off(world, o);
    world.run_frames(5);
    o.set_active(true);
    EXPECT_EQ(frames_until_off(world, o), first);

    timer.destroy = true;
    Ref<SceneObject> ref{o};
    o.set_active(true);
    frames_until_off(world, o);
    world.step();
    EXPECT_FALSE(ref);
}

TEST(Rotator, TurnsByRateTimesFrameDuration) {
    World world(test::quiet_config());
    auto& o = world.create_object("Spin");
    o.add<Rotator>().eulersPerSecond = {0.0f, 90.0f, 0.0f};
    world.awaken(o);
    world.run_until(1.0);  // 60 frame calls at 1/60 s: frames 0..60 hold 61 calls
    EXPECT_NEAR(o.place().euler_angles().y, 91.5f, 1e-2f);
}

}  // namespace
}  // namespace vezu
