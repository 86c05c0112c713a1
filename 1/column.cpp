#include "column.hpp"

#include <algorithm>

namespace pairscore {

PieceColumn placeByPartition(std::span<const std::int32_t> numbers, std::size_t partitions,
                             NodeLease& memory, Placing& placing) {
    PieceColumn column;
    // Each partition's numbers, counted one place on, make each partition's start once added up.
    placing.partitionOfEach.resize(numbers.size());
    column.starts.assign(partitions + 1, 0);
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const auto partition = static_cast<std::uint16_t>(partitionOf(numbers[index], partitions));
        placing.partitionOfEach[index] = partition;
        ++column.starts[partition + 1];
    }
    for (std::size_t partition = 1; partition <= partitions; ++partition) {
        column.starts[partition] += column.starts[partition - 1];
    }
    for (std::size_t placed = 0; placed < numbers.size(); placed += ColumnNodes::blockNodes) {
        column.nodes->place(
            memory.take<Node>(std::min(ColumnNodes::blockNodes, numbers.size() - placed)));
    }
    // Each number goes to the next node of its partition, and its list keeps the input's order.
    placing.next.assign(column.starts.begin(), column.starts.end() - 1);
    column.list.appendAt(numbers, [&placing](std::size_t index) {
        return placing.next[placing.partitionOfEach[index]]++;
    });
    return column;
}

void Column::reserveFor(const PieceColumn& piece) {
    list_.store().reserveFor(*piece.nodes);
    pieces_.reserve(pieces_.size() == pieces_.capacity()
                        ? std::max<std::size_t>(16, 2 * pieces_.capacity())
                        : pieces_.capacity());
}

void Column::append(PieceColumn& piece) noexcept {
    const lists::Position first = list_.takeOver(piece.list);
    pieces_.push_back({first, std::move(piece.starts)});
}

std::size_t Column::numbersIn(std::size_t partition) const {
    std::size_t numbers = 0;
    for (const auto& piece : pieces_) {
        numbers += piece.starts[partition + 1] - piece.starts[partition];
    }
    return numbers;
}

}  // namespace pairscore
