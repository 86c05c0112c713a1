/*
 * Drives one tally to both of its limits, distinct numbers and count per number, and checks that
 * refused numbers leave its contents unchanged.
 */
#include "tally.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "test_numbers.hpp"

namespace pairscore {
namespace {

TEST(Tally, RefusesANumberTooManyAndACountTooHigh) {
    Tally tally;
    const Numbers full = numbersFrom(0, Tally::mostDistinct);
    EXPECT_TRUE(
        std::all_of(full.begin(), full.end(), [&](std::int32_t num) { return tally.add(num); }));
    EXPECT_FALSE(tally.add(-1));
    // 0 is already in with a count of 1, so this reaches the highest count exactly.
    EXPECT_TRUE(tally.add(0, Tally::highestCount - 1));
    EXPECT_FALSE(tally.add(0));
    const auto counted = tally.counted();
    EXPECT_EQ(Numbers(counted.numbers.begin(), counted.numbers.end()), full);
    EXPECT_EQ(counted.counts.front(), Tally::highestCount);
    tally.clear();
    EXPECT_TRUE(tally.add(-1, Tally::highestCount));
    EXPECT_EQ(tally.counted().numbers.size(), 1U);
}

}  // namespace
}  // namespace pairscore
