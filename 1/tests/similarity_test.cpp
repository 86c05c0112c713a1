#include "similarity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "arena.hpp"
#include "spread.hpp"
#include "tally.hpp"
#include "test_numbers.hpp"

namespace pairscore {
namespace {

using Counts = std::map<std::int32_t, std::int64_t>;

constexpr std::int64_t int64Max = 9223372036854775807;

// `numbers` cut into `pieces` pieces of about the same length, in order, each spread over
// `partitions` partitions in memory from `arena`; with `asCounts`, a piece of few distinct numbers
// as counts. Pieces beyond the numbers are empty.
std::vector<SpreadNumbers> spreadInPieces(const Numbers& numbers, std::size_t partitions,
                                          std::size_t pieces, memory::Arena& arena,
                                          bool asCounts = true) {
    std::vector<SpreadNumbers> spread;
    FewCounts few;
    FewCounts never = neverCounting();
    const std::size_t length = (numbers.size() + pieces - 1) / pieces;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        const auto first = std::min(numbers.size(), piece * length);
        const auto last = std::min(numbers.size(), first + length);
        spread.emplace_back(Numbers(numbers.begin() + static_cast<std::ptrdiff_t>(first),
                                    numbers.begin() + static_cast<std::ptrdiff_t>(last)),
                            partitions, arena, asCounts ? few : never);
    }
    return spread;
}

// The first `count` numbers from `from` upwards that fall into `partition` of `partitions`.
Numbers numbersInPartition(std::size_t partition, std::size_t partitions, std::size_t count,
                           std::int32_t from = -1000) {
    Numbers found;
    for (std::int32_t num = from; found.size() < count; ++num) {
        if (partitionOf(num, partitions) == partition) {
            found.push_back(num);
        }
    }
    return found;
}

// `numbers`, `count` times over: of distinct numbers, each with that count.
Numbers repeatedEach(const Numbers& numbers, std::size_t count) {
    Numbers repeated;
    for (std::size_t round = 0; round < count; ++round) {
        repeated.insert(repeated.end(), numbers.begin(), numbers.end());
    }
    return repeated;
}

Numbers concatenated(std::initializer_list<Numbers> parts) {
    Numbers all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Counts countsOf(const Numbers& numbers) {
    Counts counts;
    for (const std::int32_t num : numbers) {
        ++counts[num];
    }
    return counts;
}

// `count` distinct numbers scattered over the 32-bit range.
Numbers distinctNumbers(std::size_t count) {
    Numbers numbers;
    for (std::uint32_t i = 0; i < count; ++i) {
        numbers.push_back(static_cast<std::int32_t>(i * 2654435761U));
    }
    return numbers;
}

TEST(ExpectedDistinct, IsNearTheDistinctNumbersAndAtMostTheNumbers) {
    struct Case {
        std::size_t distinct;
        std::size_t countOfEach;
    };
    const std::vector<Case> table = {{0, 1}, {1, 1}, {1, 50}, {60, 3}, {5000, 2}, {300000, 1}};
    for (const auto& [distinct, countOfEach] : table) {
        SCOPED_TRACE(distinct);
        const Numbers numbers = repeatedEach(distinctNumbers(distinct), countOfEach);
        memory::Arena arena;
        // Each number spread once, not as counts, so that the numbers bound the estimate alike.
        const auto expected = expectedDistinct(spreadInPieces(numbers, 1, 1, arena, false), 0);
        EXPECT_GE(static_cast<double>(expected), 0.9 * static_cast<double>(distinct));
        EXPECT_LE(static_cast<double>(expected), 1.6 * static_cast<double>(distinct));
        EXPECT_LE(expected, numbers.size());
        EXPECT_EQ(expectedDistinct(spreadInPieces(numbers, 1, 7, arena, false), 0), expected)
            << "the sketches of the pieces join into that of the whole";
    }
}

struct CountCase {
    const char* why;
    Numbers listTwo;
    std::size_t partitions;
};

std::vector<CountCase> countCases() {
    constexpr std::size_t partitions = 16;
    const Numbers colliding = numbersInPartition(partitionOf(0, partitions), partitions, 6);
    Numbers missingOne;
    for (std::int32_t num = -100; num < 100; ++num) {
        if (partitionOf(num, partitions) != 5) {
            missingOne.push_back(num);
        }
    }
    const Numbers extremes = {int32Min, int32Max, -1, 0, 1, int32Min + 1, int32Max - 1};
    return {
        {"numbers that share a partition", repeatedEach(colliding, 3), partitions},
        {"every number in one partition",
         concatenated(
             {numbersInPartition(3, partitions, 40), numbersInPartition(3, partitions, 5)}),
         partitions},
        {"a partition with no numbers", missingOne, partitions},
        {"negative numbers and the extremes", concatenated({extremes, extremes, {int32Min}}),
         partitions},
        {"the extremes in a single partition", concatenated({extremes, {int32Max}}), 1},
        // Counted in tallies, of which the first fills up and is handed over.
        {"more distinct numbers than a tally holds, each with a count of 3",
         repeatedEach(numbersFrom(-7, Tally::mostDistinct + 9), 3), 1},
        {"no numbers", {}, partitions},
    };
}

// The counts of all partitions of `right` together, each number checked to be counted in its own
// partition alone.
Counts countsOfEveryPartition(SpreadColumn right, std::size_t partitions) {
    Counts all;
    Tally tally;
    for (std::size_t partition = 0; partition < partitions; ++partition) {
        memory::Arena arena;
        for (const auto& [num, count] : countPartition(right, partition, arena, tally)) {
            EXPECT_EQ(partitionOf(num, partitions), partition) << num;
            EXPECT_TRUE(all.emplace(num, count).second) << num << " counted twice";
        }
    }
    return all;
}

TEST(CountPartition, CountsEachNumberInItsPartitionAndNothingElse) {
    for (const auto& [why, listTwo, partitions] : countCases()) {
        SCOPED_TRACE(why);
        // More pieces than numbers leave some empty; a number's count adds up over pieces.
        for (const std::size_t pieces : {1U, 3U, 50U}) {
            memory::Arena arena;
            EXPECT_EQ(countsOfEveryPartition(spreadInPieces(listTwo, partitions, pieces, arena),
                                             partitions),
                      countsOf(listTwo))
                << pieces << " pieces";
        }
    }
}

// 65,537 times the largest number, then the smallest, then 65,534 zeros: against 65,536 of each
// extreme, the running sum leaves the signed 64-bit range and comes back into it.
Numbers rising() {
    Numbers numbers(65537, int32Max);
    numbers.push_back(int32Min);
    numbers.resize(numbers.size() + 65534, 0);
    return numbers;
}

TEST(TotalOf, IsExactUpToTheEndsOfTheSigned64BitRangeOnAnyThreadsPartitionsAndPieces) {
    struct Case {
        const char* why;
        Numbers listOne;
        Numbers listTwo;
        std::optional<std::int64_t> total;
    };
    // 2^16 of a number against 2^16 of it count it 2^32 times.
    const Numbers lowest(65536, int32Min);
    const Numbers highest(65536, int32Max);
    // 2^32 times the largest number, and 65,537 times 65,535, add up to the largest total.
    const Numbers highestOne = concatenated({highest, {65535}});
    const Numbers highestTwo = concatenated({highest, Numbers(65537, 65535)});
    const std::vector<Case> table = {
        {"counts times numbers", {3, 4, 2, 3}, {4, 3, 5, 3, 9, 3}, 22},
        {"a number without a count adds nothing", {5, 0, 7, -2}, {0, 0, 7, 7, 2}, 14},
        {"negative numbers", {-5, -5, 3}, {-5, 3, -5, -5}, -27},
        {"no numbers", {}, {}, 0},
        {"the lowest total", lowest, lowest, -int64Max - 1},
        {"one below the lowest", concatenated({lowest, {-1}}), concatenated({lowest, {-1}}),
         std::nullopt},
        {"the highest total", highestOne, highestTwo, int64Max},
        {"one above the highest", concatenated({highestOne, {1}}), concatenated({highestTwo, {1}}),
         std::nullopt},
        {"a running sum beyond 64 bits that comes back", rising(), concatenated({highest, lowest}),
         9223372032559742976},
        // More distinct numbers than a piece counts as counts, in one piece and not in four.
        {"many distinct numbers", numbersFrom(0, 20000),
         concatenated({numbersFrom(0, 20000), numbersFrom(0, 20000)}), 399980000},
        // On one partition, more distinct numbers, each with a count of 3, than a tally holds.
        {"many distinct numbers, each with a count of 3", repeatedEach(numbersFrom(0, 20000), 3),
         repeatedEach(numbersFrom(0, 20000), 3), 1799910000},
    };
    struct Way {
        unsigned threads;
        std::size_t partitions;
        std::size_t pieces;
    };
    const std::vector<Way> ways = {{1, 1, 1}, {15, 16, 4}, {15, partitionCount(15), 3}};
    for (const auto& [why, listOne, listTwo, total] : table) {
        SCOPED_TRACE(why);
        for (const auto& [threads, partitions, pieces] : ways) {
            memory::Arena arena;
            EXPECT_EQ(totalOf(spreadInPieces(listOne, partitions, pieces, arena),
                              spreadInPieces(listTwo, partitions, pieces, arena), threads),
                      total)
                << threads << " threads, " << partitions << " partitions, " << pieces << " pieces";
        }
    }
}

}  // namespace
}  // namespace pairscore
