#include "pair_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "every_way.hpp"
#include "piecewise_input.hpp"
#include "similarity.hpp"
#include "total_by_counting.hpp"

namespace pairscore {
namespace {

using Numbers = std::vector<std::int32_t>;

// What one reading gives, compared as a whole. After a failure the lists and the total stay empty,
// so the outcome does not depend on how many pieces were joined before it.
struct Outcome {
    Numbers listOne;
    Numbers listTwo;
    std::optional<std::int64_t> total;  // when the columns could be read and the total fits
    std::optional<Failure> failure;

    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this through the namespace of Outcome, where it must stay, and calls it to show
// the values of a failed comparison.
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

// Reads the columns the given way into stores that hold `capacity` positions each, then counts
// and scores them with a thread for each worker.
Outcome readAndScore(std::string_view text, const testsupport::ReadingWay& way, int errorAtEnd = 0,
                     lists::Position capacity = lists::mostPositions) {
    testsupport::StringSource source(text, way, errorAtEnd);
    NodeMemory memory;
    ColumnNodes listOneNodes(capacity);
    ColumnNodes listTwoNodes(capacity);
    ColumnList listOne(listOneNodes);
    ColumnList listTwo(listTwoNodes);
    ColumnBuilder columns(listOne, listTwo);
    Outcome outcome;
    outcome.failure = readColumns(source, way.plan, memory, columns);
    if (outcome.failure) {
        return outcome;
    }
    outcome.listOne.assign(listOne.begin(), listOne.end());
    outcome.listTwo.assign(listTwo.begin(), listTwo.end());
    outcome.total = simscoreOf(columns.columnOne(), columns.columnTwo(), way.plan.threads);
    return outcome;
}

// Expects `text` to give `expected` whichever way it is read, and tells the first way that does
// not.
void expectOutcomeInEveryWay(std::string_view text, const Outcome& expected, int errorAtEnd = 0) {
    testsupport::checkEachWayUntilAFault(
        testsupport::plainWayThenMany(), [&](const testsupport::ReadingWay& way) {
            EXPECT_EQ(readAndScore(text, way, errorAtEnd), expected);
        });
}

TEST(ReadColumns, ReadsTheSamePairsWhereverThePiecesEnd) {
    const std::string text = "3   4\r\n4\t3\n\n  -2 +30 1-2\n2147483647 -2147483648\n 30 30 -2 3";
    const Outcome expected{{3, 4, -2, 1, 2147483647, 30, -2},
                           {4, 3, 30, -2, -2147483648, 30, 3},
                           3 * 2 + 4 * 1 - 2 * 1 + 30 * 2 - 2 * 1,
                           std::nullopt};
    expectOutcomeInEveryWay(text, expected);
}

TEST(ReadColumns, ReadsNumbersOfEveryLengthAndSignWhereverThePiecesEnd) {
    // Each token, what it reads as, and what follows it: numbers of up to ten digits after a
    // sign are read from a word or two, others by the general conversion.
    struct Token {
        std::string text;
        std::int32_t value;
        std::string after;
    };
    const std::vector<Token> tokens = {
        {"1234567", 1234567, " "},
        {"12345678", 12345678, "\n"},
        {"123456789", 123456789, "\t"},
        {"1234567890", 1234567890, "\r\n"},
        {"2147483647", 2147483647, "  "},
        {"-1234567", -1234567, "\n"},
        {"-12345678", -12345678, " "},
        {"-123456789", -123456789, "\n"},
        {"-1234567890", -1234567890, " "},
        {"-2147483648", -2147483647 - 1, "\n"},
        {"00000000001", 1, " "},
        {"-00000000000012", -12, "\n"},
        {"+7", 7, " "},
        {"12345678", 12345678, ""},
        {"-9", -9, "\n"},
        {"0", 0, " "},
        {"1234567", 1234567, "\n"},
        {"-12345678", -12345678, " "},
    };
    std::string text;
    Outcome expected;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        text += tokens[index].text + tokens[index].after;
        (index % 2 == 0 ? expected.listOne : expected.listTwo).push_back(tokens[index].value);
    }
    expected.total = totalByCounting(expected.listOne, expected.listTwo);
    ASSERT_NE(expected.total, 0);
    expectOutcomeInEveryWay(text, expected);
}

TEST(ReadColumns, ScoresPiecesOfFewDistinctNumbersAndOfManyWhereverThePiecesEnd) {
    // Pairs of a few numbers, then of many distinct ones, then of a few again: pieces of the
    // first kind are counted as they are read and the others spread, in either column.
    std::string text;
    Outcome expected;
    auto addPair = [&](std::int32_t one, std::int32_t two) {
        text += std::to_string(one) + " " + std::to_string(two) + "\n";
        expected.listOne.push_back(one);
        expected.listTwo.push_back(two);
    };
    for (std::int32_t line = 0; line < 60; ++line) {
        addPair(3, -4 + 7 * (line % 3));
    }
    for (std::int32_t line = 0; line < 60; ++line) {
        addPair(100 + line, 3 + line);
    }
    for (std::int32_t line = 0; line < 60; ++line) {
        addPair(-4 + 7 * (line % 2), 4);
    }
    expected.total = totalByCounting(expected.listOne, expected.listTwo);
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
        // White space alone separates numbers: a comma or a semicolon is part of its token.
        {"1 2\n3,4\n", {2, R"(",4" is not a number)"}},
        {"1;2 3 4\n", {1, R"(";2" is not a number)"}},
        {"1 2\n3\n\n", {2, "3 has no partner"}},
        // Small pieces of only white space follow the last number, on lines after its own.
        {"1 2\n3 \n\t\n\n", {2, "3 has no partner"}},
        {"1 2 -7", {1, "-7 has no partner"}},
        {"1 2\n3 4\n", {std::nullopt, std::strerror(EIO)}, EIO},
        {"1 2\n\x01 4\n5", {2, R"("\001" is not a number)"}, EIO},
    };
    for (const auto& [text, failure, errorAtEnd] : table) {
        SCOPED_TRACE(text);
        expectOutcomeInEveryWay(text, Outcome{{}, {}, std::nullopt, failure}, errorAtEnd);
    }
}

TEST(ReadColumns, RefusesAPieceThatAColumnHasNoRoomForWhateverTheThreads) {
    // Pieces of two lines each, whose numbers take a block of each column's store: three blocks
    // hold three pieces, and the fourth is refused at its first line.
    constexpr auto threeBlocks = static_cast<lists::Position>(3 * ColumnNodes::chunkNodes);
    const std::string sixLines = "1 2\n3 4\n5 6\n7 8\n9 1\n2 3\n";
    for (const unsigned threads : {1U, 2U, 8U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const testsupport::ReadingWay way{7, {.pieceSize = 8, .threads = threads}};
        EXPECT_EQ(readAndScore(sixLines, way, 0, threeBlocks),
                  (Outcome{{1, 3, 5, 7, 9, 2}, {2, 4, 6, 8, 1, 3}, 1 * 1 + 3 * 1 + 2 * 1, {}}));
        EXPECT_EQ(
            readAndScore(sixLines + "4 5\n", way, 0, threeBlocks),
            (Outcome{{}, {}, std::nullopt, Failure{7, "more numbers than a column can hold"}}));
    }
}

TEST(ColumnBuilder, AddsAPieceThatItPreparedForWithoutAllocating) {
    // Pieces of a few numbers to several blocks' worth in each column, of few distinct numbers
    // and of many, one of them ending inside a pair: adding a piece, which may not fail, takes
    // no memory that preparing for it did not make ready.
    NodeMemory memory;
    ColumnNodes listOneNodes;
    ColumnNodes listTwoNodes;
    ColumnList listOne(listOneNodes);
    ColumnList listTwo(listTwoNodes);
    ColumnBuilder columns(listOne, listTwo);
    CountingChoice oddChoice;
    CountingChoice evenChoice;
    PieceReader readPiece(memory, partitionCount(1), oddChoice, evenChoice);
    std::size_t numbers = 0;
    for (const std::size_t count : {3U, 10'000U, 2U, 25'000U, 9'001U, 17U, 40'000U}) {
        SCOPED_TRACE(testing::Message() << "a piece of " << count << " numbers");
        std::string text;
        for (std::size_t index = 0; index != count; ++index) {
            text += std::to_string(count % 2 == 0 ? index % 5 : index * 7919 % 100'003) + ' ';
        }
        PieceNumbers piece = readPiece(text);
        ASSERT_EQ(columns.prepare(piece), std::nullopt);
        EXPECT_EQ(testsupport::allocationsDuring([&] { columns.add(piece); }), 0U);
        numbers += count;
    }
    EXPECT_EQ(listOne.size() + listTwo.size(), numbers);
}

// The inputs that may begin with the token `start`: it may go on in any of a few ways, or end.
std::vector<std::string> inputsBeginningWith(const std::string& start) {
    std::vector<std::string> inputs;
    // The empty rest comes first, so that the front of the result is the start itself, which the
    // test below relies on.
    for (const auto& rest : std::vector<std::string>{"", " 1", "\n", "0", "7", "99999999999", "a",
                                                     "-", "-5", "+", std::string(50, 'a')}) {
        inputs.push_back(start + rest);
    }
    return inputs;
}

TEST(ReadNumbers, RefusesATokenStartExactlyWhereEveryInputThatBeginsSoIsRefusedAlike) {
    const std::string a40(40, 'a');
    struct Case {
        const char* why;
        std::string start;
        bool refused;
    };
    const std::vector<Case> table = {
        {"nothing yet", "", false},
        {"a number that may go on", "12", false},
        {"a token that cannot start a number", "a" + a40, true},
        {"a quote of 40 bytes that may go on", a40, false},
        {"a digit, then a byte that cannot continue a number", "5" + a40 + "a", true},
        {"a digit, then a quote of 40 bytes", "5" + a40, false},
        {"letters after a number, quote not known", "12abc", false},
        {"a sign starts the next number", "1-2-3", false},
        {"a sign alone may go on into a number", "5-", false},
        {"a sign and a byte that is no digit", "5-" + a40, true},
        {"NUL after a digit", std::string("7").append(41, '\0'), true},
        {"digits beyond the 32-bit range", std::string("2147483648").append(31, '0'), true},
        {"digits beyond the range, quote not known", "-2147483649", false},
        {"leading zeros never take a number out of range", std::string(41, '0'), false},
        {"leading zeros, then too many digits", std::string(40, '0') + "2147483648", true},
        {"the highest number after leading zeros", std::string(40, '0') + "2147483647", false},
        {"a number, then digits beyond the range", std::string("1-").append(40, '9'), true},
    };
    for (const auto& [why, start, refused] : table) {
        SCOPED_TRACE(why);
        EXPECT_EQ(wholeNumbers.start(start) == reader::ItemStart::refused, refused);
        // Refused alike: each input that may begin so is refused for the token, with the one
        // message that the parser gives for the start.
        const auto inputs = inputsBeginningWith(start);
        const auto failure = readAndScore(inputs.front(), testsupport::wholeAtOnce).failure;
        const bool alike =
            failure && std::all_of(inputs.begin(), inputs.end(), [&](const auto& input) {
                return readAndScore(input, testsupport::wholeAtOnce).failure == failure;
            });
        EXPECT_EQ(alike, refused);
        if (refused) {
            const auto fromStart =
                readNumbers(start, InputEnd::beyond, [](std::int32_t /*number*/) {}).failure;
            ASSERT_TRUE(fromStart);
            EXPECT_EQ(fromStart->line, failure->line);
            EXPECT_EQ(fromStart->what, failure->what);
        }
    }
}

// The numbers of `input` read as a whole, or nothing where a token is refused.
std::optional<Numbers> numbersIn(const std::string& input) {
    Numbers numbers;
    const auto read = readNumbers(input, InputEnd::inView,
                                  [&numbers](std::int32_t number) { numbers.push_back(number); });
    return read.failure ? std::nullopt : std::optional(numbers);
}

TEST(Separators, AreTheSameBytesForTheParserTheQuoteAndTheCutting) {
    // The cutter ends a piece after a byte where, and only where, the parser ends a token, and a
    // refused token is quoted up to the same bytes: else a piece could end inside a token, or a
    // token run on over many pieces.
    for (int value = 0; value <= 255; ++value) {
        const auto byte = static_cast<char>(value);
        SCOPED_TRACE(value);
        // Where the byte separates, 1 and +2 are two numbers; a sign, a digit or any other byte
        // makes one token of them, which is read otherwise or refused.
        const bool parserSeparates = numbersIn(std::string("1") + byte + "+2") == Numbers{1, 2};
        const auto refusal = readNumbers(std::string("x") + byte + "x", InputEnd::inView,
                                         [](std::int32_t /*number*/) {})
                                 .failure;
        ASSERT_TRUE(refusal);
        const bool quoteSeparates = refusal->what == R"("x" is not a number)";
        EXPECT_EQ(parserSeparates, quoteSeparates);
        EXPECT_EQ(parserSeparates, wholeNumbers.endsItem(byte));
    }
}

}  // namespace
}  // namespace pairscore
