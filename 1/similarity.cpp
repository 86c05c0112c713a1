#include "similarity.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "count_table.hpp"
#include "exact_sum.hpp"
#include "ordered_work.hpp"

namespace pairscore {
namespace {

// The threads that `threads` comes to for counting and scoring the columns: no more than one for
// each 64 Ki numbers that they hold, so that each has far more work than starting it takes.
unsigned threadsWorthStarting(const Column& left, const Column& right, unsigned threads) {
    constexpr std::size_t numbersForAThread = std::size_t{1} << 16U;
    const std::size_t numbers = left.list().size() + right.list().size();
    return static_cast<unsigned>(
        std::clamp<std::size_t>(numbers / numbersForAThread, 1, std::max(1U, threads)));
}

// Counts and scores the partitions it is given, on one thread, in a table that serves partition
// after partition.
class PartitionScorer {
  public:
    PartitionScorer(const Column& left, const Column& right,
                    std::span<const std::size_t> partitions)
        : left_(&left), right_(&right), partitions_(partitions) {}

    // The score of the partition at `index` of those given: its left numbers, each times its
    // count among its right numbers.
    ExactSum operator()(std::size_t index) {
        const std::size_t partition = partitions_[index];
        listTwoCounts_.clear();
        right_->forEachRunIn(partition, [this](std::span<const Node> nodes) {
            for (const Node& node : nodes) {
                listTwoCounts_.add(node.value);
            }
        });
        ExactSum sum;
        left_->forEachRunIn(partition, [this, &sum](std::span<const Node> nodes) {
            for (const Node& node : nodes) {
                const std::int32_t listOneItem = node.value;
                if (const std::uint32_t count = listTwoCounts_.countOf(listOneItem); count != 0) {
                    // At most 2^32 times 2^31, which fits in 64 bits.
                    sum.addProduct(count, listOneItem);
                }
            }
        });
        return sum;
    }

  private:
    const Column* left_;
    const Column* right_;
    std::span<const std::size_t> partitions_;
    CountTable listTwoCounts_;
};

}  // namespace

std::optional<std::int64_t> totalOf(const Column& left, const Column& right, unsigned threads) {
    // A partition with no number in one of the columns adds nothing, as most of a small input's.
    std::vector<std::size_t> scored;
    for (std::size_t partition = 0; partition < std::min(left.partitions(), right.partitions());
         ++partition) {
        if (left.numbersIn(partition) != 0 && right.numbersIn(partition) != 0) {
            scored.push_back(partition);
        }
    }
    ExactSum total;
    work::forEachIndex(
        scored.size(), threadsWorthStarting(left, right, threads),
        [&left, &right, &scored] { return PartitionScorer(left, right, scored); },
        [&total](const ExactSum& sum) { total += sum; });
    return total.value();
}

}  // namespace pairscore
