#include "expect_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace testsupport {
namespace {

// `text` with each "\n" written as `program` writes a line end.
std::string onPlatformOf(const Program& program, std::string_view text) {
    std::string written;
    for (const char c : text) {
        if (c == '\n') {
            written += program.lineEnd;
        } else {
            written += c;
        }
    }
    return written;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool builtWithSanitizer = true;
#elif defined(__has_feature)
constexpr bool builtWithSanitizer =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool builtWithSanitizer = false;
#endif

}  // namespace

std::string repeated(std::string_view text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

void expectAnswer(const Program& program, const RunResult& result, const std::string& out) {
    EXPECT_EQ(result.out, onPlatformOf(program, out));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

void expectRefusal(const Program& program, const RunResult& result, const std::string& err) {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, onPlatformOf(program, err));
    EXPECT_EQ(result.status, 1);
}

void expectAnswers(const Program& program, const std::vector<Case>& table) {
    for (const auto& [why, input, expected] : table) {
        SCOPED_TRACE(why);
        expectAnswer(program, runWithInput(program, input), expected);
    }
}

void expectRefusals(const Program& program, const std::vector<Case>& table) {
    for (const auto& [why, input, expected] : table) {
        SCOPED_TRACE(why);
        expectRefusal(program, runWithInput(program, input), expected);
    }
}

void expectArgumentsIgnored(const Program& program, std::string_view input,
                            const std::string& out) {
    expectAnswer(program, runWithInput(program, input, {.arguments = {"--help", "other.txt"}}),
                 out);
}

void expectRandomBytesRefused(const Program& program) {
    const auto result = runWithInput(program, "1 2\n" + randomBytes(4096, 2026));
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err,
                testing::AllOf(testing::StartsWith(program.name + ": input.txt:2: "),
                               testing::EndsWith(onPlatformOf(program, " is not a number\n"))));
    EXPECT_EQ(result.status, 1);
}

void expectFileTroubleReported(const Program& program) {
    const std::string prefix = program.name + ": ";
    {
        SCOPED_TRACE("no input.txt");
        const TempDir empty;
        expectRefusal(program, runIn(empty, program),
                      prefix + "input.txt: No such file or directory\n");
    }
    {
        SCOPED_TRACE("input.txt is a directory");
        const TempDir directory;
        std::filesystem::create_directory(directory.path() / "input.txt");
        expectRefusal(program, runIn(directory, program), prefix + "input.txt: Is a directory\n");
    }
    {
        SCOPED_TRACE("standard output is full");
        const TempDir directory;
        directory.write("input.txt", "1 2\n");
        const auto result = runIn(directory, program, {.stdoutPath = "/dev/full"});
        EXPECT_EQ(result.err,
                  onPlatformOf(program, prefix + "cannot write the result to standard output: No "
                                                 "space left on device\n"));
        EXPECT_EQ(result.status, 1);
    }
}

void expectUnreadableInputRefused(const Program& program) {
    if (geteuid() == 0 && !program.launcher.empty()) {
        GTEST_SKIP() << "root reads every file, and " << program.launcher
                     << " runs only as the owner of its prefix, so no other user can try";
    }
    const TempDir directory;
    directory.write("input.txt", "1 2\n");
    std::filesystem::permissions(directory.path() / "input.txt", std::filesystem::perms::none);
    expectRefusal(program, runIn(directory, program, {.unprivileged = true}),
                  program.name + ": input.txt: Permission denied\n");
}

void expectInterruptedCallsRetried(const Program& program, std::string_view input,
                                   const std::string& out) {
    if (!program.launcher.empty()) {
        GTEST_SKIP() << "strace would interrupt " << program.launcher << ", not the program alone";
    }
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed (bash .ci/install-deps installs it)";
    }
    // The leak check of a sanitizer build cannot work under strace, which traces with ptrace.
    const std::vector<std::string> strace = {"env",      "ASAN_OPTIONS=detect_leaks=0", "strace",
                                             "-f",       "--quiet=path-resolution",     "-o",
                                             "/dev/null"};
    {
        SCOPED_TRACE("every other read of input.txt interrupted");
        auto wrapper = strace;
        wrapper.insert(wrapper.end(),
                       {"-P", "input.txt", "-e", "inject=read:error=EINTR:when=1+2"});
        expectAnswer(program, runWithInput(program, input, {.wrapper = wrapper}), out);
    }
    {
        SCOPED_TRACE("the write of the answer interrupted");
        auto wrapper = strace;
        wrapper.insert(wrapper.end(), {"-e", "inject=write:error=EINTR:when=1"});
        expectAnswer(program, runWithInput(program, input, {.wrapper = wrapper}), out);
    }
}

void expectOutOfMemoryReported(const Program& program, std::string_view input,
                               const std::string& errPattern) {
    if (!program.launcher.empty()) {
        GTEST_SKIP() << "an address-space limit would hold " << program.launcher
                     << " itself, not the program alone";
    }
    if (builtWithSanitizer) {
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    }
    constexpr std::size_t limit = std::size_t{64} << 20U;
    const auto result = runWithInput(program, input, {.addressSpaceLimit = limit});
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, testing::MatchesRegex(onPlatformOf(program, errPattern)));
    EXPECT_EQ(result.status, 1);
}

}  // namespace testsupport
