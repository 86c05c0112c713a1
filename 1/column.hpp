#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "count_table.hpp"
#include "node_chunks.hpp"
#include "node_memory.hpp"

namespace pairscore {

// A column's numbers are held once, as a list in input order whose nodes lie grouped by
// partition, piece by piece: every number falls into one partition, each partition is counted
// and scored on one thread, reading its numbers where they lie, and no partition's counts are
// ever merged into another's.
using ColumnNodes = lists::NodeChunks<std::int32_t>;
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
// so that its partition says nothing about where it goes among them. The hash is the 32-bit
// finaliser of MurmurHash3 (fmix32), which makes every bit of the result depend on every bit of
// the number; the high bits of its product with `partitions` map it onto them without a division
// (multiply-shift range reduction).
inline std::size_t partitionOf(std::int32_t number, std::size_t partitions) {
    auto hash = static_cast<std::uint32_t>(number);
    hash ^= hash >> 16U;
    hash *= 0x85ebca6bU;
    hash ^= hash >> 13U;
    hash *= 0xc2b2ae35U;
    hash ^= hash >> 16U;
    return static_cast<std::size_t>((std::uint64_t{hash} * partitions) >> 32U);
}

// A number of a piece's column, and how often the piece's column holds it.
struct NumberCount {
    std::int32_t number;
    std::uint32_t count;
};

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
    // Where each partition's numbers begin among the nodes, or among `counts` where the piece is
    // counted, and where the last ends.
    std::vector<lists::Position> starts;
    // A piece of few distinct numbers is counted as it is read: its nodes then stand in input
    // order, and its distinct numbers, with their counts, by partition here. Empty otherwise.
    std::vector<NumberCount> counts;
};

// What placing the numbers of a piece takes on one thread, kept from piece to piece: the
// partition of each number, where the next number (or count) of each partition goes, and the
// counts of a piece of few distinct numbers.
struct Placing {
    std::vector<std::uint16_t> partitionOfEach;
    std::vector<lists::Position> next;
    CountTable counts;
};

// Whether the next piece of a column is worth counting as it is read, shared by the threads
// that read the pieces, by exponential backoff. Finding that a piece holds too many distinct
// numbers takes much of a count, and the pieces after such a piece are most often like it: after
// one, the next pieces are spread without a try, twice as many after each such piece in a row, up
// to a limit. Which pieces are counted changes the time alone, never the total, so the threads need
// not agree on the order of their tries.
class CountingChoice {
  public:
    [[nodiscard]] bool worthTrying() {
        std::size_t toSpread = piecesToSpread_.load(std::memory_order_relaxed);
        while (toSpread != 0) {
            if (piecesToSpread_.compare_exchange_weak(toSpread, toSpread - 1,
                                                      std::memory_order_relaxed)) {
                return false;
            }
        }
        return true;
    }

    void tried(bool counted) {
        constexpr std::size_t longestWait = 16;
        const std::size_t wait =
            counted ? 1 : std::min(2 * wait_.load(std::memory_order_relaxed), longestWait);
        wait_.store(wait, std::memory_order_relaxed);
        piecesToSpread_.store(counted ? 0 : wait, std::memory_order_relaxed);
    }

  private:
    std::atomic<std::size_t> wait_ = 1;
    std::atomic<std::size_t> piecesToSpread_ = 0;
};

// `numbers` as a list of a piece's column, in nodes that `memory` holds: spread over
// `partitions` partitions, or, where `choice` finds it worth trying and they hold few distinct
// numbers, counted by partition.
PieceColumn placeByPartition(std::span<const std::int32_t> numbers, std::size_t partitions,
                             NodeLease& memory, Placing& placing, CountingChoice& choice);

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
        return segments_.empty() ? 0 : segments_.front().starts.size() - 1;
    }
    // Whether any of the column's numbers falls into `partition`.
    [[nodiscard]] bool holdsAnyIn(std::size_t partition) const;

    // Hands the numbers of `partition`, piece by piece: `takeNodes` the nodes of a spread piece,
    // in spans that lie together, and `takeCounts` the counts of a counted piece.
    template <class TakeNodes, class TakeCounts>
    void forEachIn(std::size_t partition, TakeNodes takeNodes, TakeCounts takeCounts) const {
        for (const auto& piece : segments_) {
            const lists::Position from = piece.starts[partition];
            const lists::Position to = piece.starts[partition + 1];
            if (piece.counts.empty()) {
                list_.store().forEachSpan(piece.first + from, piece.first + to, takeNodes);
            } else {
                takeCounts(std::span<const NumberCount>(piece.counts).subspan(from, to - from));
            }
        }
    }

  private:
    // Where the numbers of each partition of one piece lie: partition p's from `starts[p]` up to
    // `starts[p + 1]`, among `counts` where the piece was counted, else in the store from
    // `first` on.
    struct Segment {
        lists::Position first;
        std::vector<lists::Position> starts;
        std::vector<NumberCount> counts;
    };

    ColumnList& list_;
    std::vector<Segment> segments_;
};

}  // namespace pairscore
