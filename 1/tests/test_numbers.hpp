#pragma once

#include <cstdint>
#include <vector>

#include "spread.hpp"
#include "tally.hpp"

// What the unit tests of the spreads, the tally and the scoring share.
namespace pairscore {

using Numbers = std::vector<std::int32_t>;

inline constexpr std::int32_t int32Max = 2147483647;
inline constexpr std::int32_t int32Min = -int32Max - 1;

// `count` numbers from `first` upwards.
inline Numbers numbersFrom(std::int32_t first, std::int32_t count) {
    Numbers numbers;
    for (std::int32_t num = first; num < first + count; ++num) {
        numbers.push_back(num);
    }
    return numbers;
}

// A FewCounts that counts none of the next few pieces, so that they are spread number by number:
// it has just been given a piece of more distinct numbers than it counts.
inline FewCounts neverCounting() {
    FewCounts never;
    never.count(numbersFrom(0, Tally::mostDistinct + 1));
    return never;
}

}  // namespace pairscore
