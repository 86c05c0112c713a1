/*
 * Checks how numbers are divided among partitions and how a piece's few distinct numbers are
 * counted. partitionOf is tested by itself for even sizes and for range. The spread lists are then
 * compared with a plain filter that calls partitionOf too, so that comparison shows agreement and
 * order, not evenness.
 */
#include "spread.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "arena.hpp"
#include "integer_list.hpp"
#include "test_numbers.hpp"

namespace pairscore {
namespace {

TEST(PartitionOf, SpreadsEvenStructuredNumbersEvenly) {
    struct Case {
        const char* why;
        std::int32_t first;
        std::int32_t step;
    };
    // Numbers that share their low or their high bits must not share a partition.
    const std::vector<Case> table = {
        {"consecutive", -8000, 1},
        {"multiples of 2^16", int32Min, 1 << 16},
        {"multiples of 1000", 0, 1000},
        {"consecutive from the largest down", int32Max, -1},
    };
    constexpr std::size_t partitions = 16;
    constexpr std::int32_t count = 16000;
    for (const auto& [why, first, step] : table) {
        SCOPED_TRACE(why);
        std::vector<int> sizes(partitions);
        // 16,000 numbers over 16 partitions make 1000 each on average, and the bounds below allow
        // a fifth either way. Each number is worked out in 64 bits and then narrowed, so it must
        // fit 32 bits: the second case ends at -1098973184.
        for (std::int32_t i = 0; i < count; ++i) {
            ++sizes[partitionOf(static_cast<std::int32_t>(first + std::int64_t{step} * i),
                                partitions)];
        }
        const auto [smallest, largest] = std::minmax_element(sizes.begin(), sizes.end());
        EXPECT_GT(*smallest, 800);
        EXPECT_LT(*largest, 1200);
    }
}

TEST(PartitionOf, LiesAmongThePartitions) {
    for (const std::size_t partitions : {1U, 2U, 15U, 240U}) {
        for (const std::int32_t num : {int32Min, -1, 0, 1, int32Max}) {
            EXPECT_LT(partitionOf(num, partitions), partitions) << num << " of " << partitions;
        }
    }
}

// The numbers of `numbers` that fall into `partition` of `partitions`, in order.
Numbers inPartition(const Numbers& numbers, std::size_t partition, std::size_t partitions) {
    Numbers found;
    std::copy_if(numbers.begin(), numbers.end(), std::back_inserter(found),
                 [&](std::int32_t num) { return partitionOf(num, partitions) == partition; });
    return found;
}

TEST(SpreadNumbers, PutsEveryNumberIntoItsPartitionInOrder) {
    const Numbers numbers = {7, int32Min, -3, 7, 0, int32Max, 12, -3, 7, 1 << 20, -(1 << 20)};
    memory::Arena arena;
    const IntegerList list(numbers.begin(), numbers.end(),
                           memory::ArenaAllocator<std::int32_t>(arena));
    for (const std::size_t partitions : {1U, 4U, 240U}) {
        SCOPED_TRACE(partitions);
        // Made anew for each number of partitions, because a FewCounts declines only the next few
        // pieces after one with too many distinct numbers.
        FewCounts never = neverCounting();
        const SpreadNumbers spread(list, partitions, arena, never);
        ASSERT_EQ(spread.partitions(), partitions);
        // Empty partitions are checked too: the list has 8 distinct numbers, so at least 232 of
        // 240 partitions must come out empty.
        for (std::size_t partition = 0; partition < partitions; ++partition) {
            const auto got = spread.numbersIn(partition);
            EXPECT_EQ(Numbers(got.begin(), got.end()), inPartition(numbers, partition, partitions))
                << "partition " << partition;
        }
    }
}

TEST(FewCounts, CountsFewDistinctNumbersInTheOrderTheyFirstOccur) {
    FewCounts few;
    const auto counted = few.count(Numbers{7, -3, 7, int32Min, -3, 7});
    ASSERT_TRUE(counted);
    EXPECT_EQ(Numbers(counted->numbers.begin(), counted->numbers.end()),
              (Numbers{7, -3, int32Min}));
    EXPECT_EQ(std::vector<std::uint32_t>(counted->counts.begin(), counted->counts.end()),
              (std::vector<std::uint32_t>{3, 2, 1}));
    // One distinct number too many gives no result. This comes last, because `few` would then
    // decline the next pieces as well.
    EXPECT_FALSE(few.count(numbersFrom(-5, Tally::mostDistinct + 1)));
}

}  // namespace
}  // namespace pairscore
