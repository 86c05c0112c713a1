/*
 * Tests the judging of reports in two ways: whole sequences of level lists go through
 * evaluateReport, and bare step counts go through faultsOf. A verdict can depend on earlier
 * reports, because a non-zero sum of differences sets the direction and a zero sum leaves the last
 * one standing, so the sequence tests keep one direction variable across calls. An exhaustive test
 * ties the two functions together on thousands of small reports; there evaluateReport must run
 * first, as faultsOf reads the direction it leaves.
 */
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
    // Entry i belongs to report i. judgeInOrder gives one verdict per report, so lists of unequal
    // length fail the comparison.
    std::vector<bool> verdicts;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of Sequence. A row prints as "ZeroSumAfterIncreasing: [ 1 2 3 4 5 ] [ 1 9 1 ]".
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
    // Outside the loop, so that each report starts from the direction its predecessors left. {1,
    // 9, 1} sums to 8 - 8 = 0 and cannot set one itself: it passes after a decreasing report and
    // fails after an increasing one.
    std::optional<Direction> direction;
    std::vector<bool> verdicts;
    IntegerArray store;
    DifferenceArray differences;
    for (const auto& report : reports) {
        IntegerList levels(report.begin(), report.end(), store);
        verdicts.push_back(evaluateReport(levels, direction, differences));
    }
    return verdicts;
}

constexpr std::int32_t int32Max = 2147483647;
// A subtraction, because 2147483648 does not fit a 32-bit int and -2147483648 would negate a
// literal of a wider type.
constexpr std::int32_t int32Min = -int32Max - 1;

class JudgedInOrder : public testing::TestWithParam<Sequence> {};

TEST_P(JudgedInOrder, GivesEachReportItsVerdict) {
    EXPECT_EQ(judgeInOrder(GetParam().reports), GetParam().verdicts);
}

