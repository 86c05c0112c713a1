#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expect_run.hpp"
#include "program_under_test.hpp"

namespace {

// `count` pairs of numbers spread over the 32-bit range, one from `first` on and one from
// `first + 7` on: none repeats in its column, and all but seven of each column are in the other.
std::string distinctPairs(std::uint32_t count) {
    // The multiplier is odd, so multiplying modulo 2^32 gives different numbers for different i.
    // The unsigned product wraps, and the cast turns its upper half into negative numbers: 0 gives
    // 0, and 1 gives -1640531535.
    const auto spread = [](std::uint32_t i) {
        return std::to_string(static_cast<std::int32_t>(i * 2654435761U));
    };
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The first line is "0 1401181143", from i = 0 and 7. The right-hand number comes back on
        // the left seven lines later.
        text += spread(i) + ' ' + spread(i + 7) + '\n';
    }
    return text;
}

// `count` pairs n n, for n from `first` up.
std::string samePairs(int first, int count) {
    std::string text;
    for (int n = first; n < first + count; ++n) {
        text += std::to_string(n) + ' ' + std::to_string(n) + '\n';
    }
    return text;
}

using testsupport::byteOrderMark;
using testsupport::expectAnswers;
using testsupport::expectRefusals;
using testsupport::repeated;

const testsupport::Program program = testsupport::programUnderTest();

TEST(Pairscore, PrintsTheTotal) {
    expectAnswers(
        program,
        {
            {"empty input", "", "total distance: 0\n"},
            {"only white space", " \n\t\r\n", "total distance: 0\n"},
            {"counts of listTwo", "3 4\n4 3\n2 3\n", "total distance: 10\n"},
            {"a number of listOne twice is scored twice", "5 5\n5 7\n", "total distance: 10\n"},
            {"zero adds nothing", "0 0\n0 0\n1 1\n", "total distance: 1\n"},
            {"negative numbers keep their sign", "-2 -2\n1 -2\n", "total distance: -4\n"},
            {"a pair split across lines", "2 3 3\n2\n", "total distance: 5\n"},
            {"tabs, CRLF and several pairs on a line", "1\t1 2\t1\r\n1\t2\r\n",
             "total distance: 6\n"},
            {"a sign starts the next number", "1-2 -2-2\n", "total distance: -4\n"},
            {"a plus sign", "+5 5\n", "total distance: 5\n"},
            {"the file ends inside a number", "7 7", "total distance: 7\n"},
            {"beyond 32 bits", "2147483647 2147483647\n2147483647 2147483647\n",
             "total distance: 8589934588\n"},
            {"a line of a million numbers", repeated("1 ", 1'000'000),
             "total distance: 250000000000\n"},
            {"the 32-bit extremes in one pair", "2147483647 -2147483648\n-2147483648 2147483647",
             "total distance: -1\n"},
            {"the highest total", repeated("2147483647 2147483647\n", 65536),
             "total distance: 9223372032559808512\n"},
            {"the lowest total", repeated("-2147483648 -2147483648\n", 65536),
             "total distance: -9223372036854775808\n"},
            {"a running sum beyond 64 bits that comes back",
             repeated("2147483647 2147483647\n", 65536) +
                 "2147483647 -2147483648\n-2147483648 -2147483648\n" +
                 repeated("0 -2147483648\n", 65534),
             "total distance: 9223372032559742976\n"},
            {"a byte-order mark at the start is skipped", byteOrderMark + "3 3\n",
             "total distance: 3\n"},
            {"a piece's column of many distinct numbers", samePairs(100000, 20000),
             "total distance: 2199990000\n"},
            {"a file of many pieces, after a byte-order mark",
             byteOrderMark + repeated("1 1\n", 300000), "total distance: 90000000000\n"},
        });
}

