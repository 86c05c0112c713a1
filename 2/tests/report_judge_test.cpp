#include "report_judge.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace reportsafe {
namespace {

// Reports judged one after another, as one run judges the lines of a file, and their verdicts.
struct Sequence {
    const char* name;
    std::vector<std::vector<std::int32_t>> reports;
    std::vector<bool> verdicts;
};

void PrintTo(const Sequence& sequence, std::ostream* out) {
    *out << sequence.name << ':';
    for (const auto& report : sequence.reports) {
        *out << " [";
        for (const std::int32_t level : report) {
            *out << ' ' << level;
        }
        *out << " ]";
    }
}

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

class JudgedInOrder : public testing::TestWithParam<Sequence> {};

TEST_P(JudgedInOrder, GivesEachReportItsVerdict) {
    EXPECT_EQ(judgeInOrder(GetParam().reports), GetParam().verdicts);
}

INSTANTIATE_TEST_SUITE_P(
    EvaluateReport, JudgedInOrder,
    testing::ValuesIn(std::vector<Sequence>{
        {"NoFaults", {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}}, {true, true}},
        {"GapsOf3Pass", {{1, 4, 4, 7}}, {true}},
        {"AGapOver3Fails", {{1, 2, 7, 8, 9}, {9, 7, 6, 2, 1}}, {false, false}},
        {"OneDecreaseIsDropped", {{1, 3, 2, 4, 5}}, {true}},
        {"LeadingDrop", {{2, 1, 3, 4, 5}}, {true}},
        {"OneIncreaseIsDropped", {{4, 5, 3, 2, 1}}, {true}},
        {"OneFlatStepIsDropped", {{8, 6, 4, 4, 1}}, {true}},
        {"DirectionComesFromTheSumThreeDecreases", {{1, 5, 4, 3, 2}}, {false}},
        {"DirectionComesFromTheSumThreeIncreases", {{6, 2, 3, 4, 5}}, {false}},
        {"NoLeadingDropWhenDecreasing", {{9, 5, 4, 3, 2}}, {false}},
        {"TwoFlatSteps", {{1, 1, 2, 2}}, {false}},
        {"FlatStepDroppedFromTheShortenedList", {{5, 3, 4, 4, 6}}, {true}},
        {"LeadingDropThenASecondDecrease", {{5, 3, 4, 2, 6}}, {false}},
        {"FlatStepThenAnOppositeStep", {{8, 6, 4, 4, 5, 3}}, {false}},
        {"FlatStepPastTheShortenedListDropsNothing", {{5, 3, 4, 6, 6}}, {true}},
        {"TooShort", {{7}, {}, {3, 3}}, {false, false, false}},
        {"ZeroSumAfterDecreasing", {{5, 4, 3, 2, 1}, {1, 5, 1}}, {true, true}},
        {"ZeroSumAfterIncreasing", {{1, 2, 3, 4, 5}, {1, 5, 1}}, {true, false}},
        {"ShortReportsKeepTheDirection",
         {{5, 4, 3, 2, 1}, {7}, {}, {3, 3}, {1, 5, 1}},
         {true, false, false, false, true}},
        {"NoDirectionBeforeANonZeroSum", {{3, 3}, {1, 2, 1, 2, 1}}, {false, true}},
        {"TheSameReportOnceADirectionIsSet", {{1, 2, 3}, {1, 2, 1, 2, 1}}, {true, false}},
        {"LevelsAtThe32bitExtremes",
         {{int32Max, int32Max - 1, int32Max - 3}, {int32Min, int32Min + 3}},
         {true, true}},
        {"ADifferenceOfMinus2pow31IsALargeGap", {{int32Max, -1}}, {false}},
        {"DifferencesDoNotWrap", {{int32Min, int32Max}}, {false}},
        {"TheSumDoesNotWrapARiseOf2pow32Minus1IsIncreasing",
         {{int32Min, int32Max}, {1, 5, 1}},
         {false, false}},
    }),
    [](const testing::TestParamInfo<Sequence>& row) { return std::string(row.param.name); });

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
