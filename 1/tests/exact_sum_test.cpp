/*
 * Checks that sums of products come out exact even where they pass through values far outside 64
 * bits, and that only the final total decides whether there is a value. One test builds a sum
 * product by product, the other joins partial sums.
 */
#include "exact_sum.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace pairscore {
namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t twoPow32 = std::int64_t{1} << 32U;
constexpr std::int64_t twoPow62 = std::int64_t{1} << 62U;

using Products = std::vector<std::pair<std::int64_t, std::int64_t>>;  // count, number

std::optional<std::int64_t> sumOf(const Products& products) {
    ExactSum sum;
    for (const auto& [count, number] : products) {
        sum.addProduct(count, number);
    }
    return sum.value();
}

TEST(ExactSum, AddsProductsExactlyAndSaysWhereTheSumLeaves64Bits) {
    struct Case {
        const char* why;
        Products products;
        std::optional<std::int64_t> value;
    };
    // The edges are unequal: 2^62 + (2^62 - 1) is 2^63 - 1, the highest value, and 2^62 times 2 is
    // one more, while 2^62 times -2 is exactly the lowest.
    const std::vector<Case> table = {
        {"nothing", {}, 0},
        {"small products of either sign", {{3, 4}, {2, -5}, {0, int64Min}}, 2},
        {"products that cancel at 2^64", {{twoPow32, twoPow32}, {twoPow32, -twoPow32}}, 0},
        {"products that cancel at 2^94", {{twoPow32, twoPow62}, {twoPow32, -twoPow62}}, 0},
        {"a negative product of a low word of 0, then a positive one",
         {{twoPow32, -twoPow32}, {1, 5}, {twoPow32, twoPow32}},
         5},
        {"the highest sum", {{twoPow62, 1}, {twoPow62 - 1, 1}}, int64Max},
        {"just above it", {{twoPow62, 2}}, std::nullopt},
        {"the lowest sum", {{twoPow62, -2}}, int64Min},
        {"just below it", {{twoPow62, -2}, {1, -1}}, std::nullopt},
        {"a sum far beyond 64 bits that comes back",
         {{int64Max, int64Max}, {int64Max, -int64Max}, {7, -3}},
         -21},
    };
    for (const auto& [why, products, value] : table) {
        SCOPED_TRACE(why);
        EXPECT_EQ(sumOf(products), value);
    }
}

TEST(ExactSum, JoinsSumsInAnyOrder) {
    // The first and last parts are -2^64 and 2^64, so they cancel and leave 3 times 4.
    const std::vector<Products> parts = {{{twoPow32, -twoPow32}}, {{3, 4}}, {{twoPow32, twoPow32}}};
    // Each order begins with a different part: the running total is -2^64, then 12 - 2^64, then 12
    // in the first, and passes 2^64 + 12 in the last.
    for (const auto& order : {std::vector<std::size_t>{0, 1, 2}, {2, 0, 1}, {1, 2, 0}}) {
        ExactSum total;
        for (const std::size_t part : order) {
            ExactSum sum;
            for (const auto& [count, number] : parts[part]) {
                sum.addProduct(count, number);
            }
            total += sum;
        }
        EXPECT_EQ(total.value(), 12);
    }
}

}  // namespace
}  // namespace pairscore
