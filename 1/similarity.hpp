#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>

#include "columns.hpp"
#include "integer_list.hpp"

namespace pairscore {

// How often each number occurs; a number that does not occur has no entry.
using CountMap = std::unordered_map<std::int32_t, std::int64_t>;

// Counts the numbers of the stretches of a column, each stretch on a thread of its own.
CountMap countNumbers(std::span<const Stretch> stretches);
CountMap countNumbers(const IntegerList& numbers);

// Sets `simscore` to the sum, over `listOne`, of each number times its count in `listTwoMap`,
// and returns false when that sum leaves the signed 64-bit range. The sum is exact whatever the
// order of the numbers. Each of the given stretches of `listOne` is scored on a thread of its
// own; then the numbers are taken off `listOne`, which is empty afterwards.
bool scoreList(IntegerList& listOne, std::span<const Stretch> stretches, const CountMap& listTwoMap,
               std::int64_t& simscore);
bool scoreList(IntegerList& listOne, const CountMap& listTwoMap, std::int64_t& simscore);

}  // namespace pairscore
