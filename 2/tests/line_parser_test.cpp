#include "line_parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(Separators, AreTheSameBytesForTheParserAndTheCutting) {
    // The cutter ends a piece after a byte where, and only where, the parser ends a line: else a
    // piece could end inside a line, or a line run on over many pieces.
    for (int value = 0; value <= 255; ++value) {
        const auto byte = static_cast<char>(value);
        SCOPED_TRACE(value);
        std::string text = std::string("1 2") + byte + "3 4\n";
        std::string_view piece = text;
        IntegerArray store;
        IntegerList levels(store);
        static_cast<void>(readLine(piece, levels));
        const bool parserEndsLine = piece == "3 4\n";
        EXPECT_EQ(parserEndsLine, wholeLines.endsItem(byte));
    }
}

}  // namespace
}  // namespace reportsafe
