#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pairscore {

// How often each number occurs, in one flat table that grows as numbers come and is cleared and
// filled again, partition after partition, keeping its room.
class CountTable {
  public:
    // Adds `times` to the count of `num`. A count cannot pass 2^32 - 1: no column holds more
    // numbers.
    void add(std::int32_t num, std::uint32_t times = 1) {
        std::size_t slot = home(num);
        for (; slots_[slot].count != 0; slot = (slot + 1) & mask_) {
            if (slots_[slot].num == num) {
                slots_[slot].count += times;
                return;
            }
        }
        slots_[slot] = {num, times};
        if (++used_ >= growAt_) [[unlikely]] {
            grow();
        }
    }

    // The count of `num`, 0 where it has none.
    [[nodiscard]] std::uint32_t countOf(std::int32_t num) const {
        for (std::size_t slot = home(num); slots_[slot].count != 0; slot = (slot + 1) & mask_) {
            if (slots_[slot].num == num) {
                return slots_[slot].count;
            }
        }
        return 0;
    }

    // How many distinct numbers have a count.
    [[nodiscard]] std::size_t distinct() const { return used_; }

    // Hands `take` each number that has a count, and its count, in no particular order.
    template <class Take>
    void forEach(Take take) const {
        for (const Slot& slot : slots_) {
            if (slot.count != 0) {
                take(slot.num, slot.count);
            }
        }
    }

    // Forgets every count, in the time of clearing the table's room.
    void clear() {
        if (used_ != 0) {
            std::fill(slots_.begin(), slots_.end(), Slot{});
            used_ = 0;
        }
    }

  private:
    // A number and its count, in one place for a lookup to find both; no count is a free slot.
    struct Slot {
        std::int32_t num = 0;
        std::uint32_t count = 0;
    };

    // At most half of the slots are used, so that a lookup seldom goes far past a number's first.
    static constexpr std::size_t fewestSlots = 64;

    // The first slot that `num` may take: the top bits of the number times a constant, which
    // spreads numbers that differ in any bits.
    [[nodiscard]] std::size_t home(std::int32_t num) const {
        return static_cast<std::size_t>((static_cast<std::uint32_t>(num) * 0x9e3779b1U) >> shift_);
    }

    // Twice the slots, the counts so far moved over.
    [[gnu::noinline]] void grow() {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        shift_ = 32U - static_cast<unsigned>(std::countr_zero(slots_.size()));
        growAt_ = slots_.size() / 2;
        for (const Slot& counted : old) {
            if (counted.count != 0) {
                std::size_t slot = home(counted.num);
                while (slots_[slot].count != 0) {
                    slot = (slot + 1) & mask_;
                }
                slots_[slot] = counted;
            }
        }
    }

    std::vector<Slot> slots_ = std::vector<Slot>(fewestSlots);
    std::size_t mask_ = fewestSlots - 1;  // takes a slot past the last to the first
    unsigned shift_ = 32U - std::countr_zero(fewestSlots);  // takes a hash to its home slot
    std::size_t used_ = 0;                                  // numbers held
    std::size_t growAt_ = fewestSlots / 2;
};

}  // namespace pairscore