// The lambda at the end makes each row's name the end of its test's name, so names must be unique
// and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EvaluateReport, JudgedInOrder,
    testing::ValuesIn(std::vector<Sequence>{
        {"NoFaults", {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}}, {true, true}},
        {"GapsOf3Pass", {{1, 4, 4, 7}}, {true}},
        {"AGapOver3Fails", {{1, 2, 7, 8, 9}, {9, 7, 6, 2, 1}}, {false, false}},
        {"ADropTakesAGapOver3Away", {{3, 6, 2, 5}, {5, 1, 2, 3, 4, 6, 8}}, {true, true}},
        // The levels on either side of a dropped one may lie more than 3 apart.
        {"ADropLeavesAGapOver3", {{1, 3, 6, 5, 10}, {10, 8, 5, 6, 1}}, {false, false}},
        {"OneDecreaseIsDropped", {{1, 3, 2, 4, 5}}, {true}},
        {"LeadingDrop", {{2, 1, 3, 4, 5}}, {true}},
        {"OneIncreaseIsDropped", {{4, 5, 3, 2, 1}}, {true}},
        {"OneFlatStepIsDropped", {{8, 6, 4, 4, 1}}, {true}},
        {"DirectionComesFromTheSumThreeDecreases", {{1, 5, 4, 3, 2}}, {false}},
        {"DirectionComesFromTheSumThreeIncreases", {{6, 2, 3, 4, 5}}, {false}},
        {"NoLeadingDropWhenDecreasing", {{13, 5, 4, 3, 2}}, {false}},
        {"TwoFlatSteps", {{1, 1, 2, 2}}, {false}},
        {"FlatStepDroppedFromTheShortenedList", {{5, 3, 4, 4, 6}}, {true}},
        {"LeadingDropThenASecondDecrease", {{5, 3, 4, 2, 6}}, {false}},
        {"FlatStepThenAnOppositeStep", {{8, 6, 4, 4, 5, 3}}, {false}},
        {"FlatStepPastTheShortenedListDropsNothing", {{5, 3, 4, 6, 6}}, {true}},
        // The flat step's position, found at the start, names the 8 in the shortened 3 4 4 8.
        {"LeadingDropThenAFlatStep", {{5, 3, 4, 4, 8}}, {true}},
        // The report after a decreasing one sets its own direction, increasing; the fall that
        // the leading drop takes away is not dropped again, which would leave the 1 alone.
        {"LeadingDropTakesItsFallAway", {{3, 2, 1}, {2, 1, 3}}, {true, true}},
        // The leading drop counts as a drop: the one decrease left is a second fault.
        {"LeadingDropThatLeavesOneDecrease", {{3, 1, 2, 1, 2, 3, 4}}, {false}},
        {"TooShort", {{7}, {}, {3, 3}}, {false, false, false}},
        {"ZeroSumAfterDecreasing", {{5, 4, 3, 2, 1}, {1, 9, 1}}, {true, true}},
        {"ZeroSumAfterIncreasing", {{1, 2, 3, 4, 5}, {1, 9, 1}}, {true, false}},
        {"ShortReportsKeepTheDirection",
         {{5, 4, 3, 2, 1}, {7}, {}, {3, 3}, {1, 9, 1}},
         {true, false, false, false, true}},
        {"NoDirectionBeforeANonZeroSum", {{3, 3}, {1, 2, 1, 2, 1}}, {false, true}},
        {"TheSameReportOnceADirectionIsSet", {{1, 2, 3}, {1, 2, 1, 2, 1}}, {true, false}},
        {"LevelsAtThe32bitExtremes",
         {{int32Max, int32Max - 1, int32Max - 3}, {int32Min, int32Min + 3}},
         {true, true}},
        {"ADifferenceOfMinus2pow31IsALargeGap", {{int32Max, -1}}, {false}},
        {"DifferencesDoNotWrap", {{int32Min, int32Max}}, {false}},
        {"TheSumDoesNotWrapARiseOf2pow32Minus1IsIncreasing",
         {{int32Min, int32Max}, {1, 9, 1}},
         {false, false}},
    }),
    [](const testing::TestParamInfo<Sequence>& row) { return std::string(row.param.name); });

// The three falls of 1 5 4 3 2 do not outvote its one rise: 4 - 1 - 1 - 1 = 1 makes it increasing.
// 6 2 3 4 5 sums to -1, so decreasing. 3 3 sums to 0 and 7 has no difference, so both leave the
// direction as it was.
TEST(EvaluateReport, SetsDirectionOnlyFromANonZeroSum) {
    std::optional<Direction> direction;
    IntegerArray store;
    DifferenceArray differences;
    const auto judge = [&](std::vector<std::int32_t> report) {
        IntegerList levels(report.begin(), report.end(), store);
        evaluateReport(levels, direction, differences);
    };
    judge({3, 3});
    EXPECT_EQ(direction, std::nullopt);
    judge({1, 5, 4, 3, 2});
    EXPECT_EQ(direction, Direction::Increasing);
    judge({7});
    EXPECT_EQ(direction, Direction::Increasing);
    judge({6, 2, 3, 4, 5});
    EXPECT_EQ(direction, Direction::Decreasing);
}

// Every report of up to `longest` levels, each level one of `values`.
std::vector<std::vector<std::int32_t>> everyReport(std::size_t longest,
                                                   const std::vector<std::int32_t>& values) {
    std::vector<std::vector<std::int32_t>> reports = {{}};
    // Breadth first: the loop reads the list it appends to, and ends because reports of full
    // length add nothing. Values 0 and 1 with a longest of 2 give {}, {0}, {1}, {0,0}, {0,1},
    // {1,0}, {1,1}. An index stays valid when push_back moves the elements; an iterator would not.
    for (std::size_t from = 0; from < reports.size(); ++from) {
        if (reports[from].size() == longest) {
            continue;
        }
        for (const std::int32_t value : values) {
            auto longer = reports[from];
            longer.push_back(value);
            reports.push_back(longer);
        }
    }
    return reports;
}

