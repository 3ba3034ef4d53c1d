#include <RecastAlloc.h>

#include <gtest/gtest.h>

#include "platform/nav/RecastBlocks.hpp"

namespace vezu {
namespace {

// A big block Recast frees is kept for the thread's next request that fills at least half of it;
// a smaller request gets a block of its own, and once the kept blocks are let go nothing is
// handed out twice.
TEST(RecastBlocks, AFreedBlockIsReusedOnlyForARequestThatFillsHalfOfIt) {
    recast_blocks::install();
    recast_blocks::release_kept();
    void* big = rcAlloc(1 << 20, RC_ALLOC_TEMP);
    ASSERT_NE(big, nullptr);
    static_cast<char*>(big)[(1 << 20) - 1] = 1;  // the whole block is ours
    rcFree(big);

    void* small = rcAlloc(300 << 10, RC_ALLOC_TEMP);  // under half: the kept block stays kept
    EXPECT_NE(small, big);
    void* again = rcAlloc(600 << 10, RC_ALLOC_TEMP);
    EXPECT_EQ(again, big);
    void* other = rcAlloc(600 << 10, RC_ALLOC_TEMP);  // the one kept block is taken
    EXPECT_NE(other, big);
    rcFree(small);
    rcFree(again);
    rcFree(other);
    recast_blocks::release_kept();
}

}  // namespace
}  // namespace vezu
