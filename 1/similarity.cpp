#include "similarity.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "exact_sum.hpp"
#include "ordered_work.hpp"

namespace pairscore {
namespace {

// The count of the number at `index`, of numbers whose `counts` are given, or are none where
// each counts 1.
std::uint32_t countAt(std::span<const std::uint32_t> counts, std::size_t index) {
    return counts.empty() ? 1 : counts[index];
}

// The numbers that `partition` of `column` holds, counting a number held as a count once.
std::size_t entriesIn(SpreadColumn column, std::size_t partition) {
    std::size_t entries = 0;
    for (const auto& piece : column) {
        entries += piece.numbersIn(partition).size();
    }
    return entries;
}

// The sketch of the distinct numbers of `partition` of `column`.
DistinctSketch sketchOf(SpreadColumn column, std::size_t partition) {
    DistinctSketch sketch;
    for (const auto& piece : column) {
        sketch.join(piece.sketchOf(partition));
    }
    return sketch;
}

// Hands `take` the numbers of `partition` of `column`, and their counts (nothing where each
// counts 1), in runs: a piece at a time, or, where the partition holds its distinct numbers twice
// or more on average, tallied first, each distinct number about once. That is far less for `take`
// to look up in a map, and the tally's lookups are cheaper.
template <class Take>
void forEachRun(SpreadColumn column, std::size_t partition, Tally& tally, Take take) {
    if (2 * sketchOf(column, partition).estimate() >
        static_cast<double>(entriesIn(column, partition))) {
        for (const auto& piece : column) {
            take(piece.numbersIn(partition), piece.countsIn(partition));
        }
        return;
    }
    tally.clear();
    for (const auto& piece : column) {
        const auto nums = piece.numbersIn(partition);
        const auto counts = piece.countsIn(partition);
        for (std::size_t index = 0; index < nums.size(); ++index) {
            const std::uint32_t count = countAt(counts, index);
            if (!tally.add(nums[index], count)) {
                // A full tally is handed over and begins anew.
                const auto tallied = tally.counted();
                take(tallied.numbers, tallied.counts);
                tally.clear();
                tally.add(nums[index], count);
            }
        }
    }
    const auto tallied = tally.counted();
    take(tallied.numbers, tallied.counts);
}

ExactSum scorePartition(SpreadColumn left, std::size_t partition, const PartitionMap& listTwoMap,
                        Tally& tally) {
    ExactSum sum;
    if (listTwoMap.empty()) {
        return sum;
    }
    forEachRun(
        left, partition, tally,
        [&](std::span<const std::int32_t> listOneItems, std::span<const std::uint32_t> counts) {
            for (std::size_t index = 0; index < listOneItems.size(); ++index) {
                const std::int32_t listOneItem = listOneItems[index];
                if (const auto entry = listTwoMap.find(listOneItem); entry != listTwoMap.end()) {
                    // At most 2^31 times 2^32, which fits in 64 bits.
                    const std::int64_t count = countAt(counts, index);
                    sum.addProduct(entry->second, count * listOneItem);
                }
            }
        });
    return sum;
}

// The partitions that the columns share; none where neither column has a piece.
std::size_t partitionsOf(SpreadColumn left, SpreadColumn right) {
    if (!right.empty()) {
        return right.front().partitions();
    }
    return left.empty() ? 0 : left.front().partitions();
}

// The threads that `threads` comes to for counting and scoring the columns: no more than one for
// each 64 Ki numbers that they hold, so that each has far more work than starting it takes.
unsigned threadsWorthStarting(SpreadColumn left, SpreadColumn right, unsigned threads) {
    constexpr std::size_t numbersForAThread = std::size_t{1} << 16U;
    std::size_t numbers = 0;
    for (const auto column : {left, right}) {
        for (const auto& piece : column) {
            numbers += piece.size();
        }
    }
    return static_cast<unsigned>(
        std::clamp<std::size_t>(numbers / numbersForAThread, 1, std::max(1U, threads)));
}

// Counts and scores the partitions it is given, on one thread, with a tally and an arena that
// serve partition after partition.
class PartitionScorer {
  public:
    PartitionScorer(SpreadColumn left, SpreadColumn right, std::span<const std::size_t> partitions)
        : left_(left), right_(right), partitions_(partitions) {}

    // The score of the partition at `index` of those given.
    ExactSum operator()(std::size_t index) {
        const std::size_t partition = partitions_[index];
        // The map of the partition before is gone; its memory serves this one's.
        arena_->recycle();
        const auto listTwoMap = countPartition(right_, partition, *arena_, tally_);
        return scorePartition(left_, partition, listTwoMap, tally_);
    }

  private:
    SpreadColumn left_;
    SpreadColumn right_;
    std::span<const std::size_t> partitions_;
    Tally tally_;
    // An arena does not move, and a scorer must.
    std::unique_ptr<memory::Arena> arena_ = std::make_unique<memory::Arena>();
};

}  // namespace

std::size_t expectedDistinct(SpreadColumn column, std::size_t partition) {
    // A map reserved for too few numbers grows, and leaves its old buckets in the arena; a
    // quarter more than the estimate is more than it comes to at twice its typical error.
    // Capped while a double, so that the conversion cannot overflow a 32-bit size_t.
    return static_cast<std::size_t>(std::min(static_cast<double>(entriesIn(column, partition)),
                                             1.25 * sketchOf(column, partition).estimate()));
}

PartitionMap countPartition(SpreadColumn right, std::size_t partition, memory::Arena& arena,
                            Tally& tally) {
    PartitionMap listTwoMap(PartitionMap::allocator_type{arena});
    listTwoMap.reserve(expectedDistinct(right, partition));
    forEachRun(
        right, partition, tally,
        [&listTwoMap](std::span<const std::int32_t> nums, std::span<const std::uint32_t> counts) {
            for (std::size_t index = 0; index < nums.size(); ++index) {
                listTwoMap[nums[index]] += countAt(counts, index);
            }
        });
    return listTwoMap;
}

std::optional<std::int64_t> totalOf(SpreadColumn left, SpreadColumn right, unsigned threads) {
    // A partition with no number in one of the columns adds nothing, as most of a small input's.
    std::vector<std::size_t> scored;
    for (std::size_t partition = 0; partition < partitionsOf(left, right); ++partition) {
        if (entriesIn(left, partition) != 0 && entriesIn(right, partition) != 0) {
            scored.push_back(partition);
        }
    }
    ExactSum total;
    work::forEachIndex(
        scored.size(), threadsWorthStarting(left, right, threads),
        [left, right, &scored] { return PartitionScorer(left, right, scored); },
        [&total](const ExactSum& sum) { total += sum; });
    return total.value();
}

}  // namespace pairscore
