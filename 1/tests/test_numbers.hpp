#pragma once

#include <cstdint>
#include <vector>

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

}  // namespace pairscore
