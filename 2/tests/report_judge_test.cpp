#include "report_judge.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace reportsafe {
namespace {

struct Sequence {
    const char* why;
    std::vector<std::vector<std::int32_t>> reports;
    std::vector<bool> verdicts;
};

std::vector<bool> judgeInOrder(const std::vector<std::vector<std::int32_t>>& reports) {
    std::optional<Direction> direction;
    std::vector<bool> verdicts;
    memory::Arena arena;
    for (const auto& report : reports) {
        IntegerList levels(report.begin(), report.end(),
                           memory::ArenaAllocator<std::int32_t>(arena));
        verdicts.push_back(evaluateReport(levels, direction));
    }
    return verdicts;
}

constexpr std::int32_t int32Max = 2147483647;
constexpr std::int32_t int32Min = -int32Max - 1;

TEST(EvaluateReport, JudgesReportsInOrder) {
    const std::vector<Sequence> table = {
        {"no faults", {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}}, {true, true}},
        {"gaps of 3 pass", {{1, 4, 4, 7}}, {true}},
        {"a gap over 3 fails", {{1, 2, 7, 8, 9}, {9, 7, 6, 2, 1}}, {false, false}},
        {"one decrease is dropped", {{1, 3, 2, 4, 5}}, {true}},
        {"leading drop", {{2, 1, 3, 4, 5}}, {true}},
        {"one increase is dropped", {{4, 5, 3, 2, 1}}, {true}},
        {"one flat step is dropped", {{8, 6, 4, 4, 1}}, {true}},
        {"direction comes from the sum: three decreases", {{1, 5, 4, 3, 2}}, {false}},
        {"direction comes from the sum: three increases", {{6, 2, 3, 4, 5}}, {false}},
        {"no leading drop when decreasing", {{9, 5, 4, 3, 2}}, {false}},
        {"two flat steps", {{1, 1, 2, 2}}, {false}},
        {"flat step dropped from the shortened list", {{5, 3, 4, 4, 6}}, {true}},
        {"leading drop then a second decrease", {{5, 3, 4, 2, 6}}, {false}},
        {"flat step then an opposite step", {{8, 6, 4, 4, 5, 3}}, {false}},
        {"flat step past the shortened list drops nothing", {{5, 3, 4, 6, 6}}, {true}},
        {"too short", {{7}, {}, {3, 3}}, {false, false, false}},
        {"zero sum after decreasing", {{5, 4, 3, 2, 1}, {1, 5, 1}}, {true, true}},
        {"zero sum after increasing", {{1, 2, 3, 4, 5}, {1, 5, 1}}, {true, false}},
        {"short reports keep the direction",
         {{5, 4, 3, 2, 1}, {7}, {}, {3, 3}, {1, 5, 1}},
         {true, false, false, false, true}},
        {"no direction before a non-zero sum", {{3, 3}, {1, 2, 1, 2, 1}}, {false, true}},
        {"the same report once a direction is set", {{1, 2, 3}, {1, 2, 1, 2, 1}}, {true, false}},
        {"levels at the 32-bit extremes",
         {{int32Max, int32Max - 1, int32Max - 3}, {int32Min, int32Min + 3}},
         {true, true}},
        {"a difference of -2^31 is a large gap", {{int32Max, -1}}, {false}},
        {"differences do not wrap", {{int32Min, int32Max}}, {false}},
        {"the sum does not wrap: a rise of 2^32 - 1 is increasing",
         {{int32Min, int32Max}, {1, 5, 1}},
         {false, false}},
    };
    for (const auto& sequence : table) {
        SCOPED_TRACE(sequence.why);
        EXPECT_EQ(judgeInOrder(sequence.reports), sequence.verdicts);
    }
}

TEST(EvaluateReport, SetsDirectionOnlyFromANonZeroSum) {
    std::optional<Direction> direction;
    memory::Arena arena;
    const memory::ArenaAllocator<std::int32_t> inArena(arena);
    IntegerList flat({3, 3}, inArena);
    evaluateReport(flat, direction);
    EXPECT_EQ(direction, std::nullopt);

    IntegerList risingOverall({1, 5, 4, 3, 2}, inArena);
    evaluateReport(risingOverall, direction);
    EXPECT_EQ(direction, Direction::Increasing);

    IntegerList single({7}, inArena);
    evaluateReport(single, direction);
    EXPECT_EQ(direction, Direction::Increasing);

    IntegerList fallingOverall({6, 2, 3, 4, 5}, inArena);
    evaluateReport(fallingOverall, direction);
    EXPECT_EQ(direction, Direction::Decreasing);
}

}  // namespace
}  // namespace reportsafe
