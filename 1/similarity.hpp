#pragma once

#include <cstdint>
#include <optional>

#include "column.hpp"

namespace pairscore {

// The total of the scoring, if it lies in the signed 64-bit range: over the numbers of listOne,
// each number times its count in listTwo. The columns are spread over the same partitions, which
// are counted and scored on up to `threads` threads, fewer where the columns are too short to
// gain from them. The total is exact, whatever the number of threads, partitions or pieces.
std::optional<std::int64_t> simscoreOf(const Column& columnOne, const Column& columnTwo,
                                       unsigned threads);

}  // namespace pairscore
