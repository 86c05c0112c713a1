#include "expect_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace testsupport {

void expectAnswer(const RunResult& result, const std::string& out) {
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

void expectRefusal(const RunResult& result, const std::string& err) {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.status, 1);
}

void expectAnswers(const std::string& program, const std::vector<Case>& table) {
    for (const auto& [why, input, expected] : table) {
        SCOPED_TRACE(why);
        expectAnswer(runWithInput(program, input), expected);
    }
}

void expectRefusals(const std::string& program, const std::vector<Case>& table) {
    for (const auto& [why, input, expected] : table) {
        SCOPED_TRACE(why);
        expectRefusal(runWithInput(program, input), expected);
    }
}

void expectArgumentsIgnored(const std::string& program, std::string_view input,
                            const std::string& out) {
    const TempDir directory;
    directory.write("input.txt", input);
    expectAnswer(runIn(directory, program, {"--help", "other.txt"}), out);
}

void expectRandomBytesRefused(const std::string& program, const std::string& name) {
    const auto result = runWithInput(program, "1 2\n" + randomBytes(4096, 2026));
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, testing::AllOf(testing::StartsWith(name + ": input.txt:2: "),
                                           testing::EndsWith(" is not a number\n")));
    EXPECT_EQ(result.status, 1);
}

void expectFileTroubleReported(const std::string& program, const std::string& name) {
    {
        SCOPED_TRACE("no input.txt");
        const TempDir empty;
        expectRefusal(runIn(empty, program), name + ": input.txt: No such file or directory\n");
    }
    {
        SCOPED_TRACE("input.txt is a directory");
        const TempDir directory;
        std::filesystem::create_directory(directory.path() / "input.txt");
        expectRefusal(runIn(directory, program), name + ": input.txt: Is a directory\n");
    }
    // Root reads any file, so only another user sees an unreadable one refused.
    if (geteuid() != 0) {
        SCOPED_TRACE("input.txt cannot be read");
        const TempDir directory;
        directory.write("input.txt", "1 2\n");
        std::filesystem::permissions(directory.path() / "input.txt", std::filesystem::perms::none);
        expectRefusal(runIn(directory, program), name + ": input.txt: Permission denied\n");
    }
    {
        SCOPED_TRACE("standard output is full");
        const TempDir directory;
        directory.write("input.txt", "1 2\n");
        const auto result = runWithStdoutTo(directory, program, "/dev/full");
        EXPECT_EQ(result.err, name + ": cannot write the result to standard output\n");
        EXPECT_EQ(result.status, 1);
    }
}

}  // namespace testsupport