TEST(Pairscore, RefusesWhatItCannotScore) {
    // This message names no line, since only the whole file decides the total. 65,536 pairs of an
    // extreme still fit, counting it 2^32 times; one pair more counts it 65537 * 65537 times.
    const std::string outside64 =
        "pairscore: input.txt: the total is outside the signed 64-bit range\n";
    expectRefusals(
        program,
        {
            {"a word", "1 2\n3 abc\n", "pairscore: input.txt:2: \"abc\" is not a number\n"},
            {"letters after a number", "1 2\n12abc 4\n",
             "pairscore: input.txt:2: \"abc\" is not a number\n"},
            {"above 32 bits", "1 2\n\n4294967296 1\n",
             "pairscore: input.txt:3: \"4294967296\" is outside the 32-bit range\n"},
            {"an unpaired number", "1 2\n3\n", "pairscore: input.txt:2: 3 has no partner\n"},
            {"a total above 64 bits", repeated("2147483647 2147483647\n", 65537), outside64},
            {"a total below 64 bits", repeated("-2147483648 -2147483648\n", 65537), outside64},
            {"a byte-order mark after the start", "1 2\n" + byteOrderMark + "3 4\n",
             R"(pairscore: input.txt:2: "\357\273\2773" is not a number)"
             "\n"},
            // The second read of the file begins after a piece, 1 MiB, right at the mark.
            {"a byte-order mark where the second read begins",
             repeated("1 2\n", 262144) + byteOrderMark + "3 4\n",
             R"(pairscore: input.txt:262145: "\357\273\2773" is not a number)"
             "\n"},
            {"an unpaired number after many pieces", repeated("1 2\n", 300000) + "3\n",
             "pairscore: input.txt:300001: 3 has no partner\n"},
        });
}

TEST(Pairscore, HoldsAPairOfDistinctNumbersInLittleMoreThanItsTwoNodes) {
    // On one core, so that no piece waits beside another: a million pairs against one, in a
    // node of 12 bytes for each number, and 4 bytes a pair for the rest.
    testsupport::expectHeldOnOneCoreWithin(program, "1 1\n", distinctPairs(1'000'000),
                                           "total distance: -998472357\n",
                                           std::uint64_t{28} * 1'000'000);
}

TEST(Pairscore, IgnoresArguments) {
    testsupport::expectArgumentsIgnored(program, "4 4\n", "total distance: 4\n");
}

TEST(Pairscore, RefusesRandomBytes) {
    testsupport::expectRandomBytesRefused(program);
}

TEST(Pairscore, ReportsTroubleWithItsFiles) {
    testsupport::expectFileTroubleReported(program);
}

TEST(Pairscore, RefusesAnUnreadableInput) {
    testsupport::expectUnreadableInputRefused(program);
}

TEST(Pairscore, RetriesInterruptedCalls) {
    testsupport::expectInterruptedCallsRetried(program, "3 4\n4 3\n2 3\n", "total distance: 10\n");
}

TEST(Pairscore, StartsNoThreadForASmallInput) {
    // 3 stands three times in either column and 4 once: 3 * 3 * 3 + 4 = 31.
    testsupport::expectNoThreadStarted(program, "3 4\n4 3\n2 5\n1 3\n3 9\n3 3\n",
                                       "total distance: 31\n");
}

TEST(Pairscore, ReadsNothingAfterTheEndOfItsInput) {
    testsupport::expectOneReadToFindTheEnd(program, "3 4\n4 3\n", "total distance: 7\n");
    testsupport::expectTerminalInputToEndAtOneEndOfFile(program, "3 4\n4 3\n",
                                                        "total distance: 7\n");
}

// Large enough for many pieces, read on every core.
const std::string manyOnes = repeated("1 1\n", 1'000'000);
const std::string manyTwos = repeated("2 2\n", 1'000'000);

// Both files have the same length, so only the total tells which was read. A mixture matches
// neither: half the lines from each would give 500,000 squared plus twice that, 750,000,000,000.
TEST(Pairscore, AnswersForTheFileItOpenedWhenAnotherIsRenamedOverIt) {
    testsupport::expectOldOrNewAnswerWhenReplaced(program, manyOnes,
                                                  "total distance: 1000000000000\n", manyTwos,
                                                  "total distance: 2000000000000\n");
}

TEST(Pairscore, StartsNoMoreThreadsThanItsCpuQuotaAllows) {
    // Reading spreads over the cores, and then counting does.
    testsupport::expectThreadsWithinCpuQuota(program, repeated("1 1\n", 4'000'000),
                                             "total distance: 16000000000000\n", 2);
}

