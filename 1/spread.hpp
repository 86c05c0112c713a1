#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "arena.hpp"
#include "tally.hpp"

namespace pairscore {

// The columns are counted and scored in partitions: every number falls into one partition, each
// partition is counted and scored on one thread, and no partition's counts are ever merged into
// another's.

// How many partitions the numbers are spread over when `threads` threads count them: at least
// 256, so that even with millions of distinct numbers a partition's map stays small enough for
// a core's cache, and only a few partitions' maps are held at once; and at least 16 for each
// thread, so that the threads share out partitions of uneven sizes evenly.
std::size_t partitionCount(unsigned threads);

// A hash of a number that mixes all its bits. The count maps hash a number to itself and take it
// modulo a prime, so the partitions need a hash of their own: a number's partition must say
// nothing about its bucket in the partition's map.
inline std::uint32_t spreadHash(std::int32_t number) {
    auto hash = static_cast<std::uint32_t>(number);
    hash ^= hash >> 16U;
    hash *= 0x85ebca6bU;
    hash ^= hash >> 13U;
    hash *= 0xc2b2ae35U;
    hash ^= hash >> 16U;
    return hash;
}

// The partition, of `partitions`, that a number of the given spreadHash falls into. It is taken
// from the hash's high bits, and DistinctSketch takes its bits from the low ones.
inline std::size_t partitionOfHash(std::uint32_t hash, std::size_t partitions) {
    return static_cast<std::size_t>((std::uint64_t{hash} * partitions) >> 32U);
}

inline std::size_t partitionOf(std::int32_t number, std::size_t partitions) {
    return partitionOfHash(spreadHash(number), partitions);
}

// How many distinct numbers were seen, about (a HyperLogLog estimate, within about 13 %), from
// 64 bytes however many were seen. Sketches of parts of a column join into that of the whole.
class DistinctSketch {
  public:
    void add(std::uint32_t hash) {
        auto& rank = *std::next(ranks_.begin(), hash % registers);
        // The low bits pick the register; of the rest, only those below the partition's bits.
        const auto rest = (hash / registers) | (std::uint32_t{1} << rankBits);
        rank = std::max(rank, static_cast<std::uint8_t>(std::countr_zero(rest) + 1));
    }

    void join(const DistinctSketch& other);
    [[nodiscard]] double estimate() const;

  private:
    static constexpr std::uint32_t registers = 64;
    static constexpr unsigned rankBits = 18;

    std::array<std::uint8_t, registers> ranks_{};
};

// The count of each number in a column of a piece whose distinct numbers are few.
class FewCounts {
  public:
    // Counts `numbers`, the distinct ones in the order they first occur; nothing where they are
    // more than a Tally holds. Where the numbers of a piece were too many, those of the next few
    // pieces are taken to be so as well, without a try.
    template <class Numbers>
    std::optional<Counted> count(const Numbers& numbers) {
        tally_.clear();
        if (piecesToSkip_ > 0) {
            --piecesToSkip_;
            return std::nullopt;
        }
        if (!std::all_of(std::begin(numbers), std::end(numbers),
                         [this](std::int32_t num) { return tally_.add(num); })) {
            piecesToSkip_ = piecesSkippedAfterAFailure;
            return std::nullopt;
        }
        return tally_.counted();
    }

  private:
    static constexpr unsigned piecesSkippedAfterAFailure = 15;

    Tally tally_;
    unsigned piecesToSkip_ = 0;
};

// One column's numbers of one piece of the file, grouped by partition, with a sketch of how many
// distinct numbers each partition holds. Where the piece has few distinct numbers, each is held
// once, with its count: that is far less to spread and count.
class SpreadNumbers {
  public:
    // Spreads `numbers` over `partitions` partitions (at least one), in memory from `arena`,
    // which must outlive the spread: where `few` can count them, each distinct number once, with
    // its count.
    template <class Numbers>
    SpreadNumbers(const Numbers& numbers, std::size_t partitions, memory::Arena& arena,
                  FewCounts& few)
        : SpreadNumbers(partitions, arena) {
        if (const auto counted = few.count(numbers)) {
            place(counted->numbers, counted->counts);
        } else {
            place(numbers, std::span<const std::uint32_t>());
        }
    }

    [[nodiscard]] std::size_t partitions() const { return sketches_.size(); }

    // The numbers held, in all partitions, a number held as a count once.
    [[nodiscard]] std::size_t size() const { return numbers_.size(); }

    [[nodiscard]] std::span<const std::int32_t> numbersIn(std::size_t partition) const {
        return std::span(numbers_).subspan(starts_[partition],
                                           starts_[partition + 1] - starts_[partition]);
    }

    // The count of each of numbersIn(partition), or nothing where each counts 1.
    [[nodiscard]] std::span<const std::uint32_t> countsIn(std::size_t partition) const {
        if (counts_.empty()) {
            return {};
        }
        return std::span(counts_).subspan(starts_[partition],
                                          starts_[partition + 1] - starts_[partition]);
    }

    [[nodiscard]] const DistinctSketch& sketchOf(std::size_t partition) const {
        return sketches_[partition];
    }

  private:
    // No numbers yet, in `partitions` empty partitions.
    SpreadNumbers(std::size_t partitions, memory::Arena& arena)
        : numbers_(memory::ArenaAllocator<std::int32_t>(arena)),
          counts_(memory::ArenaAllocator<std::uint32_t>(arena)),
          starts_(partitions + 1),
          sketches_(partitions) {}

    // Two passes over the numbers: one counts each partition's numbers, the other puts them, and
    // their counts where those are given, in place: from the last to the first, each at the end
    // of what its partition has left, so that they keep their order.
    template <class Numbers>
    void place(const Numbers& numbers, std::span<const std::uint32_t> counts) {
        const std::size_t partitions = sketches_.size();
        for (const std::int32_t num : numbers) {
            const auto hash = spreadHash(num);
            const auto partition = partitionOfHash(hash, partitions);
            ++starts_[partition];
            sketches_[partition].add(hash);
        }
        // Each partition's start, for now where it ends.
        for (std::size_t partition = 1; partition <= partitions; ++partition) {
            starts_[partition] += starts_[partition - 1];
        }
        numbers_.resize(starts_.back());
        counts_.resize(counts.empty() ? 0 : starts_.back());
        std::size_t index = std::size(numbers);
        for (auto num = std::rbegin(numbers); num != std::rend(numbers); ++num) {
            const std::size_t at = --starts_[partitionOf(*num, partitions)];
            numbers_[at] = *num;
            --index;
            if (!counts.empty()) {
                counts_[at] = counts[index];
            }
        }
    }

    // The bulk of the memory, which comes from an arena like the lists' nodes: in blocks of
    // huge pages, which take the system far fewer page faults to hand over.
    std::vector<std::int32_t, memory::ArenaAllocator<std::int32_t>> numbers_;
    std::vector<std::uint32_t, memory::ArenaAllocator<std::uint32_t>> counts_;
    std::vector<std::size_t> starts_;  // where each partition begins in numbers_, and the end
    std::vector<DistinctSketch> sketches_;
};

// A column as the counting takes it: the spread numbers of each of its pieces, in file order.
using SpreadColumn = std::span<const SpreadNumbers>;

}  // namespace pairscore
