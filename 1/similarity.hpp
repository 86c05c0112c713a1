#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "arena.hpp"
#include "spread.hpp"
#include "tally.hpp"

namespace pairscore {

// The counts of one partition. Its nodes and buckets come from an arena, so that it goes away
// whole instead of node by node.
using PartitionMap =
    std::unordered_map<std::int32_t, std::int64_t, std::hash<std::int32_t>, std::equal_to<>,
                       memory::ArenaAllocator<std::pair<const std::int32_t, std::int64_t>>>;

// About how many distinct numbers `partition` of `column` holds, rounded up a little; at most the
// numbers it holds.
std::size_t expectedDistinct(SpreadColumn column, std::size_t partition);

// Counts the numbers of `partition` of the right column, in a map whose memory comes from
// `arena`, with the help of `tally`.
PartitionMap countPartition(SpreadColumn right, std::size_t partition, memory::Arena& arena,
                            Tally& tally);

// The sum, over the numbers of `left`, of each number times its count in `right`, if it lies in
// the signed 64-bit range. The columns are spread over the same partitions, which are counted and
// scored on up to `threads` threads, fewer where the columns are too short to gain from them. The
// sum is exact, whatever the number of threads, partitions or pieces.
std::optional<std::int64_t> totalOf(SpreadColumn left, SpreadColumn right, unsigned threads);

}  // namespace pairscore
