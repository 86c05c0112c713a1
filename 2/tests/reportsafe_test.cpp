#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

using testsupport::runIn;
using testsupport::runWithInput;
using testsupport::TempDir;

const std::string program = REPORTSAFE_PATH;

std::string answer(int lines, int safe) {
    return "lines read in: " + std::to_string(lines) + "\nsafe Reports: " + std::to_string(safe);
}

struct Case {
    const char* why;
    std::string input;
    std::string out;
};

TEST(Reportsafe, PrintsLinesReadAndSafeReports) {
    const std::vector<Case> table = {
        {"empty file", "", answer(0, 0)},
        {"one line end", "\n", answer(1, 0)},
        {"reports with a final line end",
         "7 6 4 3 1\n1 2 7 8 9\n9 7 6 2 1\n1 3 2 4 5\n8 6 4 4 1\n2 5 6 8 9\n", answer(6, 4)},
        {"no final line end", "7 6 4 3 1\n1 2 7 8 9\n2 5 6 8 9", answer(3, 2)},
        {"CRLF line ends", "7 6 4 3 1\r\n1 2 7 8 9\r\n2 5 6 8 9\r\n", answer(3, 2)},
        {"a blank line counts and is not safe", "1 2 3\n\n4 5 6\n", answer(3, 2)},
        {"a blank CRLF line", "1 2 3\r\n\r\n", answer(2, 1)},
        {"a trailing space", "1 2 3 \n", answer(1, 1)},
        {"a tab ends a piece's number", "1 2 4\t9 5\n", answer(1, 1)},
        {"the direction carries over", "5 4 3 2 1\n1 5 1\n1 2 3 4 5\n1 5 1\n", answer(4, 3)},
    };
    for (const auto& [why, input, out] : table) {
        SCOPED_TRACE(why);
        const auto result = runWithInput(program, input);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(Reportsafe, HandlesLongAndExtremeInput) {
    std::string millionLevels;
    for (int level = 1; level <= 1'000'000; ++level) {
        millionLevels += std::to_string(level) + ' ';
    }
    const std::vector<Case> table = {
        {"a line of a million levels", millionLevels + "\n", answer(1, 1)},
        {"the 32-bit extremes", "2147483647 2147483646\n-2147483648 -2147483647\n", answer(2, 2)},
        {"the file ends inside a number", "1 2\n3 4\n5 6", answer(3, 3)},
    };
    for (const auto& [why, input, out] : table) {
        SCOPED_TRACE(why);
        const auto result = runWithInput(program, input);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(Reportsafe, RefusesRandomBytes) {
    const std::string noise = testsupport::randomBytes(4096, 2026);
    const auto result = runWithInput(program, "1 2 3\n" + noise);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, testing::AllOf(testing::StartsWith("reportsafe: input.txt:2: "),
                                           testing::EndsWith(" is not a number\n")));
    EXPECT_EQ(result.status, 1);
}

TEST(Reportsafe, IgnoresArguments) {
    const TempDir directory;
    directory.write("input.txt", "1 2 3\n");
    const auto result = runIn(directory, program, {"--help", "other.txt"});
    EXPECT_EQ(result.out, answer(1, 1));
    EXPECT_EQ(result.status, 0);
}

void expectFailure(const testsupport::RunResult& result, const std::string& err) {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.status, 1);
}

TEST(Reportsafe, RefusesALevelThatIsNoNumber) {
    const std::vector<Case> table = {
        {"a leading space", "1 2\n 3 4\n",
         "reportsafe: input.txt:2: empty level (a leading space or two spaces in a row)\n"},
        {"two spaces in a row", "1  2\n",
         "reportsafe: input.txt:1: empty level (a leading space or two spaces in a row)\n"},
        {"letters", "1 2\r\n\r\n3 abc 4\r\n",
         "reportsafe: input.txt:3: level \"abc\" is not a number\n"},
        {"a lone sign", "1 2\n3 4\n5 -\n",
         "reportsafe: input.txt:3: level \"-\" is not a number\n"},
        {"above 32 bits", "2147483648 1\n",
         "reportsafe: input.txt:1: level \"2147483648\" is outside the 32-bit range\n"},
        {"below 32 bits", "1\n-2147483649",
         "reportsafe: input.txt:2: level \"-2147483649\" is outside the 32-bit range\n"},
    };
    for (const auto& [why, input, err] : table) {
        SCOPED_TRACE(why);
        expectFailure(runWithInput(program, input), err);
    }
}

TEST(Reportsafe, RefusesAMissingInput) {
    const TempDir directory;
    expectFailure(runIn(directory, program), "reportsafe: input.txt: No such file or directory\n");
}

TEST(Reportsafe, RefusesAnInputThatIsADirectory) {
    const TempDir directory;
    std::filesystem::create_directory(directory.path() / "input.txt");
    expectFailure(runIn(directory, program), "reportsafe: input.txt: Is a directory\n");
}

TEST(Reportsafe, RefusesAnUnreadableInput) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    const TempDir directory;
    directory.write("input.txt", "1 2 3\n");
    std::filesystem::permissions(directory.path() / "input.txt", std::filesystem::perms::none);
    expectFailure(runIn(directory, program), "reportsafe: input.txt: Permission denied\n");
}

TEST(Reportsafe, FailsWhenTheAnswerCannotBeWritten) {
    const TempDir directory;
    directory.write("input.txt", "1 2 3\n");
    const auto result = testsupport::runWithStdoutTo(directory, program, "/dev/full");
    EXPECT_EQ(result.err, "reportsafe: cannot write the result to standard output\n");
    EXPECT_EQ(result.status, 1);
}

}  // namespace