TEST(FaultsOf, RejectsExactlyWhatTheJudgeRejectsBeforeItsFinalStage) {
    // The judge follows faultsOf on the steps of its lists; on the steps of the levels alone it
    // must say the same, so that a report it rejects need not be judged.
    IntegerArray store;
    DifferenceArray differences;
    const std::vector<std::optional<Direction>> directions = {std::nullopt, Direction::Increasing,
                                                              Direction::Decreasing};
    // 1 + 5 + 25 + 125 + 625 + 3125 + 15625 = 19531 reports, each under three directions. Distinct
    // values lie 1 to 7 apart, so gaps fall on both sides of the limit of 3.
    for (const auto& report : everyReport(6, {0, 1, 2, 4, 7})) {
        for (const auto& direction : directions) {
            store.reset();
            differences.reset();
            IntegerList levels(report.begin(), report.end(), store);
            const Steps steps = stepsOf(levels);
            // A copy for evaluateReport to overwrite when the sum is not zero. faultsOf below
            // needs the direction the judge used: {0, 1} begun under Decreasing is judged as
            // Increasing.
            auto judgedUnder = direction;
            const bool safe = evaluateReport(levels, judgedUnder, differences);
            SCOPED_TRACE(testing::PrintToString(report));
            // Checks one way: a rejected report must not be safe, while an unsafe one need not be
            // rejected.
            EXPECT_FALSE(safe && faultsOf(steps, judgedUnder).rejected);
        }
    }
}

TEST(FaultsOf, RejectsOrDropsAsTheRulesSay) {
    struct Case {
        const char* why;
        Steps steps;
        std::optional<Direction> direction;
        Faults faults;
    };
    // At most one fault is forgiven. Dropping a first fall uses that up, so with falls = 2 the
    // other fall rejects the report, and dropFirst is still expected beside rejected. A lone fall
    // elsewhere sets no flag.
    const std::vector<Case> table = {
        {"two flat steps", {.rises = 1, .falls = 1, .flats = 2}, std::nullopt, {.rejected = true}},
        {"one flat step is dropped",
         {.rises = 2, .flats = 1},
         Direction::Increasing,
         {.dropFlat = true}},
        {"two falls when increasing",
         {.rises = 2, .falls = 2},
         Direction::Increasing,
         {.rejected = true}},
        {"two rises when decreasing",
         {.rises = 2, .falls = 2},
         Direction::Decreasing,
         {.rejected = true}},
        {"two rises and two falls with no direction", {.rises = 2, .falls = 2}, std::nullopt, {}},
        {"one fall when increasing", {.rises = 3, .falls = 1}, Direction::Increasing, {}},
        {"a first fall is dropped when increasing",
         {.rises = 3, .falls = 1, .firstFalls = true},
         Direction::Increasing,
         {.dropFirst = true}},
        {"a first fall dropped leaves a second",
         {.rises = 3, .falls = 2, .firstFalls = true},
         Direction::Increasing,
         {.rejected = true, .dropFirst = true}},
        {"a first fall is no fault when decreasing",
         {.rises = 1, .falls = 3, .firstFalls = true},
         Direction::Decreasing,
         {}},
        {"a rise left after a flat step dropped",
         {.rises = 1, .falls = 3, .flats = 1},
         Direction::Decreasing,
         {.rejected = true, .dropFlat = true}},
    };
    for (const auto& [why, steps, direction, faults] : table) {
        SCOPED_TRACE(why);
        const Faults found = faultsOf(steps, direction);
        EXPECT_EQ(found.rejected, faults.rejected);
        EXPECT_EQ(found.dropFirst, faults.dropFirst);
        EXPECT_EQ(found.dropFlat, faults.dropFlat);
    }
}

}  // namespace
}  // namespace reportsafe
