/*
 * Checks that a broken engine rule ends the program with a message giving file, line, rule and
 * expression, once through the macro itself and once through a bad crowd index; builds without
 * checks skip both tests.
 */
#include <gtest/gtest.h>

#include "platform/core/Assert.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/nav/NavSurface.hpp"
#include "support/Recorder.hpp"

namespace vezu {
namespace {

// A death test needs a second process; the browser build's tests under node have none.
#if GTEST_HAS_DEATH_TEST
TEST(AssertDeathTest, ABrokenInvariantStopsTheProgramNamingTheLineAndTheRule) {
    if (!asserts_enabled()) GTEST_SKIP() << "the engine was built without its checks (Release)";
    EXPECT_DEATH(VEZU_ASSERT(1 + 1 == 3, "sums hold"),
                 "AssertTest\\.cpp:[0-9]+: engine invariant broken: sums hold \\(1 \\+ 1 == 3\\)");
    // The death above took place in a child process, so this line is still reached: a rule that
    // holds must let the program go on.
    VEZU_ASSERT(1 + 1 == 2, "sums hold");
}

TEST(AssertDeathTest, TheCrowdChecksTheIndicesItIsGiven) {
    if (!asserts_enabled()) GTEST_SKIP() << "the engine was built without its checks (Release)";
    World world(test::quiet_config());
    NavMesh& nav = NavMesh::install(world);
    world.spawn_object("Floor").add<NavSurface>().size = {10, 1, 10};
    ASSERT_TRUE(nav.build());
    EXPECT_DEATH(nav.crowd().remove(NavCrowd::kMinAgents), "a crowd index names a slot of the crowd");
}

#endif

}  // namespace
}  // namespace vezu
