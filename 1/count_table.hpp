#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pairscore {

// How often each number occurs, in one flat table that grows as numbers come and is cleared and
// filled again, partition after partition, keeping its room. It is a hash table of open
// addressing with linear probing: a number that finds its bucket taken tries the next, so that a
// lookup reads buckets that lie together, with no pointer to follow.
class CountTable {
  public:
    // Adds `times` to the count of `num`. A count cannot pass 2^32 - 1: no column holds more
    // numbers.
    void add(std::int32_t num, std::uint32_t times = 1) {
        std::size_t bucket = home(num);
        for (; buckets_[bucket].count != 0; bucket = (bucket + 1) & mask_) {
            if (buckets_[bucket].num == num) {
                buckets_[bucket].count += times;
                return;
            }
        }
        buckets_[bucket] = {num, times};
        if (++used_ >= growAt_) [[unlikely]] {
            grow();
        }
    }

    // The count of `num`, 0 where it has none.
    [[nodiscard]] std::uint32_t countOf(std::int32_t num) const {
        for (std::size_t bucket = home(num); buckets_[bucket].count != 0;
             bucket = (bucket + 1) & mask_) {
            if (buckets_[bucket].num == num) {
                return buckets_[bucket].count;
            }
        }
        return 0;
    }

    // How many distinct numbers have a count.
    [[nodiscard]] std::size_t distinct() const { return used_; }

    // Hands `take` each number that has a count, and its count, in no particular order.
    template <class Take>
    void forEach(Take take) const {
        for (const Bucket& bucket : buckets_) {
            if (bucket.count != 0) {
                take(bucket.num, bucket.count);
            }
        }
    }

    // Forgets every count, in the time of clearing the table's room.
    void clear() {
        if (used_ != 0) {
            std::fill(buckets_.begin(), buckets_.end(), Bucket{});
            used_ = 0;
        }
    }

  private:
    // A number and its count, in one place for a lookup to find both; no count is a free bucket.
    struct Bucket {
        std::int32_t num = 0;
        std::uint32_t count = 0;
    };

    // At most half of the buckets are used, so that a lookup seldom goes far past a number's first.
    static constexpr std::size_t fewestBuckets = 64;

    // The first bucket that `num` may take: the top bits of the number times a constant, which
    // spreads numbers that differ in any bits. This is Fibonacci hashing: the constant is 2^32
    // divided by the golden ratio.
    [[nodiscard]] std::size_t home(std::int32_t num) const {
        return static_cast<std::size_t>((static_cast<std::uint32_t>(num) * 0x9e3779b1U) >> shift_);
    }

    // Twice the buckets, the counts so far moved over.
    [[gnu::noinline]] void grow() {
        std::vector<Bucket> old(2 * buckets_.size());
        old.swap(buckets_);
        mask_ = buckets_.size() - 1;
        shift_ = 32U - static_cast<unsigned>(std::countr_zero(buckets_.size()));
        growAt_ = buckets_.size() / 2;
        for (const Bucket& counted : old) {
            if (counted.count != 0) {
                std::size_t bucket = home(counted.num);
                while (buckets_[bucket].count != 0) {
                    bucket = (bucket + 1) & mask_;
                }
                buckets_[bucket] = counted;
            }
        }
    }

    std::vector<Bucket> buckets_ = std::vector<Bucket>(fewestBuckets);
    std::size_t mask_ = fewestBuckets - 1;  // takes a bucket past the last to the first
    unsigned shift_ = 32U - std::countr_zero(fewestBuckets);  // takes a hash to its home bucket
    std::size_t used_ = 0;                                    // numbers held
    std::size_t growAt_ = fewestBuckets / 2;
};

}  // namespace pairscore
