#include "report_counter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "allocation_count.hpp"
#include "every_way.hpp"
#include "piecewise_input.hpp"

namespace reportsafe {
namespace {

TEST(CountPiece, ReadsNoByteBeyondItsPiece) {
    // Each start of the text is a piece, whose last line may lack its line end. Each is held in
    // memory of its own exact size, where a sanitizer sees a read beyond it.
    const std::string text = "12 3\n4 56\n\n7 8\r\n9 10";
    ReportMemory memory;
    for (std::size_t size = 0; size <= text.size(); ++size) {
        const std::string_view piece = std::string_view(text).substr(0, size);
        SCOPED_TRACE(testing::PrintToString(piece));
        const std::vector<char> bytes(piece.begin(), piece.end());
        const PieceCount count = countPiece({bytes.data(), bytes.size()}, memory);
        const auto lines = std::count(piece.begin(), piece.end(), '\n') +
                           (piece.empty() || piece.ends_with('\n') ? 0 : 1);
        EXPECT_EQ(count.lines, lines);
        EXPECT_EQ(count.failure, std::nullopt);
    }
}

TEST(CountPiece, JudgesReportAfterReportInTheRoomOfOne) {
    // Once a piece of many reports has been counted, counting it again takes no memory: each
    // report's lists go before the next report's, and the room that one took serves again.
    std::string piece;
    for (int report = 0; report != 1000; ++report) {
        piece += "1 2 3 4 5 6 7\n7 6 5 4 3 2 1\n1 9 1\n";
    }
    ReportMemory memory;
    const PieceCount first = countPiece(piece, memory);
    PieceCount again;
    EXPECT_EQ(testsupport::allocationsDuring([&] { again = countPiece(piece, memory); }), 0U);
    EXPECT_EQ(again.lines, 3000);
    EXPECT_EQ(again.safeReports, first.safeReports);
}

struct Outcome {
    std::int64_t linesRead = 0;
    std::int64_t safeReports = 0;
    std::optional<Failure> failure;

    // The counts made before a failure do not matter, only the failure does.
    bool operator==(const Outcome& other) const {
        return failure == other.failure &&
               (failure || (linesRead == other.linesRead && safeReports == other.safeReports));
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Outcome.
// The line goes through PrintToString because a read error has none.
void PrintTo(const Outcome& outcome, std::ostream* out) {
    if (outcome.failure) {
        *out << "failure at line " << testing::PrintToString(outcome.failure->line) << ": "
             << outcome.failure->what;
    } else {
        *out << outcome.linesRead << " lines, " << outcome.safeReports << " safe";
    }
}

Outcome countIn(std::string_view text, const testsupport::ReadingWay& way, int errorAtEnd = 0) {
    testsupport::StringSource source(text, way, errorAtEnd);
    // Each reading gets a new joiner, since a joiner carries its counts and the last direction
    // from piece to piece.
    ReportJoiner joiner;
    const auto failure = countReports(source, way.plan, joiner);
    return {joiner.linesRead(), joiner.safeReports(), failure};
}

// Expects `text` to give `expected` whichever way it is read, and tells the first way that does
// not.
void expectOutcomeInEveryWay(std::string_view text, const Outcome& expected, int errorAtEnd = 0) {
    testsupport::checkEachWayUntilAFault(testsupport::plainWayThenMany(),
                                         [&](const testsupport::ReadingWay& way) {
                                             EXPECT_EQ(countIn(text, way, errorAtEnd), expected);
                                         });
}

// Stretches of 1 to 17 empty lines, each followed by the safe report 1 2 3: 170 lines in all.
std::string stretchesOfEmptyLines() {
    std::string text;
    for (std::size_t run = 1; run <= 17; ++run) {
        text += std::string(run, '\n') + "1 2 3\n";
    }
    return text;
}

TEST(CountReports, GivesTheSameCountsWhereverThePiecesEnd) {
    struct Case {
        const char* why;
        std::string text;
        std::int64_t linesRead;
        std::int64_t safeReports;
    };
    const std::vector<Case> table = {
        {"CRLF, a blank line and no final line end",
         "7 6 4 3 1\r\n1 2 10 11 12\n\n13 11 10 2 1\r\n1 3 2 4 5\n8 6 4 4 1\r\n2 5 6 8 9", 7, 4},
        {"zero-sum runs after each direction",
         "5 4 3 2 1\n1 9 1\n7\n\n3 3\n1 9 1\n1 2 3 4 5\n1 9 1\n3 3\n1 9 1\n1 9 1\n", 11, 4},
        {"zero-sum reports before any direction", "3 3\n1 2 1 2 1\n\n7\n1 2 1 2 1\n6 7\n1 9 1\n", 7,
         3},
        {"only zero-sum reports", "1 2 1 2 1\n3 3\n\n1 2 1 2 1\n", 4, 2},
        {"zero-sum reports that only the direction reaching them makes safe",
         "1 2 3\n5 1 2 3 4 5\n9 8 7\n1 9 1\n\n7\n5 1 2 3 4 5\n", 7, 4},
        {"stretches of empty lines shorter and longer than eight", stretchesOfEmptyLines(), 170,
         17},
        // The token 1\r9 is the level 1: a carriage return ends no token, short or not.
        {"a carriage return after a short level's digit", "1\r9 2\n", 1, 1},
    };
    for (const auto& [why, text, linesRead, safeReports] : table) {
        SCOPED_TRACE(why);
        expectOutcomeInEveryWay(text, Outcome{linesRead, safeReports, std::nullopt});
    }
}

TEST(CountReports, NamesTheFirstBadLineWhereverThePiecesEnd) {
    struct Case {
        const char* why;
        std::string text;
        Failure failure;
        int errorAtEnd = 0;
    };
    const std::vector<Case> table = {
        {"a bad line between good ones",
         "1 2 3\r\n\n4 5 6\n7 x 9\n10 11 12\n",
         {4, R"(level "x" is not a number)"}},
        {"the first of two bad lines",
         "1 2\n3 y\n4 5\n6 7\n8 z\n",
         {2, R"(level "y" is not a number)"}},
        {"a bad first line",
         " 1\n2 3\n",
         {1, "empty level (a leading space or two spaces in a row)"}},
        {"a bad last line without a line end",
         "1 2\n3 4\n5 6 -",
         {3, R"(level "-" is not a number)"}},
        {"a carriage return that ends the file with no line feed is the line's",
         "1 2\r\n1 2 \r",
         {2, R"(level "\015" is not a number)"}},
        {"a read error after whole lines", "1 2\n3 4\n", {std::nullopt, std::strerror(EIO)}, EIO},
        {"a bad line before a read error", "1 2\nx\n5", {2, R"(level "x" is not a number)"}, EIO},
    };
    for (const auto& [why, text, failure, errorAtEnd] : table) {
        SCOPED_TRACE(why);
        expectOutcomeInEveryWay(text, Outcome{0, 0, failure}, errorAtEnd);
    }
}

}  // namespace
}  // namespace reportsafe
