#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace pairscore {

// The total as its definition counts it, for columns whose total fits in 64 bits: what the
// tests hold the partitioned counting to.
inline std::int64_t totalByCounting(const std::vector<std::int32_t>& listOne,
                                    const std::vector<std::int32_t>& listTwo) {
    std::map<std::int32_t, std::int64_t> counts;
    for (const std::int32_t number : listTwo) {
        ++counts[number];
    }
    std::int64_t total = 0;
    for (const std::int32_t item : listOne) {
        if (const auto found = counts.find(item); found != counts.end()) {
            total += item * found->second;
        }
    }
    return total;
}

}  // namespace pairscore
