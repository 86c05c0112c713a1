#include "similarity.hpp"

#include <optional>

#include "crew.hpp"

namespace pairscore {
namespace {

// A sum of products of a count and a number that is exact far beyond 64 bits: a 128-bit
// two's-complement integer kept in two 64-bit halves, since not every platform has a 128-bit
// type. Adding sums together gives the same result in any order.
class ExactSum {
  public:
    // Adds count times number, for a count of at least 0.
    void addProduct(std::int64_t count, std::int32_t number) {
        const auto factor = static_cast<std::uint64_t>(count);
        const std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number)
                                                   : static_cast<std::uint64_t>(number);
        // The magnitude has at most 32 bits, so each half of the count times it fits in 64 bits.
        const std::uint64_t lowProduct = (factor & 0xffffffffU) * magnitude;
        const std::uint64_t highProduct = (factor >> 32U) * magnitude;
        std::uint64_t low = lowProduct + (highProduct << 32U);
        std::uint64_t high = (highProduct >> 32U) + (low < lowProduct ? 1 : 0);
        if (number < 0) {
            low = ~low + 1;
            high = ~high + (low == 0 ? 1 : 0);
        }
        add(low, high);
    }

    ExactSum& operator+=(const ExactSum& other) {
        add(other.low_, other.high_);
        return *this;
    }

    // The sum, if it lies in the signed 64-bit range.
    [[nodiscard]] std::optional<std::int64_t> value() const {
        const std::uint64_t signExtension = (low_ >> 63U) != 0 ? ~std::uint64_t{0} : 0;
        if (high_ != signExtension) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(low_);
    }

  private:
    void add(std::uint64_t low, std::uint64_t high) {
        const std::uint64_t sum = low_ + low;
        high_ += high + (sum < low ? 1 : 0);
        low_ = sum;
    }

    std::uint64_t low_ = 0;
    std::uint64_t high_ = 0;
};

CountMap countStretch(const Stretch& numbers) {
    CountMap counts;
    for (const std::int32_t num : numbers) {
        ++counts[num];
    }
    return counts;
}

ExactSum scoreStretch(const Stretch& listOneItems, const CountMap& listTwoMap) {
    ExactSum sum;
    for (const std::int32_t listOneItem : listOneItems) {
        if (const auto entry = listTwoMap.find(listOneItem); entry != listTwoMap.end()) {
            sum.addProduct(entry->second, listOneItem);
        }
    }
    return sum;
}

Stretch whole(const IntegerList& list) {
    return {list.begin(), list.end()};
}

}  // namespace

// The results of task(0) to task(count - 1), worked out on a thread each.
template <class Task>
auto inParallel(std::size_t count, Task task) {
    std::vector<std::invoke_result_t<Task&, std::size_t>> results;
    work::forEachIndex(count, static_cast<unsigned>(count), task, [&results](auto&& result) {
        results.push_back(std::forward<decltype(result)>(result));
    });
    return results;
}

CountMap countNumbers(std::span<const Stretch> stretches) {
    auto counts = inParallel(stretches.size(), [stretches](std::size_t index) {
        return countStretch(stretches[index]);
    });
    CountMap all = std::move(counts.front());
    for (std::size_t index = 1; index < counts.size(); ++index) {
        for (const auto& [num, count] : counts[index]) {
            all[num] += count;
        }
    }
    return all;
}

CountMap countNumbers(const IntegerList& numbers) {
    const Stretch stretch = whole(numbers);
    return countNumbers({&stretch, 1});
}

bool scoreList(IntegerList& listOne, std::span<const Stretch> stretches, const CountMap& listTwoMap,
               std::int64_t& simscore) {
    const auto sums = inParallel(stretches.size(), [&](std::size_t index) {
        return scoreStretch(stretches[index], listTwoMap);
    });
    listOne.clear();
    ExactSum total;
    for (const auto& sum : sums) {
        total += sum;
    }
    const auto value = total.value();
    simscore = value.value_or(0);
    return value.has_value();
}

bool scoreList(IntegerList& listOne, const CountMap& listTwoMap, std::int64_t& simscore) {
    const Stretch stretch = whole(listOne);
    return scoreList(listOne, {&stretch, 1}, listTwoMap, simscore);
}

}  // namespace pairscore
