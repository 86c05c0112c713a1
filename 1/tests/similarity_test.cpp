#include "similarity.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace pairscore {
namespace {

using Numbers = std::vector<std::int32_t>;

constexpr std::int32_t int32Max = 2147483647;
constexpr std::int32_t int32Min = -int32Max - 1;
constexpr std::int64_t int64Max = 9223372036854775807;

TEST(CountNumbers, CountsEachNumberAndNothingElse) {
    memory::Arena arena;
    const Numbers numbers = {4, 3, 3, -1, int32Min, 3, int32Min, 0};
    const IntegerList listTwo(numbers.begin(), numbers.end(),
                              memory::ArenaAllocator<std::int32_t>(arena));
    EXPECT_EQ(countNumbers(listTwo), (CountMap{{4, 1}, {3, 3}, {-1, 1}, {int32Min, 2}, {0, 1}}));
    EXPECT_EQ(countNumbers(emptyListIn(arena)), CountMap{});
}

// 65,537 times the largest number, then the smallest, then 65,534 zeros: against 65,536 of each
// extreme, the running sum leaves the signed 64-bit range and comes back into it.
Numbers rising() {
    Numbers numbers(65537, int32Max);
    numbers.push_back(int32Min);
    numbers.resize(numbers.size() + 65534, 0);
    return numbers;
}

TEST(ScoreList, IsExactUpToTheEndsOfTheSigned64BitRange) {
    struct Case {
        const char* why;
        Numbers listOne;
        CountMap listTwoMap;
        std::optional<std::int64_t> total;
    };
    const std::vector<Case> table = {
        {"counts times numbers", {3, 4, 2, 3}, {{3, 2}, {4, 1}}, 16},
        {"the lowest total", {int32Min}, {{int32Min, std::int64_t{1} << 32}}, -int64Max - 1},
        {"one below the lowest",
         {int32Min},
         {{int32Min, (std::int64_t{1} << 32) + 1}},
         std::nullopt},
        {"the product fits, the sum does not",
         {int32Max, int32Max, 1},
         {{int32Max, int64Max / int32Max}, {1, 1}},
         std::nullopt},
        {"minus one times the largest count", {-1}, {{-1, int64Max}}, -int64Max},
        {"a running sum beyond 64 bits that comes back",
         rising(),
         {{int32Max, 65536}, {int32Min, 65536}},
         9223372032559742976},
        {"a number without an entry adds nothing", {5, 0, 7}, {{0, 3}, {7, 2}}, 14},
    };
    for (const auto& [why, numbers, counts, total] : table) {
        SCOPED_TRACE(why);
        memory::Arena arena;
        IntegerList listOne(numbers.begin(), numbers.end(),
                            memory::ArenaAllocator<std::int32_t>(arena));
        std::int64_t simscore = 0;
        const bool fits = scoreList(listOne, counts, simscore);
        EXPECT_EQ(fits ? std::optional(simscore) : std::nullopt, total);
        EXPECT_TRUE(listOne.empty() || !total) << "a scored list is taken off whole";
    }
}

}  // namespace
}  // namespace pairscore
