#include "spread.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace pairscore {

std::size_t partitionCount(unsigned threads) {
    return std::max(std::size_t{256}, std::size_t{16} * threads);
}

void DistinctSketch::join(const DistinctSketch& other) {
    std::transform(ranks_.begin(), ranks_.end(), other.ranks_.begin(), ranks_.begin(),
                   [](std::uint8_t a, std::uint8_t b) { return std::max(a, b); });
}

double DistinctSketch::estimate() const {
    double inverseSum = 0;
    std::size_t empty = 0;
    for (const std::uint8_t rank : ranks_) {
        inverseSum += std::ldexp(1.0, -rank);
        empty += rank == 0 ? 1 : 0;
    }
    constexpr double m = registers;
    // The bias correction for 64 registers.
    const double raw = 0.709 * m * m / inverseSum;
    // Few numbers leave registers empty, and then counting those is the better estimate.
    if (raw <= 2.5 * m && empty > 0) {
        return m * std::log(m / static_cast<double>(empty));
    }
    return raw;
}

}  // namespace pairscore
