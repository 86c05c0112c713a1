#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

using testsupport::runIn;
using testsupport::runWithInput;
using testsupport::TempDir;

const std::string program = PAIRSCORE_PATH;

struct Case {
    const char* why;
    std::string input;
    std::string expected;
};

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += line;
    }
    return text;
}

TEST(Pairscore, PrintsTheTotal) {
    const std::vector<Case> table = {
        {"empty input", "", "total distance: 0\n"},
        {"only white space", " \n\t\r\n", "total distance: 0\n"},
        {"counts of the right column", "3 4\n4 3\n2 3\n", "total distance: 10\n"},
        {"a left number twice is scored twice", "5 5\n5 7\n", "total distance: 10\n"},
        {"zero adds nothing", "0 0\n0 0\n1 1\n", "total distance: 1\n"},
        {"negative numbers keep their sign", "-2 -2\n1 -2\n", "total distance: -4\n"},
        {"a pair split across lines", "2 3 3\n2\n", "total distance: 5\n"},
        {"tabs, CRLF and several pairs on a line", "1\t1 2\t1\r\n1\t2\r\n", "total distance: 6\n"},
        {"a sign starts the next number", "1-2 -2-2\n", "total distance: -4\n"},
        {"a plus sign", "+5 5\n", "total distance: 5\n"},
        {"no final line end", "7 7", "total distance: 7\n"},
        {"beyond 32 bits", "2147483647 2147483647\n2147483647 2147483647\n",
         "total distance: 8589934588\n"},
        {"the highest total", repeated("2147483647 2147483647\n", 65536),
         "total distance: 9223372032559808512\n"},
        {"a line of a million numbers", repeated("1 ", 1'000'000),
         "total distance: 250000000000\n"},
        {"the 32-bit extremes in one pair", "2147483647 -2147483648\n-2147483648 2147483647",
         "total distance: -1\n"},
        {"the lowest total", repeated("-2147483648 -2147483648\n", 65536),
         "total distance: -9223372036854775808\n"},
    };
    for (const auto& [why, input, expected] : table) {
        SCOPED_TRACE(why);
        const auto result = runWithInput(program, input);
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(Pairscore, RefusesWhatItCannotScore) {
    const std::vector<Case> table = {
        {"a word", "1 2\n3 abc\n", "pairscore: input.txt:2: \"abc\" is not a number\n"},
        {"letters after a number", "1 2\n12abc 4\n",
         "pairscore: input.txt:2: \"abc\" is not a number\n"},
        {"above 32 bits", "1 2\n\n4294967296 1\n",
         "pairscore: input.txt:3: \"4294967296\" is outside the 32-bit range\n"},
        {"an unpaired number", "1 2\n3\n", "pairscore: input.txt:2: 3 has no partner\n"},
        {"a total above 64 bits", repeated("2147483647 2147483647\n", 65537),
         "pairscore: input.txt: the total is outside the signed 64-bit range\n"},
        {"a total below 64 bits", repeated("-2147483648 -2147483648\n", 65537),
         "pairscore: input.txt: the total is outside the signed 64-bit range\n"},
    };
    for (const auto& [why, input, expected] : table) {
        SCOPED_TRACE(why);
        const auto result = runWithInput(program, input);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, expected);
        EXPECT_EQ(result.status, 1);
    }
}

TEST(Pairscore, RefusesRandomBytes) {
    const std::string noise = testsupport::randomBytes(4096, 2026);
    const auto result = runWithInput(program, "1 2\n" + noise);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, testing::AllOf(testing::StartsWith("pairscore: input.txt:2: "),
                                           testing::EndsWith(" is not a number\n")));
    EXPECT_EQ(result.status, 1);
}

TEST(Pairscore, RefusesAMissingOrUnreadableInput) {
    const TempDir missing;
    const auto noFile = runIn(missing, program);
    EXPECT_EQ(noFile.out, "");
    EXPECT_EQ(noFile.err, "pairscore: input.txt: No such file or directory\n");
    EXPECT_EQ(noFile.status, 1);

    const TempDir directory;
    std::filesystem::create_directory(directory.path() / "input.txt");
    const auto notAFile = runIn(directory, program);
    EXPECT_EQ(notAFile.out, "");
    EXPECT_EQ(notAFile.err, "pairscore: input.txt: Is a directory\n");
    EXPECT_EQ(notAFile.status, 1);
}

TEST(Pairscore, IgnoresArgumentsAndReportsAFailedWrite) {
    const TempDir directory;
    directory.write("input.txt", "4 4\n");
    const auto withArguments = runIn(directory, program, {"--help", "x"});
    EXPECT_EQ(withArguments.out, "total distance: 4\n");
    EXPECT_EQ(withArguments.status, 0);

    const auto full = testsupport::runWithStdoutTo(directory, program, "/dev/full");
    EXPECT_EQ(full.err, "pairscore: cannot write the result to standard output\n");
    EXPECT_EQ(full.status, 1);
}

}  // namespace
