#include "report_counter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace reportsafe {
namespace {

using Levels = std::vector<std::int32_t>;

struct LineCase {
    std::string line;
    std::variant<Levels, std::string> expected;  // the levels, or what is wrong with the line
};

void expectParsed(const LineCase& lineCase) {
    SCOPED_TRACE(lineCase.line);
    memory::Arena arena;
    auto levels = emptyListIn(arena);
    const auto problem = parseLevels(lineCase.line, levels);
    if (const auto* expectedLevels = std::get_if<Levels>(&lineCase.expected)) {
        EXPECT_EQ(problem, std::nullopt);
        EXPECT_EQ(Levels(levels.begin(), levels.end()), *expectedLevels);
    } else {
        EXPECT_EQ(problem, std::get<std::string>(lineCase.expected));
    }
}

TEST(ParseLevels, ConvertsEachPieceOrSaysWhatIsWrong) {
    const std::string empty = "empty level (a leading space or two spaces in a row)";
    const std::vector<LineCase> table = {
        {"", Levels{}},
        {"1 2 3", Levels{1, 2, 3}},
        {"1 2 3 ", Levels{1, 2, 3}},
        {"-3 +4 0007", Levels{-3, 4, 7}},
        {"4\t5 6", Levels{4, 6}},
        {"12abc 1\r", Levels{12, 1}},
        {"\t\v\f\r8", Levels{8}},
        {"2147483647 -2147483648", Levels{2147483647, -2147483648}},
        {" 1 2", empty},
        {"1  2", empty},
        {"1 2  ", empty},
        {"1 abc", R"(level "abc" is not a number)"},
        {"-", R"(level "-" is not a number)"},
        {"+-5", R"(level "+-5" is not a number)"},
        {"--5", R"(level "--5" is not a number)"},
        {"\t", R"(level "\011" is not a number)"},
        {"2147483648", R"(level "2147483648" is outside the 32-bit range)"},
        {"-2147483649", R"(level "-2147483649" is outside the 32-bit range)"},
        {std::string(50, '9'),
         "level \"" + std::string(40, '9') + "\"... is outside the 32-bit range"},
        {std::string("x\0\"\\\x80", 5), R"(level "x\000\"\\\200" is not a number)"},
        {std::string("\0" "3", 2), R"(level "\0003" is not a number)"},
    };
    for (const auto& lineCase : table) {
        expectParsed(lineCase);
    }
}

struct Outcome {
    std::int64_t linesRead = 0;
    std::int64_t safeReports = 0;
    std::optional<Failure> failure;
};

Outcome countInChunksOf(std::string_view text, std::size_t chunkSize) {
    ReportCounter counter;
    const auto failure = io::feedInChunks(counter, text, chunkSize);
    return {counter.linesRead(), counter.safeReports(), failure};
}

TEST(ReportCounter, GivesTheSameAnswerWhereverTheChunksEnd) {
    const std::string reports =
        "7 6 4 3 1\r\n1 2 7 8 9\n\n9 7 6 2 1\r\n1 3 2 4 5\n8 6 4 4 1\r\n2 5 6 8 9";
    for (const std::size_t chunkSize :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, reports.size()}) {
        SCOPED_TRACE(chunkSize);
        const auto outcome = countInChunksOf(reports, chunkSize);
        EXPECT_EQ(outcome.failure.has_value(), false);
        EXPECT_EQ(outcome.linesRead, 7);
        EXPECT_EQ(outcome.safeReports, 4);
    }
}

TEST(ReportCounter, NamesTheLineOfABadLevelWhereverTheChunksEnd) {
    const std::string reports = "1 2 3\r\n\n4 5 6\n7 x 9\n10 11 12\n";
    for (const std::size_t chunkSize : {std::size_t{1}, std::size_t{5}, reports.size()}) {
        SCOPED_TRACE(chunkSize);
        const auto outcome = countInChunksOf(reports, chunkSize);
        ASSERT_TRUE(outcome.failure.has_value());
        EXPECT_EQ(outcome.failure->line, 4);
        EXPECT_EQ(outcome.failure->what, "level \"x\" is not a number");
    }
}

}  // namespace
}  // namespace reportsafe
