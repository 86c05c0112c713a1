#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace pairscore {

// Numbers, each once, and the count of each.
struct Counted {
    std::span<const std::int32_t> numbers;
    std::span<const std::uint32_t> counts;
};

// The counts of a few distinct numbers, in a small table that is cleared and counts again, piece
// after piece and partition after partition.
class Tally {
  public:
    // The most distinct numbers it holds, and the highest count it holds for one.
    static constexpr std::size_t mostDistinct = 16384;
    static constexpr std::uint32_t highestCount = 0xffffffffU;

    // Adds `count` (at least 1) to the count of `num`. Returns false, and adds nothing, where
    // `num` would be one distinct number too many, or its count would pass highestCount.
    bool add(std::int32_t num, std::uint32_t count = 1) {
        if (used_.size() == growAt_) [[unlikely]] {
            grow();
        }
        std::size_t slot = home(num);
        for (; slots_[slot].count != 0; slot = (slot + 1) & mask_) {
            if (slots_[slot].num == num) {
                if (slots_[slot].count > highestCount - count) {
                    return false;
                }
                slots_[slot].count += count;
                return true;
            }
        }
        if (used_.size() == mostDistinct) {
            return false;
        }
        slots_[slot] = {num, count};
        used_.push_back(slot);
        return true;
    }

    // The numbers counted since the last clear(), in the order they first occurred: valid until
    // the next add() or clear().
    Counted counted() {
        numbers_.clear();
        counts_.clear();
        for (const std::size_t slot : used_) {
            numbers_.push_back(slots_[slot].num);
            counts_.push_back(slots_[slot].count);
        }
        return {numbers_, counts_};
    }

    // Forgets every count, at the cost of the slots that were used.
    void clear() {
        for (const std::size_t slot : used_) {
            slots_[slot] = {};
        }
        used_.clear();
    }

  private:
    // The table grows as numbers come, to twice mostDistinct at most, so that a tally of a few
    // numbers takes little memory. Below its largest size, seven eighths of it stay free, so that
    // a lookup seldom goes past a number's first slot; at its largest, half does.
    static constexpr std::size_t fewestSlots = 64;
    static constexpr std::size_t mostSlots = 2 * mostDistinct;

    // A number and its count, in one place for a lookup to find both; no count is a free slot.
    struct Slot {
        std::int32_t num = 0;
        std::uint32_t count = 0;
    };

    // The first slot that `num` may take.
    [[nodiscard]] std::size_t home(std::int32_t num) const {
        return static_cast<std::size_t>((static_cast<std::uint32_t>(num) * 0x9e3779b1U) >> shift_);
    }

    // Twice the slots (fewestSlots at first), with the numbers counted so far moved over in
    // their order; where memory runs out, nothing changes. Out of line, so that add() stays small
    // enough to be inlined where it counts.
    [[gnu::noinline]] void grow() {
        std::vector<Slot> grown(std::max(fewestSlots, 2 * slots_.size()));
        std::vector<std::size_t> placed;
        placed.reserve(used_.size());
        mask_ = grown.size() - 1;
        shift_ = 32U - static_cast<unsigned>(std::countr_zero(grown.size()));
        growAt_ = grown.size() == mostSlots ? mostDistinct + 1 : grown.size() / 8;
        for (const std::size_t slot : used_) {
            std::size_t to = home(slots_[slot].num);
            while (grown[to].count != 0) {
                to = (to + 1) & mask_;
            }
            grown[to] = slots_[slot];
            placed.push_back(to);
        }
        slots_ = std::move(grown);
        used_ = std::move(placed);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;           // takes a slot past the last to the first
    unsigned shift_ = 32;            // takes a hash to its home slot
    std::size_t growAt_ = 0;         // the numbers held when the table grows
    std::vector<std::size_t> used_;  // in the order the numbers first occurred
    std::vector<std::int32_t> numbers_;
    std::vector<std::uint32_t> counts_;
};

}  // namespace pairscore
