#include "similarity.hpp"

#include <limits>
#include <optional>

namespace pairscore {
namespace {

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

// count is positive; number is at most 2^31 away from zero, so its magnitude fits in 64 bits.
std::optional<std::int64_t> multiply(std::int64_t count, std::int32_t number) {
    if (number > 0 && count > int64Max / number) {
        return std::nullopt;
    }
    // Division truncates towards zero, which rounds the negative bound the safe way.
    if (number < 0 && -count < int64Min / -std::int64_t{number}) {
        return std::nullopt;
    }
    return count * number;
}

std::optional<std::int64_t> add(std::int64_t a, std::int64_t b) {
    if ((b > 0 && a > int64Max - b) || (b < 0 && a < int64Min - b)) {
        return std::nullopt;
    }
    return a + b;
}

}  // namespace

CountMap countNumbers(const IntegerList& numbers) {
    CountMap counts;
    for (const std::int32_t num : numbers) {
        ++counts[num];
    }
    return counts;
}

bool scoreList(IntegerList& listOne, const CountMap& listTwoMap, std::int64_t& simscore) {
    simscore = 0;
    while (!listOne.empty()) {
        const std::int32_t listOneItem = listOne.front();
        listOne.pop_front();
        const auto entry = listTwoMap.find(listOneItem);
        if (entry == listTwoMap.end()) {
            continue;
        }
        const auto product = multiply(entry->second, listOneItem);
        const auto sum = product ? add(simscore, *product) : std::nullopt;
        if (!sum) {
            return false;
        }
        simscore = *sum;
    }
    return true;
}

}  // namespace pairscore
