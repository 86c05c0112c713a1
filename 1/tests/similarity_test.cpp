#include "similarity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "allocation_count.hpp"
#include "column.hpp"
#include "node_memory.hpp"
#include "total_by_counting.hpp"

namespace pairscore {
namespace {

using Numbers = std::vector<std::int32_t>;

constexpr std::int32_t int32Max = 2147483647;
constexpr std::int32_t int32Min = -int32Max - 1;
constexpr std::int64_t int64Max = 9223372036854775807;

// `numbers` as a column, cut into `pieces` pieces of about the same length, in order, each
// spread over `partitions` partitions, its nodes in `memory`. Pieces beyond the numbers are
// empty.
class TestColumn {
  public:
    TestColumn(const Numbers& numbers, std::size_t partitions, std::size_t pieces,
               NodeMemory& memory) {
        NodeLease lease(memory);
        Placing placing;
        CountingChoice choice;
        const std::size_t length = (numbers.size() + pieces - 1) / pieces;
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            const auto first = std::min(numbers.size(), piece * length);
            const auto last = std::min(numbers.size(), first + length);
            PieceColumn placed = placeByPartition(std::span(numbers).subspan(first, last - first),
                                                  partitions, lease, placing, choice);
            column_.reserveFor(placed);
            column_.append(placed);
        }
        lease.keep();
    }

    [[nodiscard]] const Column& column() const { return column_; }

  private:
    ColumnNodes nodes_;
    ColumnList list_{nodes_};
    Column column_{list_};
};

Numbers numbersFrom(std::int32_t first, std::int32_t count) {
    Numbers numbers;
    for (std::int32_t num = first; num < first + count; ++num) {
        numbers.push_back(num);
    }
    return numbers;
}

// `numbers`, `count` times over.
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
    const Numbers fewOne = repeatedEach(numbersFrom(-1000, 3000), 8);
    const Numbers fewTwo =
        concatenated({numbersFrom(-1000, 3000), repeatedEach(numbersFrom(0, 500), 9)});
    const Numbers mixedOne = concatenated(
        {repeatedEach({7, -3}, 5000), numbersFrom(0, 4000), repeatedEach({7, -3}, 5000)});
    const Numbers mixedTwo =
        concatenated({numbersFrom(-3, 11), repeatedEach({7}, 6), numbersFrom(-3, 4000)});
    const std::vector<Case> table = {
        {"counts times numbers", {3, 4, 2, 3}, {4, 3, 5, 3, 9, 3}, 22},
        {"a number without a count adds nothing", {5, 0, 7, -2}, {0, 0, 7, 7, 2}, 14},
        {"negative numbers", {-5, -5, 3}, {-5, 3, -5, -5}, -27},
        {"the extremes",
         {int32Min, int32Max, -1, 0, 1},
         {int32Max, int32Min, int32Max, -1},
         -2147483648LL + 2 * 2147483647LL - 1},
        {"no numbers", {}, {}, 0},
        {"the lowest total", lowest, lowest, -int64Max - 1},
        {"one below the lowest", concatenated({lowest, {-1}}), concatenated({lowest, {-1}}),
         std::nullopt},
        {"the highest total", highestOne, highestTwo, int64Max},
        {"one above the highest", concatenated({highestOne, {1}}), concatenated({highestTwo, {1}}),
         std::nullopt},
        {"a running sum beyond 64 bits that comes back", rising(), concatenated({highest, lowest}),
         9223372032559742976},
        // A piece's numbers over several blocks of nodes, and a table that grows many times.
        {"many distinct numbers", numbersFrom(0, 20000),
         concatenated({numbersFrom(0, 20000), numbersFrom(0, 20000)}), 399980000},
        {"many distinct numbers, each with a count of 3", repeatedEach(numbersFrom(0, 20000), 3),
         repeatedEach(numbersFrom(0, 20000), 3), 1799910000},
        // Pieces of at most one distinct number in eight are counted as they are read, their
        // counts spread over the partitions; a piece of more is spread number by number.
        {"few distinct numbers, each with a count of 8", fewOne, fewTwo,
         totalByCounting(fewOne, fewTwo)},
        {"pieces of few distinct numbers among pieces of many", mixedOne, mixedTwo,
         totalByCounting(mixedOne, mixedTwo)},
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
            NodeMemory memory;
            const TestColumn columnOne(listOne, partitions, pieces, memory);
            const TestColumn columnTwo(listTwo, partitions, pieces, memory);
            EXPECT_EQ(simscoreOf(columnOne.column(), columnTwo.column(), threads), total)
                << threads << " threads, " << partitions << " partitions, " << pieces << " pieces";
        }
    }
}

// How many allocations scoring `numbers` against themselves takes on one thread.
std::size_t allocationsToScore(const Numbers& numbers) {
    NodeMemory memory;
    const TestColumn listOne(numbers, partitionCount(1), 1, memory);
    const TestColumn listTwo(numbers, partitionCount(1), 1, memory);
    return testsupport::allocationsDuring(
        [&] { static_cast<void>(simscoreOf(listOne.column(), listTwo.column(), 1)); });
}

TEST(TotalOf, CountsEachPartitionInTheRoomOfItsOwnCounts) {
    // 16,384 distinct numbers, either all in the first partition but one for each other, or 64
    // in each: a partition's counts go before the next partition's are made, so that the table
    // of counts grows as far as the largest partition needs, not as far as all of them.
    const std::size_t partitions = partitionCount(1);
    constexpr std::size_t distinct = 16384;
    Numbers lopsided;
    Numbers even;
    std::vector<std::size_t> inLopsided(partitions, 0);
    std::vector<std::size_t> inEven(partitions, 0);
    for (std::int32_t num = 0; lopsided.size() < distinct || even.size() < distinct; ++num) {
        const std::size_t partition = partitionOf(num, partitions);
        const std::size_t most = partition == 0 ? distinct - (partitions - 1) : 1;
        if (inLopsided[partition] < most) {
            ++inLopsided[partition];
            lopsided.push_back(num);
        }
        if (inEven[partition] < distinct / partitions) {
            ++inEven[partition];
            even.push_back(num);
        }
    }
    const std::size_t forEven = allocationsToScore(even);
    const std::size_t forLopsided = allocationsToScore(lopsided);
    EXPECT_GE(forLopsided, forEven + 4) << forEven << " allocations for the even partitions";
}

}  // namespace
}  // namespace pairscore
