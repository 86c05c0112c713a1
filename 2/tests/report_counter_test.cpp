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
#include "piecewise_input.hpp"

namespace reportsafe {
namespace {

using Levels = std::vector<std::int32_t>;

struct LineCase {
    std::string line;
    std::variant<Levels, std::string> expected;  // the levels, or what is wrong with the line
};

void expectParsed(const LineCase& lineCase) {
    SCOPED_TRACE(lineCase.line);
    IntegerArray store;
    IntegerList levels(store);
    const auto problem = readLevels(lineCase.line, LineEnd::inView, &levels);
    if (const auto* expectedLevels = std::get_if<Levels>(&lineCase.expected)) {
        EXPECT_EQ(problem, std::nullopt);
        EXPECT_EQ(Levels(levels.begin(), levels.end()), *expectedLevels);
    } else {
        EXPECT_EQ(problem, std::get<std::string>(lineCase.expected));
    }
}

// A line of the levels from `first` on, `count` of them.
LineCase levelsFrom(std::int32_t first, std::int32_t count) {
    LineCase lineCase;
    Levels levels;
    for (std::int32_t level = first; level != first + count; ++level) {
        lineCase.line += std::to_string(level) + ' ';
        levels.push_back(level);
    }
    lineCase.expected = levels;
    return lineCase;
}

TEST(ReadLevels, ConvertsEachPieceOrSaysWhatIsWrong) {
    const std::string empty = "empty level (a leading space or two spaces in a row)";
    const std::vector<LineCase> table = {
        levelsFrom(-100, 200),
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
        {std::string("\0"
                     "3",
                     2),
         R"(level "\0003" is not a number)"},
    };
    for (const auto& lineCase : table) {
        expectParsed(lineCase);
    }
}

// What the parser says is wrong with a whole line, or nothing where it takes it.
std::optional<std::string> problemWith(std::string_view line) {
    IntegerArray store;
    IntegerList levels(store);
    return readLevels(line, LineEnd::inView, &levels);
}

// The lines that may begin with `start`: it may go on in any of a few ways, or end; and a carriage
// return that ends it may belong to the line end.
std::vector<std::string> linesBeginningWith(const std::string& start) {
    std::vector<std::string> lines;
    for (const auto& rest : std::vector<std::string>{"", "\r", "0", "7", "99999999999", " 1", " ",
                                                     "  ", "a", "-", "\t", std::string(50, 'a')}) {
        lines.push_back(start + rest);
    }
    if (start.ends_with('\r')) {
        lines.push_back(start.substr(0, start.size() - 1));
    }
    return lines;
}

TEST(ReadLevels, RefusesALineStartExactlyWhereEveryLineThatBeginsSoIsRefusedAlike) {
    const std::string a40(40, 'a');
    struct Case {
        const char* why;
        std::string start;
        bool refused;
    };
    const std::vector<Case> table = {
        {"nothing yet", "", false},
        {"a level that may go on", "1 2", false},
        {"a space that may end the line", "1 2 ", false},
        {"a leading space", " ", true},
        {"two spaces in a row", "1  ", true},
        {"a first token that is no number", "x" + a40, true},
        {"a later token that is no number", "1 x" + a40, true},
        {"a whole token that is no number", "1 x 2", true},
        {"a quote of 40 bytes that may go on", "1 x" + std::string(39, 'a'), false},
        {"a token whose number ends before letters", "1 12abc" + a40, false},
        {"a sign alone may go on into a number", "1 +", false},
        {"a sign and a byte that is no digit", "1 +x" + a40, true},
        {"tabs may still be followed by a number", "1 " + std::string(41, '\t'), false},
        {"tabs, then no number: the quote starts at the tabs", "1 \t\tx" + std::string(38, 'a'),
         true},
        {"digits beyond the 32-bit range", "1 2147483648" + std::string(31, '7'), true},
        {"a whole token beyond the 32-bit range", "1 -2147483649 ", true},
        {"digits beyond the range, quote not known", "1 2147483648", false},
        {"leading zeros never take a number out of range", "1 " + std::string(41, '0'), false},
        {"leading zeros, then too many digits", "1 " + std::string(31, '0') + "2147483648", true},
        {"the lowest level, then letters", "1 -2147483648" + a40, false},
        {"41 bytes of which the last is a carriage return", "1 " + a40 + "\r", false},
        {"42 bytes of which the last is a carriage return", "1 a" + a40 + "\r", true},
        {"a sign before a carriage return, after 40 tabs", "1 " + std::string(40, '\t') + "-\r",
         true},
        {"blanks and a carriage return", "1 \t\r", false},
    };
    for (const auto& [why, start, refused] : table) {
        SCOPED_TRACE(why);
        EXPECT_EQ(wholeLines.start(start) == reader::ItemStart::refused, refused);
        // Refused alike: each line that may begin so is refused, with the one message that the
        // parser gives for the start.
        const auto lines = linesBeginningWith(start);
        const auto problem = problemWith(lines.front());
        const bool alike =
            problem && std::all_of(lines.begin(), lines.end(),
                                   [&](const auto& line) { return problemWith(line) == problem; });
        EXPECT_EQ(alike, refused);
        if (refused) {
            EXPECT_EQ(readLevels(start, LineEnd::beyond, nullptr), problem);
        }
    }
}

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
    ReportJoiner joiner;
    const auto failure = countReports(source, way.plan, joiner);
    return {joiner.linesRead(), joiner.safeReports(), failure};
}

// Expects `text` to give `expected` whichever way it is read.
void expectOutcomeInEveryWay(std::string_view text, const Outcome& expected, int errorAtEnd = 0) {
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        EXPECT_EQ(countIn(text, way, errorAtEnd), expected);
    }
}

// Runs of 1 to 17 empty lines, each followed by the safe report 1 2 3: 170 lines in all.
std::string runsOfEmptyLines() {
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
        {"runs of empty lines shorter and longer than eight", runsOfEmptyLines(), 170, 17},
        // The token 1\r9 is the level 1: a carriage return ends no token, short or not.
        {"a carriage return after a short level's digit", "1\r9 2\n", 1, 1},
    };
    for (const auto& [why, text, linesRead, safeReports] : table) {
        SCOPED_TRACE(why);
        const Outcome expected{linesRead, safeReports, std::nullopt};
        EXPECT_EQ(countIn(text, testsupport::wholeAtOnce), expected);
        expectOutcomeInEveryWay(text, expected);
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
        const Outcome expected{0, 0, failure};
        EXPECT_EQ(countIn(text, testsupport::wholeAtOnce, errorAtEnd), expected);
        expectOutcomeInEveryWay(text, expected, errorAtEnd);
    }
}

}  // namespace
}  // namespace reportsafe
