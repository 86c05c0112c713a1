#include "similarity.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "count_table.hpp"
#include "exact_sum.hpp"
#include "reader.hpp"

namespace pairscore {
namespace {

// The threads that `threads` comes to for counting and scoring the columns: no more than one for
// each 64 Ki numbers that they hold, so that each has far more work than starting it takes.
unsigned threadsWorthStarting(const Column& columnOne, const Column& columnTwo, unsigned threads) {
    constexpr std::size_t numbersForAThread = std::size_t{1} << 16U;
    const std::size_t numbers = columnOne.list().size() + columnTwo.list().size();
    return static_cast<unsigned>(
        std::clamp<std::size_t>(numbers / numbersForAThread, 1, std::max(1U, threads)));
}

// Counts and scores the partitions it is given, on one thread, in a table that serves partition
// after partition.
class PartitionScorer {
  public:
    PartitionScorer(const Column& columnOne, const Column& columnTwo,
                    std::span<const std::size_t> partitions)
        : columnOne_(&columnOne), columnTwo_(&columnTwo), partitions_(partitions) {}

    // The share of the total of the partition at `index` of those given: its numbers of listOne,
    // each times its count among its numbers of listTwo.
    ExactSum operator()(std::size_t index) {
        const std::size_t partition = partitions_[index];
        listTwoCounts_.clear();
        columnTwo_->forEachIn(
            partition,
            [this](std::span<const Node> nodes) {
                for (const Node& node : nodes) {
                    listTwoCounts_.add(node.value);
                }
            },
            [this](std::span<const NumberCount> counts) {
                for (const auto& [number, count] : counts) {
                    listTwoCounts_.add(number, count);
                }
            });
        ExactSum share;
        columnOne_->forEachIn(
            partition,
            [this, &share](std::span<const Node> nodes) {
                for (const Node& node : nodes) {
                    addScore(node.value, 1, share);
                }
            },
            [this, &share](std::span<const NumberCount> counts) {
                for (const auto& [listOneItem, times] : counts) {
                    addScore(listOneItem, times, share);
                }
            });
        return share;
    }

  private:
    // Adds to `share` what `times` of listOneItem in listOne score: the item times its count in
    // listTwo, that many times.
    void addScore(std::int32_t listOneItem, std::uint32_t times, ExactSum& share) const {
        if (const std::uint32_t count = listTwoCounts_.countOf(listOneItem); count != 0) {
            // The item times its count in listOne, at most 2^31 times 2^32, fits in 64 bits.
            share.addProduct(count, std::int64_t{listOneItem} * times);
        }
    }

    const Column* columnOne_;
    const Column* columnTwo_;
    std::span<const std::size_t> partitions_;
    CountTable listTwoCounts_;
};

}  // namespace

std::optional<std::int64_t> simscoreOf(const Column& columnOne, const Column& columnTwo,
                                       unsigned threads) {
    // A partition with no number in one of the columns adds nothing, as most of a small input's.
    std::vector<std::size_t> scored;
    for (std::size_t partition = 0;
         partition < std::min(columnOne.partitions(), columnTwo.partitions()); ++partition) {
        if (columnOne.holdsAnyIn(partition) && columnTwo.holdsAnyIn(partition)) {
            scored.push_back(partition);
        }
    }
    // The partitions are scored on the threads of the reader's ordered work, by its rule for
    // running out of memory, and their shares added up in order.
    ExactSum simscore;
    auto makeScorer = [&] { return PartitionScorer(columnOne, columnTwo, scored); };
    auto addShare = [&simscore](const ExactSum& share) {
        simscore += share;
        return true;
    };
    reader::OrderedWork<std::size_t, decltype(makeScorer), decltype(addShare)> work(
        threadsWorthStarting(columnOne, columnTwo, threads), scored.size(), makeScorer, addShare);
    for (std::size_t index = 0; index < scored.size(); ++index) {
        work.joinReady();
        work.submit(index);
    }
    work.finish();
    return simscore.value();
}

}  // namespace pairscore
