#pragma once

#include <cstdint>
#include <unordered_map>

#include "integer_list.hpp"

namespace pairscore {

// How often each number occurs; a number that does not occur has no entry.
using CountMap = std::unordered_map<std::int32_t, std::int64_t>;

CountMap countNumbers(const IntegerList& numbers);

// Sets `simscore` to the sum, over `listOne`, of each number times its count in `listTwoMap`, and
// returns false when that sum leaves the signed 64-bit range. Takes the numbers off `listOne`,
// which is empty afterwards.
bool scoreList(IntegerList& listOne, const CountMap& listTwoMap, std::int64_t& simscore);

}  // namespace pairscore
