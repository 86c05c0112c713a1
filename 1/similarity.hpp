#pragma once

#include <cstdint>
#include <optional>

#include "column.hpp"

namespace pairscore {

// The sum, over the numbers of `left`, of each number times its count in `right`, if it lies in
// the signed 64-bit range. The columns are spread over the same partitions, which are counted and
// scored on up to `threads` threads, fewer where the columns are too short to gain from them. The
// sum is exact, whatever the number of threads, partitions or pieces.
std::optional<std::int64_t> totalOf(const Column& left, const Column& right, unsigned threads);

}  // namespace pairscore
