#include "pair_reader.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "piecewise_input.hpp"
#include "similarity.hpp"

namespace pairscore {
namespace {

using Numbers = std::vector<std::int32_t>;

struct Outcome {
    Numbers listOne;
    Numbers listTwo;
    std::optional<std::int64_t> total;  // when the columns could be read and the total fits
    std::optional<Failure> failure;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << testing::PrintToString(outcome.listOne) << " / "
         << testing::PrintToString(outcome.listTwo);
    if (outcome.total) {
        *out << ", total " << *outcome.total;
    }
    if (outcome.failure) {
        *out << ", failure at line " << testing::PrintToString(outcome.failure->line) << ": "
             << outcome.failure->what;
    }
}

// Reads the columns the given way, then counts and scores them with a thread for each worker.
Outcome readAndScore(std::string_view text, const testsupport::ReadingWay& way,
                     int errorAtEnd = 0) {
    testsupport::StringSource source(text, way, errorAtEnd);
    memory::ArenaPool pool;
    auto listOne = emptyListIn(pool.newArena());
    auto listTwo = emptyListIn(pool.newArena());
    ColumnBuilder columns(listOne, listTwo);
    Outcome outcome;
    outcome.failure = readColumns(source, way.plan, pool, columns);
    if (outcome.failure) {
        return outcome;
    }
    outcome.listOne.assign(listOne.begin(), listOne.end());
    outcome.listTwo.assign(listTwo.begin(), listTwo.end());
    outcome.total = totalOf(columns.spreadOfListOne(), columns.spreadOfListTwo(), way.plan.threads);
    return outcome;
}

void expectOutcomeInEveryWay(std::string_view text, const Outcome& expected, int errorAtEnd = 0) {
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        EXPECT_EQ(readAndScore(text, way, errorAtEnd), expected);
    }
}

TEST(ReadColumns, ReadsTheSamePairsWhereverThePiecesEnd) {
    const std::string text = "3   4\r\n4\t3\n\n  -2 +30 1-2\n2147483647 -2147483648\n 30 30 -2 3";
    const Outcome expected{{3, 4, -2, 1, 2147483647, 30, -2},
                           {4, 3, 30, -2, -2147483648, 30, 3},
                           3 * 2 + 4 * 1 - 2 * 1 + 30 * 2 - 2 * 1,
                           std::nullopt};
    EXPECT_EQ(readAndScore(text, testsupport::wholeAtOnce), expected);
    expectOutcomeInEveryWay(text, expected);
}

TEST(ReadColumns, NamesTheLineAndTokenOfWhatItRefusesWhereverThePiecesEnd) {
    struct Case {
        std::string text;
        Failure failure;
        int errorAtEnd = 0;
    };
    const std::vector<Case> table = {
        {"1 2\n\n3 abc\n", {3, R"("abc" is not a number)"}},
        {"1 2\n12abc 4\n", {2, R"("abc" is not a number)"}},
        {"1 -\n", {1, R"("-" is not a number)"}},
        {"1 +\n", {1, R"("+" is not a number)"}},
        {"1 +-2\n", {1, R"("+-2" is not a number)"}},
        {"1 2\n--3 4\n", {2, R"("--3" is not a number)"}},
        {"1 2\r\n3 4\r\n2147483648 5\r\n", {3, R"("2147483648" is outside the 32-bit range)"}},
        {"-2147483649 1", {1, R"("-2147483649" is outside the 32-bit range)"}},
        {"1 2\n3 x\n4 y\n", {2, R"("x" is not a number)"}},
        {"1 2\n3\n\n", {2, "3 has no partner"}},
        {"1 2 -7", {1, "-7 has no partner"}},
        {"1 2\n3 4\n", {std::nullopt, std::strerror(EIO)}, EIO},
        {"1 2\n\x01 4\n5", {2, R"("\001" is not a number)"}, EIO},
    };
    for (const auto& [text, failure, errorAtEnd] : table) {
        SCOPED_TRACE(text);
        const Outcome expected{{}, {}, std::nullopt, failure};
        EXPECT_EQ(readAndScore(text, testsupport::wholeAtOnce, errorAtEnd), expected);
        expectOutcomeInEveryWay(text, expected, errorAtEnd);
    }
}

}  // namespace
}  // namespace pairscore
