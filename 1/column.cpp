#include "column.hpp"

#include <algorithm>

namespace pairscore {

namespace {

// A piece is counted where at most one of this many of its numbers is distinct, so that its
// counts take far less room than its nodes.
constexpr std::size_t numbersForEachDistinct = 8;

// Counts `numbers` in `counts`, unless more than one in numbersForEachDistinct of them is
// distinct; returns whether it did.
bool countedFew(std::span<const std::int32_t> numbers, CountTable& counts) {
    counts.clear();
    const std::size_t most = numbers.size() / numbersForEachDistinct;
    for (const std::int32_t number : numbers) {
        counts.add(number);
        if (counts.distinct() > most) {
            return false;
        }
    }
    return true;
}

// The nodes for `count` numbers, in chunks from `memory`, at the positions from 0 on.
void takeNodes(PieceColumn& column, std::size_t count, NodeLease& memory) {
    for (std::size_t placed = 0; placed < count; placed += ColumnNodes::chunkNodes) {
        column.nodes->place(memory.take<Node>(std::min(ColumnNodes::chunkNodes, count - placed)));
    }
}

// Turns how many numbers each partition has, counted one place on, into where each begins: a
// prefix sum.
void addUp(std::vector<lists::Position>& starts) {
    for (std::size_t partition = 1; partition < starts.size(); ++partition) {
        starts[partition] += starts[partition - 1];
    }
}

PieceColumn spreadByPartition(std::span<const std::int32_t> numbers, std::size_t partitions,
                              NodeLease& memory, Placing& placing) {
    PieceColumn column;
    placing.partitionOfEach.resize(numbers.size());
    column.starts.assign(partitions + 1, 0);
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const auto partition = static_cast<std::uint16_t>(partitionOf(numbers[index], partitions));
        placing.partitionOfEach[index] = partition;
        ++column.starts[partition + 1];
    }
    addUp(column.starts);
    takeNodes(column, numbers.size(), memory);
    // Each number goes to the next node of its partition, and its list keeps the input's order.
    // The count, the prefix sum and this scatter are those of a counting sort by partition (radix
    // partitioning), in one pass over the numbers for each.
    placing.next.assign(column.starts.begin(), column.starts.end() - 1);
    column.list.appendAt(numbers, [&placing](std::size_t index) {
        return placing.next[placing.partitionOfEach[index]]++;
    });
    return column;
}

// The numbers, which `counts` has counted, in nodes in input order, and their counts by
// partition.
PieceColumn countByPartition(std::span<const std::int32_t> numbers, std::size_t partitions,
                             const CountTable& counts, NodeLease& memory, Placing& placing) {
    PieceColumn column;
    takeNodes(column, numbers.size(), memory);
    column.list.appendAt(numbers,
                         [](std::size_t index) { return static_cast<lists::Position>(index); });
    column.starts.assign(partitions + 1, 0);
    counts.forEach([&](std::int32_t number, std::uint32_t /*count*/) {
        ++column.starts[partitionOf(number, partitions) + 1];
    });
    addUp(column.starts);
    column.counts.resize(counts.distinct());
    placing.next.assign(column.starts.begin(), column.starts.end() - 1);
    counts.forEach([&](std::int32_t number, std::uint32_t count) {
        column.counts[placing.next[partitionOf(number, partitions)]++] = {number, count};
    });
    return column;
}

}  // namespace

PieceColumn placeByPartition(std::span<const std::int32_t> numbers, std::size_t partitions,
                             NodeLease& memory, Placing& placing, CountingChoice& choice) {
    if (choice.worthTrying()) {
        const bool counted = countedFew(numbers, placing.counts);
        choice.tried(counted);
        if (counted) {
            return countByPartition(numbers, partitions, placing.counts, memory, placing);
        }
    }
    return spreadByPartition(numbers, partitions, memory, placing);
}

void Column::reserveFor(const PieceColumn& piece) {
    list_.store().reserveFor(*piece.nodes);
    segments_.reserve(segments_.size() == segments_.capacity()
                          ? std::max<std::size_t>(16, 2 * segments_.capacity())
                          : segments_.capacity());
}

void Column::append(PieceColumn& piece) noexcept {
    const lists::Position first = list_.takeOver(piece.list);
    segments_.push_back({first, std::move(piece.starts), std::move(piece.counts)});
}

bool Column::holdsAnyIn(std::size_t partition) const {
    return std::any_of(segments_.begin(), segments_.end(), [partition](const Segment& piece) {
        return piece.starts[partition + 1] != piece.starts[partition];
    });
}

}  // namespace pairscore