// `pairs` pairs of numbers from 10000 to 19999, each pair followed by `between`. For a multiple of
// 10000 pairs, every number's count in either column is `pairs` / 10000.
std::string fiveDigitPairs(int pairs, const std::string& between) {
    std::string text;
    for (int pair = 0; pair < pairs; ++pair) {
        // 7 shares no factor with 10000, so over 10000 pairs the right column also takes each
        // value once, in another order: 10000, 10007, 10014 and, at pair 1429, 10003. `pair * 7`
        // must fit an int.
        text += std::to_string(10000 + pair % 10000) + ' ' +
                std::to_string(10000 + (pair * 7) % 10000) + between;
    }
    return text;
}

// Inputs of a few megabytes, so that pieces beyond the first 2 MB are read while all cores work.
std::vector<testsupport::Case> inputsOfAFewPieces() {
    // Every number's count is 40 in either column: 40 * 40 * (the sum of 10000 to 19999).
    const std::string total = "total distance: 239992000000\n";
    return {
        {"short lines", fiveDigitPairs(400'000, "\n"), total},
        {"one long line", fiveDigitPairs(400'000, " "), total},
    };
}

TEST(Pairscore, AnswersWithFewFiles) {
    testsupport::expectAnswersWithFewFiles(program, inputsOfAFewPieces());
}

TEST(Pairscore, AnswersOnManyCoresWithinOneCoresAddressSpaceAndAnAllowance) {
    testsupport::expectAnswersWithinOneCoresNeedAndAnAllowance(
        program, inputsOfAFewPieces(), testsupport::MemoryLimit::addressSpace);
}

TEST(Pairscore, AnswersOnManyCoresWithinOneCoresDataAndAnAllowance) {
    testsupport::expectAnswersWithinOneCoresNeedAndAnAllowance(program, inputsOfAFewPieces(),
                                                               testsupport::MemoryLimit::data);
}

TEST(Pairscore, RefusesEndlessNulBytesAtOnce) {
    // The quotation stops after 40 bytes, and dots follow the closing quote. Each NUL byte is
    // printed as the four characters \000, hence the doubled backslash.
    testsupport::expectEndlessNulBytesRefused(
        program, "\"" + repeated("\\000", 40) + "\"... is not a number");
}

// Hopeless tokens in each place, each followed by more NUL bytes than the program could hold.
const std::string nul = "\\000";
// Each quotation holds 40 bytes: x and 39 NULs, or 11 digits and 29 NULs. In the second case the 5
// is not quoted, as the quotation starts at the first byte that is no digit.
const std::vector<testsupport::Case> hopelessTokens = {
    {"no number at all", "1 2\nx",
     "pairscore: input.txt:2: \"x" + repeated(nul, 39) + "\"... is not a number\n"},
    {"after a digit", "1 2\n5",
     "pairscore: input.txt:2: \"" + repeated(nul, 40) + "\"... is not a number\n"},
    {"digits beyond the 32-bit range", "1 2\n99999999999",
     "pairscore: input.txt:2: \"99999999999" + repeated(nul, 29) +
         "\"... is outside the 32-bit range\n"},
};

TEST(Pairscore, RefusesAHopelessTokenAsSoonAsItsBytesShowIt) {
    testsupport::expectRefusedEarly(program, hopelessTokens);
}

TEST(Pairscore, RefusesAHopelessTokenThroughAPipeAsSoonAsItsBytesShowIt) {
    testsupport::expectRefusedEarlyThroughAFifo(program, hopelessTokens);
}

// The line number is left open as a pattern, because the line at which memory runs out is not
// fixed.
TEST(Pairscore, ReportsRunningOutOfMemory) {
    // Four million pairs: their list nodes take far more than the limit allows.
    testsupport::expectOutOfMemoryReported(
        program, repeated("1 1\n", 4'000'000),
        "pairscore: input\\.txt:[0-9]+: out of memory while reading this line\n");
}

TEST(Pairscore, ReportsRunningOutOfMemoryFromItsStart) {
    testsupport::expectOutOfMemoryReportedFromTheStart(program, "3 4 4 3\n", "total distance: 7\n");
}

}  // namespace
