#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "pair_reader.hpp"

namespace pairscore {

// How often each number occurs; a number that does not occur has no entry.
using CountMap = std::unordered_map<std::int32_t, std::int64_t>;

CountMap countNumbers(const IntegerList& numbers);

// The sum, over `listOne`, of each number times its count in `listTwoMap`, or nothing when the
// sum leaves the signed 64-bit range. Takes the numbers off `listOne`, which is empty afterwards.
std::optional<std::int64_t> scoreList(IntegerList& listOne, const CountMap& listTwoMap);

}  // namespace pairscore
