#pragma once

#include <cstdint>
#include <optional>

namespace pairscore {

// A sum of products of a count and a number that is exact far beyond 64 bits: a 128-bit
// two's-complement integer kept in two 64-bit halves (double-word arithmetic:
// each product by long multiplication of 32-bit halves, each sum with the carry of the low half),
// since not every platform has a 128-bit type. Adding sums together gives the same result in any
// order.
class ExactSum {
  public:
    // Adds count times number, for a count of at least 0.
    void addProduct(std::int64_t count, std::int64_t number) {
        const auto factor = static_cast<std::uint64_t>(count);
        const std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number)
                                                   : static_cast<std::uint64_t>(number);
        // The four products of 32-bit halves each fit in 64 bits.
        constexpr std::uint64_t half = 0xffffffffU;
        const std::uint64_t lowLow = (factor & half) * (magnitude & half);
        const std::uint64_t lowHigh = (factor & half) * (magnitude >> 32U);
        const std::uint64_t highLow = (factor >> 32U) * (magnitude & half);
        const std::uint64_t highHigh = (factor >> 32U) * (magnitude >> 32U);
        const std::uint64_t middle = (lowLow >> 32U) + (lowHigh & half) + (highLow & half);
        std::uint64_t low = (lowLow & half) | (middle << 32U);
        std::uint64_t high = highHigh + (lowHigh >> 32U) + (highLow >> 32U) + (middle >> 32U);
        if (number < 0) {
            low = ~low + 1;
            high = ~high + (low == 0 ? 1 : 0);
        }
        add(low, high);
    }

    ExactSum& operator+=(const ExactSum& other) {
        add(other.low_, other.high_);
        return *this;
    }

    // The sum, if it lies in the signed 64-bit range.
    [[nodiscard]] std::optional<std::int64_t> value() const {
        const std::uint64_t signExtension = (low_ >> 63U) != 0 ? ~std::uint64_t{0} : 0;
        if (high_ != signExtension) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(low_);
    }

  private:
    void add(std::uint64_t low, std::uint64_t high) {
        const std::uint64_t sum = low_ + low;
        high_ += high + (sum < low ? 1 : 0);
        low_ = sum;
    }

    std::uint64_t low_ = 0;
    std::uint64_t high_ = 0;
};

}  // namespace pairscore
