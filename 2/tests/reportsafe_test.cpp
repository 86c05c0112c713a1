/*
 * Runs the program on whole inputs and compares what it prints: two counts, or a refusal that
 * names the line at fault. The tests hand inputs and expected text to shared helpers, which do the
 * running. Small tables pin down the format and the messages; later tests use inputs of megabytes
 * under limits on threads, files and memory, where the answer must stay the same. Inputs at
 * namespace scope are built before main in the order of their declaration, so one that uses
 * another must follow it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expect_run.hpp"
#include "program_under_test.hpp"

namespace {

using testsupport::byteOrderMark;
using testsupport::expectAnswers;
using testsupport::expectRefusals;
using testsupport::repeated;

const testsupport::Program program = testsupport::programUnderTest();

// Blank lines count in `lines` but not in `safe`. Unlike the refusal messages below, the text has
// no line end.
std::string answer(int lines, int safe) {
    return "lines read in: " + std::to_string(lines) + "\nsafe Reports: " + std::to_string(safe);
}

std::string millionLevels() {
    std::string line;
    for (int level = 1; level <= 1'000'000; ++level) {
        // Leaves a space after the last level too. The whole line takes 6,888,897 bytes, more than
        // 26 pieces of 256 KiB.
        line += std::to_string(level) + ' ';
    }
    return line + '\n';
}

// The last row shows the direction crossing pieces. In each group of five lines, 13 5 4 3 2 fails
// for its gap of 8 and the other four pass, as both 1 9 1 lines follow a decreasing report. Only
// the file's very first line has no direction yet and fails, so the count is 4 * 20000 - 1 =
// 79999.
TEST(Reportsafe, PrintsLinesReadAndSafeReports) {
    expectAnswers(
        program,
        {
            {"empty file", "", answer(0, 0)},
            {"one line end", "\n", answer(1, 0)},
            {"reports with a final line end",
             "7 6 4 3 1\n1 2 10 11 12\n13 11 10 2 1\n1 3 2 4 5\n8 6 4 4 1\n2 5 6 8 9\n",
             answer(6, 4)},
            {"no final line end: the file ends inside a number",
             "7 6 4 3 1\n1 2 10 11 12\n2 5 6 8 9", answer(3, 2)},
            {"CRLF line ends", "7 6 4 3 1\r\n1 2 10 11 12\r\n2 5 6 8 9\r\n", answer(3, 2)},
            {"a blank line counts and is not safe", "1 2 3\n\n4 5 6\n", answer(3, 2)},
            {"a blank CRLF line", "1 2 3\r\n\r\n", answer(2, 1)},
            {"a trailing space", "1 2 3 \n", answer(1, 1)},
            {"a tab ends a piece's number", "1 2 4\t9 5\n", answer(1, 1)},
            {"the direction carries over", "5 4 3 2 1\n1 9 1\n1 2 3 4 5\n1 9 1\n", answer(4, 3)},
            {"a line of a million levels", millionLevels(), answer(1, 1)},
            {"the 32-bit extremes", "2147483647 2147483646\n-2147483648 -2147483647\n",
             answer(2, 2)},
            {"a byte-order mark at the start is skipped", byteOrderMark + "1 2 3\n", answer(1, 1)},
            {"only a byte-order mark", byteOrderMark, answer(0, 0)},
            {"a file of many pieces, after a byte-order mark",
             byteOrderMark + repeated("1 9 1\n1 2 3\n13 5 4 3 2\n5 4 3 2 1\n1 9 1\n", 20000),
             answer(100000, 79999)},
        });
}

TEST(Reportsafe, RefusesALevelThatIsNoNumber) {
    const std::string empty = "empty level (a leading space or two spaces in a row)\n";
    // Messages show unprintable bytes as three octal digits, so "\0003" is a NUL and then a 3. The
    // NUL row passes its length, 5, since a plain C string would end at the NUL, and splits its
    // literal so that the 3 does not join the octal escape.
    expectRefusals(
        program,
        {
            {"a leading space", "1 2\n 3 4\n", "reportsafe: input.txt:2: " + empty},
            {"two spaces in a row", "1  2\n", "reportsafe: input.txt:1: " + empty},
            {"letters", "1 2\r\n\r\n3 abc 4\r\n",
             "reportsafe: input.txt:3: level \"abc\" is not a number\n"},
            {"a lone sign at the end", "1 2\n3 4\n5 -",
             "reportsafe: input.txt:3: level \"-\" is not a number\n"},
            {"above 32 bits", "2147483648 1\n",
             "reportsafe: input.txt:1: level \"2147483648\" is outside the 32-bit range\n"},
            {"below 32 bits", "1\n-2147483649",
             "reportsafe: input.txt:2: level \"-2147483649\" is outside the 32-bit range\n"},
            {"a byte-order mark after the start", "1 2\n" + byteOrderMark + "3 4\n",
             R"(reportsafe: input.txt:2: level "\357\273\2773" is not a number)"
             "\n"},
            // The second read of the file begins after a piece, 256 KiB, right at the mark.
            {"a byte-order mark where the second read begins",
             repeated("1 2 3\n", 43690) + "4 5\n" + byteOrderMark + "4\n",
             R"(reportsafe: input.txt:43692: level "\357\273\2774" is not a number)"
             "\n"},
            {"a NUL before a digit",
             std::string("1 \0"
                         "3\n",
                         5),
             R"(reportsafe: input.txt:1: level "\0003" is not a number)"
             "\n"},
            {"a bad line after many pieces", repeated("1 2 3\n", 100000) + "4 x\n",
             "reportsafe: input.txt:100001: level \"x\" is not a number\n"},
        });
}

TEST(Reportsafe, IgnoresArguments) {
    testsupport::expectArgumentsIgnored(program, "1 2 3\n", answer(1, 1));
}

TEST(Reportsafe, RefusesRandomBytes) {
    testsupport::expectRandomBytesRefused(program);
}

TEST(Reportsafe, ReportsTroubleWithItsFiles) {
    testsupport::expectFileTroubleReported(program);
}

TEST(Reportsafe, RefusesAnUnreadableInput) {
    testsupport::expectUnreadableInputRefused(program);
}

TEST(Reportsafe, RetriesInterruptedCalls) {
    testsupport::expectInterruptedCallsRetried(program, "1 2 3\n4 5 13\n", answer(2, 1));
}

TEST(Reportsafe, StartsNoThreadForASmallInput) {
    testsupport::expectNoThreadStarted(program, "7 6 4 2 1\n1 2 10 11 12\n1 3 2 4 5\n",
                                       answer(3, 2));
}

// A terminal can deliver more input after an end of file, so a further read there would wait for
// typing; hence the second check.
TEST(Reportsafe, ReadsNothingAfterTheEndOfItsInput) {
    testsupport::expectOneReadToFindTheEnd(program, "1 2 3\n17 9 1\n", answer(2, 1));
    testsupport::expectTerminalInputToEndAtOneEndOfFile(program, "1 2 3\n17 9 1\n", answer(2, 1));
}

// Large enough for many pieces, read on every core.
const std::string manySafe = repeated("1 2 3\n", 2'000'000);
// Has as many lines as manySafe but no safe one, as 17 9 1 falls by 8 twice. An answer mixed from
// both files would match neither expected text.
const std::string manyUnsafe = repeated("17 9 1\n", 2'000'000);

TEST(Reportsafe, AnswersForTheFileItOpenedWhenAnotherIsRenamedOverIt) {
    testsupport::expectOldOrNewAnswerWhenReplaced(program, manySafe, answer(2'000'000, 2'000'000),
                                                  manyUnsafe, answer(2'000'000, 0));
}

TEST(Reportsafe, StartsNoMoreThreadsThanItsCpuQuotaAllows) {
    testsupport::expectThreadsWithinCpuQuota(program, manySafe, answer(2'000'000, 2'000'000), 1);
}

// Levels 1 to `count` on one line.
std::string risingLine(int count) {
    std::string line;
    for (int level = 1; level <= count; ++level) {
        // The last level is followed by the line end instead of a space. A count of 0 gives an
        // empty string, without a line end.
        line += std::to_string(level) + (level == count ? '\n' : ' ');
    }
    return line;
}

// Inputs of a few megabytes, so that pieces beyond the first 2 MB are read while all cores work.
std::vector<testsupport::Case> inputsOfAFewPieces() {
    return {
        {"short lines", repeated("1 2 3\n17 9 1\n", 200'000), answer(400'000, 200'000)},
        {"short lines and a long one",
         repeated("1 2 3\n", 100'000) + risingLine(250'000) + repeated("1 2 3\n", 100'000),
         answer(200'001, 200'001)},
    };
}

// The inputs take 2.6 MB and about 2.8 MB. The long line of the second, 1,638,895 bytes, spans
// more than six pieces of 256 KiB, yet counts as one report: 100000 + 1 + 100000 = 200001.
TEST(Reportsafe, AnswersWithFewFiles) {
    testsupport::expectAnswersWithFewFiles(program, inputsOfAFewPieces());
}

TEST(Reportsafe, AnswersOnManyCoresWithinOneCoresAddressSpaceAndAnAllowance) {
    testsupport::expectAnswersWithinOneCoresNeedAndAnAllowance(
        program, inputsOfAFewPieces(), testsupport::MemoryLimit::addressSpace);
}

TEST(Reportsafe, AnswersOnManyCoresWithinOneCoresDataAndAnAllowance) {
    testsupport::expectAnswersWithinOneCoresNeedAndAnAllowance(program, inputsOfAFewPieces(),
                                                               testsupport::MemoryLimit::data);
}

// The level never ends, so a program that waited for its end would never answer. The message
// quotes 40 bytes of it, then "...".
TEST(Reportsafe, RefusesEndlessNulBytesAtOnce) {
    testsupport::expectEndlessNulBytesRefused(
        program, "level \"" + repeated("\\000", 40) + "\"... is not a number");
}

// Hopeless tokens in each place, each followed by more NUL bytes than the program could hold.
const std::string nul = "\\000";
// The quote is cut at 40 bytes here too: 1 + 39 for the x, 11 + 29 for the digits. The digits pass
// the 32-bit range before the first NUL, and the range is what the message names.
const std::vector<testsupport::Case> hopelessLevels = {
    {"first in its line", "1 2\nx",
     "reportsafe: input.txt:2: level \"x" + repeated(nul, 39) + "\"... is not a number\n"},
    {"later in its line", "1 2\n3 4 x",
     "reportsafe: input.txt:2: level \"x" + repeated(nul, 39) + "\"... is not a number\n"},
    {"digits beyond the 32-bit range", "1 2\n3 99999999999",
     "reportsafe: input.txt:2: level \"99999999999" + repeated(nul, 29) +
         "\"... is outside the 32-bit range\n"},
};

TEST(Reportsafe, RefusesAHopelessLevelAsSoonAsItsBytesShowIt) {
    testsupport::expectRefusedEarly(program, hopelessLevels);
}

TEST(Reportsafe, RefusesAHopelessLevelThroughAPipeAsSoonAsItsBytesShowIt) {
    testsupport::expectRefusedEarlyThroughAFifo(program, hopelessLevels);
}

// The bound is 24 * 4,000,000 = 96,000,000 bytes, twice the 48,000,000 of the nodes themselves.
TEST(Reportsafe, HoldsALongReportThatTheRulesRejectInLittleMoreThanItsLevels) {
    // A file's first report, 4 million flat levels, which the rules reject before judging builds
    // its differences and positions: its levels take a node of 12 bytes each, and room to grow.
    testsupport::expectHeldOnOneCoreWithin(program, "1\n", repeated("1 ", 4'000'000) + "\n",
                                           answer(1, 0), std::uint64_t{24} * 4'000'000);
}

// The expected message is a pattern, hence the escaped dot in the file's name.
TEST(Reportsafe, ReportsRunningOutOfMemory) {
    // One line of ten million levels: its list takes far more than the limit allows.
    testsupport::expectOutOfMemoryReported(
        program, repeated("1 ", 10'000'000) + "\n",
        "reportsafe: input\\.txt:1: out of memory while reading this line\n");
}

TEST(Reportsafe, ReportsRunningOutOfMemoryFromItsStart) {
    testsupport::expectOutOfMemoryReportedFromTheStart(program, "1 2 3\n", answer(1, 1));
}

}  // namespace
