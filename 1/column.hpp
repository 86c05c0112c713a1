#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "node_blocks.hpp"
#include "node_memory.hpp"

namespace pairscore {

// A column's numbers are held once, as a list in input order whose nodes lie grouped by
// partition, piece by piece: every number falls into one partition, each partition is counted
// and scored on one thread, reading its numbers where they lie, and no partition's counts are
// ever merged into another's.
using ColumnNodes = lists::NodeBlocks<std::int32_t>;
using ColumnList = lists::LinkedList<std::int32_t, ColumnNodes>;
using Node = lists::Node<std::int32_t>;

// How many partitions the numbers are spread over when `threads` threads count them: at least
// 256, so that even with millions of distinct numbers a partition's counts stay small enough for
// a core's cache; at least 16 for each thread, so that the threads share out partitions of uneven
// sizes evenly; and no more than a 16-bit number names.
inline std::size_t partitionCount(unsigned threads) {
    return std::clamp(std::size_t{16} * threads, std::size_t{256}, std::size_t{1} << 16U);
}

// The partition, of `partitions`, that a number falls into: taken from the high bits of a hash
// that mixes all the number's bits. The counts of a partition hash the number by another rule,
// so that its partition says nothing about where it goes among them.
inline std::size_t partitionOf(std::int32_t number, std::size_t partitions) {
    auto hash = static_cast<std::uint32_t>(number);
    hash ^= hash >> 16U;
    hash *= 0x85ebca6bU;
    hash ^= hash >> 13U;
    hash *= 0xc2b2ae35U;
    hash ^= hash >> 16U;
    return static_cast<std::size_t>((std::uint64_t{hash} * partitions) >> 32U);
}

// One column's numbers of one piece of the input, in a store of their own.
struct PieceColumn {
    PieceColumn() = default;
    PieceColumn(const PieceColumn&) = delete;
    PieceColumn& operator=(const PieceColumn&) = delete;
    PieceColumn(PieceColumn&&) noexcept = default;
    PieceColumn& operator=(PieceColumn&&) noexcept = default;
    ~PieceColumn() = default;

    // A store does not move, and a piece must.
    std::unique_ptr<ColumnNodes> nodes = std::make_unique<ColumnNodes>();
    ColumnList list{*nodes};
    // Where each partition's numbers begin among the nodes, and where the last ends.
    std::vector<lists::Position> starts;
};

// What placing the numbers of a piece takes on one thread, kept from piece to piece: the
// partition of each number, and where the next number of each partition goes.
struct Placing {
    std::vector<std::uint16_t> partitionOfEach;
    std::vector<lists::Position> next;
};

// `numbers` as a list of a piece's column, spread over `partitions` partitions, in nodes that
// `memory` holds.
PieceColumn placeByPartition(std::span<const std::int32_t> numbers, std::size_t partitions,
                             NodeLease& memory, Placing& placing);

// A column of the input: its list, and where the numbers of each partition lie in the list's
// store, piece by piece.
class Column {
  public:
    explicit Column(ColumnList& list) : list_(list) {}

    [[nodiscard]] const ColumnList& list() const { return list_; }

    // Whether the store of the list has room for the numbers of `piece`.
    [[nodiscard]] bool hasRoomFor(const PieceColumn& piece) const {
        return list_.store().hasRoomFor(*piece.nodes);
    }
    // Makes room to append `piece`, so that appending it throws nothing. Throws std::bad_alloc.
    void reserveFor(const PieceColumn& piece);
    // Moves the numbers of `piece` to the end of the column, its nodes with them; after
    // reserveFor(piece), where hasRoomFor(piece).
    void append(PieceColumn& piece) noexcept;

    [[nodiscard]] std::size_t partitions() const {
        return pieces_.empty() ? 0 : pieces_.front().starts.size() - 1;
    }
    // How many of the column's numbers fall into `partition`.
    [[nodiscard]] std::size_t numbersIn(std::size_t partition) const;

    // Hands `take` the nodes of the numbers of `partition`, in runs that lie together.
    template <class Take>
    void forEachRunIn(std::size_t partition, Take take) const {
        for (const auto& piece : pieces_) {
            list_.store().forEachRun(piece.first + piece.starts[partition],
                                     piece.first + piece.starts[partition + 1], take);
        }
    }

  private:
    // Where the numbers of each partition of one piece lie in the store: partition p's from
    // `first + starts[p]` up to `first + starts[p + 1]`.
    struct Piece {
        lists::Position first;
        std::vector<lists::Position> starts;
    };

    ColumnList& list_;
    std::vector<Piece> pieces_;
};

}  // namespace pairscore
