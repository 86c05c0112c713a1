/*
 * Checks the count table against a std::map that counts the same numbers. One table serves every
 * case in turn and is cleared before each, so a count that outlived clear() would show up in a
 * later case.
 */
#include "count_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace pairscore {
namespace {

using Numbers = std::vector<std::int32_t>;

// `count` numbers `step` apart from `first`, wrapping as 32-bit numbers do.
Numbers spaced(std::int32_t first, std::uint32_t step, std::uint32_t count) {
    Numbers numbers;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The sum is taken unsigned, where passing 2^32 wraps, since signed overflow is undefined:
        // from 5 in steps of 2^24, the 129th number is 5 + 2^31, which becomes -2147483643.
        numbers.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(first) + i * step));
    }
    return numbers;
}

TEST(CountTable, CountsLikeAMapWhateverItsNumbersAndAfterEveryClear) {
    struct Case {
        const char* why;
        Numbers numbers;
    };
    const std::vector<Case> table = {
        {"nothing", {}},
        {"one number many times", Numbers(1000, 7)},
        {"the extremes and zero", {-2147483647 - 1, 2147483647, 0, -1, 1, 0, -2147483647 - 1}},
        {"numbers that differ only in their high bits", spaced(5, 1U << 24U, 200)},
        {"many distinct numbers, the table growing many times", spaced(-50000, 7919, 100000)},
    };
    CountTable counts;
    for (const auto& [why, numbers] : table) {
        SCOPED_TRACE(why);
        counts.clear();
        std::map<std::int32_t, std::uint32_t> model;
        for (const std::int32_t num : numbers) {
            counts.add(num);
            ++model[num];
        }
        for (const auto& [num, count] : model) {
            ASSERT_EQ(counts.countOf(num), count) << num;
        }
        // Numbers never added must count 0; for the empty case this is all that is checked.
        for (const std::int32_t absent : {3, -3, 123456789}) {
            if (!model.contains(absent)) {
                EXPECT_EQ(counts.countOf(absent), 0U) << absent;
            }
        }
    }
}

}  // namespace
}  // namespace pairscore
