/*
 * Draws thousands of values from seeded HumanModel objects and checks the shape of the samples:
 * median, tails, bounds and rates. The seeds are fixed, so a tolerance that passes for a given
 * build of the model keeps passing. The last test runs one mixed sequence of draws twice to show
 * that the seed alone decides it.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "app/Autoplay.hpp"

// The human player's draws: their shape over many draws, and that a seed repeats them.

namespace vezu::app {
namespace {

// Takes its own copy, so sorting leaves the caller's draws in order. The index is cut down, not
// interpolated: 5000 draws at q 0.5 give 2499.5, hence element 2499. The vector must not be empty,
// as size() - 1 would wrap.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

TEST(HumanModel, ReactionsCentreOnAboutHalfASecondWithALongTail) {
    HumanModel human(7);
    std::vector<double> delays;
    for (int k = 0; k < 5000; ++k)
        delays.push_back(human.reaction());
    EXPECT_NEAR(quantile(delays, 0.5), HumanModel::kMedianReaction, 0.03);
    // Skewed to the slow side: the slow tenth lies farther above the median than the quick tenth below.
    const double quick = quantile(delays, 0.1), slow = quantile(delays, 0.9);
    // Worked through: a quick tenth at 0.30 lies 0.15 below 0.45, so the slow tenth must lie above
    // 0.45 + 1.3 * 0.15 = 0.645. A symmetric spread fails.
    EXPECT_GT(slow - 0.45, 1.3 * (0.45 - quick)) << quick << " .. " << slow;
    EXPECT_GT(quantile(delays, 0.99), 0.9) << "now and then a look takes twice as long";
    EXPECT_GE(*std::min_element(delays.begin(), delays.end()), 0.2);
    EXPECT_LE(*std::max_element(delays.begin(), delays.end()), 2.5);
}

TEST(HumanModel, AimIsOffByFifteenToTwentyFiveDegreesEitherWayAndThumbsTapThreeToFiveTimesASecond) {
    HumanModel human(11);
    int left = 0;
    float smallest = 90.0f, largest = 0.0f;
    double quickest = 10.0, slowest = 0.0;
    for (int k = 0; k < 2000; ++k) {
        const float e = human.facing_error();
        if (e < 0.0f) ++left;
        smallest = std::min(smallest, std::abs(e));
        largest = std::max(largest, std::abs(e));
        const double pause = human.tap_pause();
        quickest = std::min(quickest, pause);
        slowest = std::max(slowest, pause);
    }
    EXPECT_GE(smallest, 15.0f);
    EXPECT_LE(largest, 25.0f);
    EXPECT_LT(smallest, 16.0f) << "the whole band is used";
    EXPECT_GT(largest, 24.0f);
    // Between about 900 and 1100 of the 2000 errors must be negative, so neither side is favoured.
    EXPECT_NEAR(left / 2000.0, 0.5, 0.05);
    EXPECT_GE(quickest, 1.0 / 5.0 - 1e-9);
    EXPECT_LE(slowest, 1.0 / 3.0 + 1e-9);
    EXPECT_LT(quickest, 0.21);
    EXPECT_GT(slowest, 0.32);
}

TEST(HumanModel, BacksOffMoreOftenWithEveryRetryOfTheLevel) {
    double last = 0.0;
    for (int retries = 0; retries < 6; ++retries) {
        SCOPED_TRACE(retries);
        const double chance = HumanModel::retreat_chance(retries);
        // Equal chances on neighbouring retries pass here; the check after the loop demands a real
        // rise.
        EXPECT_GE(chance, last);
        EXPECT_GT(chance, 0.0);
        EXPECT_LT(chance, 1.0) << "never a sure thing";
        last = chance;
        HumanModel human(static_cast<std::uint32_t>(retries) + 100);
        int backs = 0;
        for (int k = 0; k < 4000; ++k)
            backs += human.retreats(retries) ? 1 : 0;
        EXPECT_NEAR(backs / 4000.0, chance, 0.03);
    }
    EXPECT_GT(HumanModel::retreat_chance(3), HumanModel::retreat_chance(0) + 0.3);
}

TEST(HumanModel, ASeedRepeatsEveryDrawAndAnotherSeedDoesNot) {
    auto draws = [](std::uint32_t seed) {
        HumanModel human(seed);
        std::vector<double> out;
        for (int k = 0; k < 50; ++k) {
            out.push_back(human.reaction());
            out.push_back(human.facing_error());
            out.push_back(human.tap_pause());
            out.push_back(human.retreats(1) ? 1.0 : 0.0);
        }
        return out;
    };
    // Two models built from one seed must agree on all 200 values; for two seeds a single
    // differing value is enough.
    EXPECT_EQ(draws(1), draws(1));
    EXPECT_NE(draws(1), draws(2));
}

}  // namespace
}  // namespace vezu::app
