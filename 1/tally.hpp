#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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
        // The table is made for the first number, so that a tally that counts none costs nothing.
        if (slots_.empty()) [[unlikely]] {
            slots_.resize(slotCount);
        }
        auto slot = static_cast<std::size_t>((static_cast<std::uint32_t>(num) * 0x9e3779b1U) >>
                                             (32U - slotBits));
        for (; slots_[slot].count != 0; slot = (slot + 1) % slotCount) {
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
    static constexpr unsigned slotBits = 15;
    static constexpr std::size_t slotCount = std::size_t{1} << slotBits;  // twice mostDistinct

    // A number and its count, in one place for a lookup to find both; no count is a free slot.
    struct Slot {
        std::int32_t num = 0;
        std::uint32_t count = 0;
    };

    std::vector<Slot> slots_;
    std::vector<std::size_t> used_;  // in the order the numbers first occurred
    std::vector<std::int32_t> numbers_;
    std::vector<std::uint32_t> counts_;
};

}  // namespace pairscore
