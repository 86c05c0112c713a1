#include "expect_run.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "sanitizers.hpp"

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

bool holdsWord(const std::filesystem::path& file, const std::string& word) {
    std::ifstream in(file);
    return std::find(std::istream_iterator<std::string>(in), std::istream_iterator<std::string>(),
                     word) != std::istream_iterator<std::string>();
}

bool writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    out.close();
    return !out.fail();
}

// A cgroup of its own with a quota of `cpus` CPUs, where this process may make one: in the first
// of the usual mounts of a cgroup tree that offers the cpu controller, v2 or v1. Removed when the
// object goes away.
class QuotaCgroup {
  public:
    explicit QuotaCgroup(unsigned cpus) {
        const std::string name = "puzzles-test-" + std::to_string(getpid());
        const std::string v2 = std::to_string(cpus * period) + " " + std::to_string(period);
        for (const std::filesystem::path tree : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
            if (holdsWord(tree / "cgroup.subtree_control", "cpu") &&
                make(tree / name, {{"cpu.max", v2}})) {
                return;
            }
        }
        for (const std::filesystem::path tree :
             {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
            if (std::filesystem::exists(tree / "cpu.cfs_quota_us") &&
                make(tree / name, {{"cpu.cfs_period_us", std::to_string(period)},
                                   {"cpu.cfs_quota_us", std::to_string(cpus * period)}})) {
                return;
            }
        }
    }
    ~QuotaCgroup() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    QuotaCgroup(const QuotaCgroup&) = delete;
    QuotaCgroup& operator=(const QuotaCgroup&) = delete;
    QuotaCgroup(QuotaCgroup&&) = delete;
    QuotaCgroup& operator=(QuotaCgroup&&) = delete;

    // The cgroup's directory, or empty where none could be made.
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    static constexpr unsigned period = 100000;  // microseconds

    bool make(const std::filesystem::path& directory,
              const std::vector<std::pair<std::string, std::string>>& settings) {
        std::error_code error;
        if (!std::filesystem::create_directory(directory, error)) {
            return false;
        }
        for (const auto& [file, text] : settings) {
            if (!writeFile(directory / file, text)) {
                std::filesystem::remove(directory, error);
                return false;
            }
        }
        path_ = directory;
        return true;
    }

    std::filesystem::path path_;
};

unsigned affinityCpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0
               ? static_cast<unsigned>(CPU_COUNT(&allowed))
               : 1U;
}

bool straceInstalled() {
    return std::system("strace -V >/dev/null 2>&1") == 0;
}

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
    const std::string cannotWrite = prefix + "cannot write the result to standard output: ";
    const TempDir outputs;
    struct WriteCase {
        const char* why;
        RunOptions options;
        std::string reason;
        std::size_t shown = std::string::npos;  // how much of the message standard error takes
    };
    std::vector<WriteCase> writeCases = {
        {"standard output is full", {.stdoutPath = "/dev/full"}, "No space left on device"},
        {"standard output is a closed pipe", {.closedStdout = true}, "Broken pipe"},
    };
    if (program.launcher.empty()) {
        // The limit holds standard error too, which takes the start of the message.
        writeCases.push_back({"the answer is larger than a file may be",
                              {.stdoutPath = outputs.path() / "answer", .fileSizeLimit = 12},
                              "File too large",
                              12});
    }
    for (const auto& [why, options, reason, shown] : writeCases) {
        SCOPED_TRACE(why);
        const TempDir directory;
        directory.write("input.txt", "1 2\n");
        const auto result = runIn(directory, program, options);
        EXPECT_EQ(result.err, onPlatformOf(program, cannotWrite + reason + "\n").substr(0, shown));
        EXPECT_EQ(result.status, 1);
    }
}

void expectOldOrNewAnswerWhenReplaced(const Program& program, std::string_view oldInput,
                                      const std::string& oldOut, std::string_view newInput,
                                      const std::string& newOut) {
    const TempDir directory;
    const auto input = directory.path() / "input.txt";
    const auto replacement = directory.path() / "replacement";
    // From before the program opens input.txt to after it has read all of it.
    for (const int delayMs : {0, 1, 2, 5, 10, 20, 50}) {
        SCOPED_TRACE(testing::Message() << "renamed after " << delayMs << " ms");
        directory.write("input.txt", oldInput);
        directory.write("replacement", newInput);
        const auto result =
            runIn(directory, program, {.whileRunning = [&] {
                      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                      std::filesystem::rename(replacement, input);
                  }});
        EXPECT_THAT(result.out,
                    testing::AnyOf(onPlatformOf(program, oldOut), onPlatformOf(program, newOut)));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

void expectAnswersWithFewFiles(const Program& program, const std::vector<Case>& table) {
    if (!program.launcher.empty()) {
        GTEST_SKIP() << "a limit on open files would hold " << program.launcher
                     << " itself, not the program alone";
    }
    if (build::withSanitizer) {
        GTEST_SKIP() << "the sanitizers need files of their own beyond such a limit";
    }
    for (const auto& [why, input, out] : table) {
        SCOPED_TRACE(why);
        expectAnswer(program, runWithInput(program, input, {.openFileLimit = 8}), out);
    }
}

namespace {

constexpr std::size_t megabyte = std::size_t{1} << 20U;
constexpr std::size_t scanStep = std::size_t{64} << 10U;

// What a run on `cores` cores may take beyond one core's need.
std::size_t allowance(unsigned cores) {
    return megabyte + cores * (megabyte / 2);
}

// The least limit, a multiple of 64 KiB, under which `answersOnOneCore(limit)` holds: to 256 KiB
// by halving, from the first of 64 MiB, 128 MiB... that holds, and then by a scan upwards from
// the limit below. On one core a run takes the same memory every time.
template <class Answers>
std::size_t oneCoresNeed(Answers answersOnOneCore) {
    std::size_t enough = std::size_t{64} << 20U;
    std::size_t tooLittle = 0;
    while (!answersOnOneCore(enough)) {
        tooLittle = enough;
        enough *= 2;
        if (enough > (std::size_t{1} << 32U)) {
            ADD_FAILURE() << "no answer on one core within 4 GiB";
            return enough;
        }
    }
    while (enough - tooLittle > 4 * scanStep) {
        const std::size_t middle = (tooLittle + enough) / 2 / scanStep * scanStep;
        (answersOnOneCore(middle) ? enough : tooLittle) = middle;
    }
    for (std::size_t limit = tooLittle + scanStep; limit < enough; limit += scanStep) {
        if (answersOnOneCore(limit)) {
            return limit;
        }
    }
    return enough;
}

}  // namespace

void expectAnswersWithinOneCoresNeedAndAnAllowance(const Program& program,
                                                   const std::vector<Case>& table,
                                                   MemoryLimit kind) {
    if (!program.launcher.empty()) {
        GTEST_SKIP() << "a limit on memory would hold " << program.launcher
                     << " itself, not the program alone";
    }
    if (build::withSanitizer) {
        GTEST_SKIP() << "the sanitizers need memory of their own beyond such a limit";
    }
    // The allowance of four cores, 3 MiB, is less than inputs of a few megabytes, which the
    // cores may read ahead of the work: memory then runs short while they share it.
    const unsigned cores = std::min(4U, affinityCpus());
    if (cores < 2) {
        GTEST_SKIP() << "one core alone may run the program here";
    }
    for (const Case& item : table) {
        SCOPED_TRACE(item.why);
        const std::string& out = item.expected;
        const TempDir directory;
        directory.write("input.txt", item.input);
        const auto runUnder = [&](std::size_t limit, unsigned cpus) {
            RunOptions options{.cpus = cpus};
            (kind == MemoryLimit::addressSpace ? options.addressSpaceLimit : options.dataLimit) =
                limit;
            return runIn(directory, program, options);
        };
        const std::size_t need = oneCoresNeed([&](std::size_t limit) {
            const auto result = runUnder(limit, 1U);
            return result.status == 0 && result.out == onPlatformOf(program, out);
        });
        for (std::size_t step = 0; step < 3; ++step) {
            const std::size_t limit = need + allowance(cores) + step * scanStep;
            SCOPED_TRACE(testing::Message()
                         << cores << " cores under " << limit / 1024 << " KiB: one core's need "
                         << need / 1024 << " KiB and " << (limit - need) / 1024 << " KiB");
            for (int run = 0; run < 2; ++run) {
                expectAnswer(program, runUnder(limit, cores), out);
            }
        }
    }
}

void expectHeldOnOneCoreWithin(const Program& program, std::string_view few, std::string_view many,
                               const std::string& out, std::uint64_t bytes) {
    if (!program.launcher.empty() || build::withSanitizer) {
        GTEST_SKIP() << "what a launcher or a sanitizer holds would count as the program's";
    }
    const auto fewHeld = runWithInput(program, few, {.cpus = 1});
    const auto manyHeld = runWithInput(program, many, {.cpus = 1});
    expectAnswer(program, manyHeld, out);
    EXPECT_LE(manyHeld.peakMemory, fewHeld.peakMemory + bytes);
}

void expectEndlessNulBytesRefused(const Program& program, const std::string& err) {
    const std::string refusal = program.name + ": input.txt:1: " + err + "\n";
    {
        // The input never ends, so a refusal at all shows that the program stopped reading.
        SCOPED_TRACE("input.txt is /dev/zero");
        const TempDir directory;
        std::filesystem::create_symlink("/dev/zero", directory.path() / "input.txt");
        expectRefusal(program, runIn(directory, program), refusal);
    }
    {
        // Sparse: it takes no disk, but reading all of it would take seconds and more memory
        // than a 32-bit program has.
        SCOPED_TRACE("1100 MiB of NUL bytes");
        const TempDir directory;
        directory.write("input.txt", "");
        std::filesystem::resize_file(directory.path() / "input.txt", std::uintmax_t{1100} << 20U);
        expectRefusal(program, runIn(directory, program), refusal);
    }
}

namespace {

// More than a program could hold, as the input that follows a hopeless token.
constexpr std::size_t hugeInput = std::size_t{1100} << 20U;

// Far below what holding such an input would take, and far above what a program takes that holds
// only its pieces, under Wine or a sanitizer too.
void expectLittleMemoryHeld(const RunResult& result) {
    EXPECT_LT(result.peakMemory, std::uint64_t{200} << 20U);
}

}  // namespace

void expectRefusedEarly(const Program& program, const std::vector<Case>& table) {
    for (const auto& [why, input, expected] : table) {
        SCOPED_TRACE(why);
        const TempDir directory;
        directory.write("input.txt", input);
        std::filesystem::resize_file(directory.path() / "input.txt", hugeInput);
        const auto result = runIn(directory, program);
        expectRefusal(program, result, expected);
        expectLittleMemoryHeld(result);
    }
}

void expectRefusedEarlyThroughAFifo(const Program& program, const std::vector<Case>& table) {
    if (!program.launcher.empty()) {
        GTEST_SKIP() << program.launcher
                     << " opens a FIFO without waiting for a writer, so that the program reads "
                        "none of it; a program of another platform has no FIFOs to read";
    }
    for (const auto& [why, input, expected] : table) {
        SCOPED_TRACE(why);
        const TempDir directory;
        const auto result =
            runIn(directory, program,
                  {.pipedInput = PipedInput{
                       .head = input, .filler = std::string(1, '\0'), .size = hugeInput}});
        expectRefusal(program, result, expected);
        expectLittleMemoryHeld(result);
    }
}

void expectUnreadableInputRefused(const Program& program) {
    if (geteuid() == 0 &&
        std::filesystem::path(program.launcher).filename().string().starts_with("wine")) {
        GTEST_SKIP() << "root reads every file, and wine runs only as the owner of its prefix, so "
                        "no other user can try";
    }
    const TempDir directory;
    directory.write("input.txt", "1 2\n");
    std::filesystem::permissions(directory.path() / "input.txt", std::filesystem::perms::none);
    expectRefusal(program, runIn(directory, program, {.unprivileged = true}),
                  program.name + ": input.txt: Permission denied\n");
}

namespace {

// Why strace cannot watch `program` alone, or nothing where it can.
std::string whyStraceCannotWatch(const Program& program) {
    if (!program.launcher.empty()) {
        return "strace would watch " + program.launcher + ", not the program alone";
    }
    if (!straceInstalled()) {
        return "strace is not installed (bash .ci/install-deps installs it)";
    }
    return "";
}

// Runs the program under strace, its threads included, with `options` after the rest, writing
// the trace to `trace`.
std::vector<std::string> underStrace(const std::filesystem::path& trace,
                                     const std::vector<std::string>& options) {
    // The leak check of a sanitizer build cannot work under strace, which traces with ptrace.
    std::vector<std::string> wrapper = {"env",
                                        "ASAN_OPTIONS=detect_leaks=0",
                                        "strace",
                                        "-f",
                                        "--quiet=attach,exit,personality,path-resolution",
                                        "-o",
                                        trace.string()};
    wrapper.insert(wrapper.end(), options.begin(), options.end());
    return wrapper;
}

}  // namespace

void expectInterruptedCallsRetried(const Program& program, std::string_view input,
                                   const std::string& out) {
    if (const auto why = whyStraceCannotWatch(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    {
        SCOPED_TRACE("every other read of input.txt interrupted");
        const auto wrapper =
            underStrace("/dev/null", {"-P", "input.txt", "-e", "inject=read:error=EINTR:when=1+2"});
        expectAnswer(program, runWithInput(program, input, {.wrapper = wrapper}), out);
    }
    {
        SCOPED_TRACE("the write of the answer interrupted");
        const auto wrapper = underStrace("/dev/null", {"-e", "inject=write:error=EINTR:when=1"});
        expectAnswer(program, runWithInput(program, input, {.wrapper = wrapper}), out);
    }
}

void expectNoThreadStarted(const Program& program, std::string_view input, const std::string& out) {
    if (const auto why = whyStraceCannotWatch(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    if (build::withSanitizer) {
        GTEST_SKIP() << "a sanitizer may start threads of its own";
    }
    const TempDir traces;
    const auto trace = traces.path() / "trace";
    const auto wrapper = underStrace(trace, {"-e", "trace=clone,clone3,fork,vfork"});
    expectAnswer(program, runWithInput(program, input, {.wrapper = wrapper}), out);
    std::ifstream calls(trace);
    std::string call;
    std::vector<std::string> started;
    while (std::getline(calls, call)) {
        started.push_back(call);
    }
    EXPECT_EQ(started, std::vector<std::string>{});
}

void expectOneReadToFindTheEnd(const Program& program, std::string_view input,
                               const std::string& out) {
    if (const auto why = whyStraceCannotWatch(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const TempDir traces;
    const auto trace = traces.path() / "trace";
    const auto wrapper = underStrace(trace, {"-P", "input.txt", "-e", "trace=read"});
    expectAnswer(program, runWithInput(program, input, {.wrapper = wrapper}), out);
    std::ifstream calls(trace);
    std::vector<std::string> endsFound;
    for (std::string call; std::getline(calls, call);) {
        if (call.ends_with(" = 0")) {
            endsFound.push_back(call);
        }
    }
    EXPECT_EQ(endsFound.size(), 1U) << testing::PrintToString(endsFound);
}

namespace {

// A pseudo-terminal: what is typed on it is what a program reads from its device.
class Terminal {
  public:
    // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg): open(2) is variadic.
    Terminal() : keyboard_(posix_openpt(O_RDWR | O_NOCTTY)) {
        if (keyboard_ < 0 || grantpt(keyboard_) != 0 || unlockpt(keyboard_) != 0) {
            throw std::runtime_error("cannot open a pseudo-terminal");
        }
        device_ = ptsname(keyboard_);
        // Held open here too, so that the terminal keeps what is typed whoever has it open.
        held_ = open(device_.c_str(), O_RDWR | O_NOCTTY);
    }
    // NOLINTEND(cppcoreguidelines-pro-type-vararg)
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    Terminal(Terminal&&) = delete;
    Terminal& operator=(Terminal&&) = delete;
    ~Terminal() {
        close(held_);
        close(keyboard_);
    }

    [[nodiscard]] const std::string& device() const { return device_; }

    [[nodiscard]] bool type(std::string_view keys) const {
        return write(keyboard_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }

  private:
    int keyboard_;
    int held_ = -1;
    std::string device_;
};

constexpr std::string_view endOfFile = "\x04";

// Types an end of file on `terminal` every 10 ms once 30 s have gone by, until stopped, and says
// whether it had to.
void typeEndsOfFileIfKeptWaiting(const Terminal& terminal, std::atomic<bool>& typed,
                                 const std::stop_token& stop) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::chrono::steady_clock::now() > giveUp && terminal.type(endOfFile)) {
            typed = true;
        }
    }
}

}  // namespace

void expectTerminalInputToEndAtOneEndOfFile(const Program& program, std::string_view lines,
                                            const std::string& out) {
    if (!program.launcher.empty()) {
        GTEST_SKIP() << "a terminal of this system is no device that " << program.launcher
                     << " gives its programs";
    }
    const Terminal terminal;
    const TempDir directory;
    std::filesystem::create_symlink(terminal.device(), directory.path() / "input.txt");
    // The lines, then one end of file at the start of the next, as a user types them. Where the
    // program still reads after a while, more ends of file end it, and say that it needed them.
    std::atomic<bool> neededMore = false;
    std::jthread stillWaiting;
    const auto type = [&] {
        EXPECT_TRUE(terminal.type(lines) && terminal.type(endOfFile));
        stillWaiting = std::jthread([&](const std::stop_token& stop) {
            typeEndsOfFileIfKeptWaiting(terminal, neededMore, stop);
        });
    };
    const auto result = runIn(directory, program, {.whileRunning = type});
    stillWaiting = std::jthread();
    expectAnswer(program, result, out);
    EXPECT_FALSE(neededMore) << "the program read on after the first end of file";
}

void expectThreadsWithinCpuQuota(const Program& program, std::string_view input,
                                 const std::string& out, unsigned threadsPerCpu) {
    constexpr unsigned quota = 2;
    if (const auto why = whyStraceCannotWatch(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    if (build::withThreadSanitizer) {
        GTEST_SKIP() << "ThreadSanitizer starts a thread of its own";
    }
    if (affinityCpus() <= quota) {
        GTEST_SKIP() << "a quota of " << quota << " CPUs narrows nothing on " << affinityCpus();
    }
    const QuotaCgroup cgroup(quota);
    if (cgroup.path().empty()) {
        GTEST_SKIP() << "no cgroup with a CPU quota can be made here: that takes root and a cgroup "
                        "tree with the cpu controller, v2 at /sys/fs/cgroup or "
                        "/sys/fs/cgroup/unified, or v1 at /sys/fs/cgroup/cpu";
    }
    const TempDir trace;
    const auto threads = trace.path() / "threads";
    // The shell moves itself into the cgroup, then becomes strace, which starts the program there.
    std::vector<std::string> wrapper = {"sh", "-c", R"(echo $$ >"$0" && exec "$@")",
                                        (cgroup.path() / "cgroup.procs").string()};
    const auto strace = underStrace(threads, {"-e", "trace=clone,clone3"});
    wrapper.insert(wrapper.end(), strace.begin(), strace.end());
    expectAnswer(program, runWithInput(program, input, {.wrapper = wrapper}), out);
    std::ifstream calls(threads);
    unsigned started = 0;
    for (std::string call; std::getline(calls, call);) {
        started += call.find("CLONE_THREAD") != std::string::npos ? 1 : 0;
    }
    EXPECT_LE(started, threadsPerCpu * quota);
}

namespace {

// Why a limit on address space cannot hold `program` to a little memory, or nothing where it can.
std::string whyAddressSpaceCannotBeLimited(const Program& program) {
    if (!program.launcher.empty()) {
        return "an address-space limit would hold " + program.launcher +
               " itself, not the program alone";
    }
    if (build::withSanitizer) {
        return "the sanitizers reserve more address space than the limit allows";
    }
    return "";
}

}  // namespace

void expectOutOfMemoryReported(const Program& program, std::string_view input,
                               const std::string& errPattern) {
    if (const auto why = whyAddressSpaceCannotBeLimited(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    constexpr std::size_t limit = std::size_t{64} << 20U;
    const auto result = runWithInput(program, input, {.addressSpaceLimit = limit});
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, testing::MatchesRegex(onPlatformOf(program, errPattern)));
    EXPECT_EQ(result.status, 1);
}

void expectOutOfMemoryReportedFromTheStart(const Program& program, std::string_view input,
                                           const std::string& out) {
    if (const auto why = whyAddressSpaceCannotBeLimited(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const TempDir directory;
    directory.write("input.txt", input);
    const auto runUnder = [&](std::size_t limit) {
        return runIn(directory, program, {.addressSpaceLimit = limit});
    };
    const auto answers = [&](const RunResult& result) {
        return result.status == 0 && result.out == onPlatformOf(program, out) && result.err.empty();
    };
    // The least limit that gives the answer, to a page.
    constexpr std::size_t page = std::size_t{4} << 10U;
    std::size_t enough = std::size_t{64} << 20U;
    std::size_t tooLittle = 0;
    ASSERT_TRUE(answers(runUnder(enough)));
    while (enough - tooLittle > page) {
        const std::size_t middle = (tooLittle + enough) / 2 / page * page;
        (answers(runUnder(middle)) ? enough : tooLittle) = middle;
    }
    // Below it, down to the first limit at which exec or the loader fails (status 127).
    const std::vector<std::string> refusals = {
        onPlatformOf(program, program.name + ": input.txt: out of memory\n"),
        onPlatformOf(program,
                     program.name + ": input.txt:1: out of memory while reading this line\n"),
    };
    int refused = 0;
    for (std::size_t limit = enough - page; limit >= page; limit -= page) {
        const auto result = runUnder(limit);
        if (result.status == 127 && result.out.empty()) {
            break;
        }
        const bool refusal =
            result.status == 1 && result.out.empty() &&
            std::find(refusals.begin(), refusals.end(), result.err) != refusals.end();
        EXPECT_TRUE(refusal || answers(result))
            << "under " << limit / 1024 << " KiB: status " << result.status
            << ", standard output \"" << result.out << "\", standard error \"" << result.err
            << "\"";
        refused += refusal ? 1 : 0;
    }
    EXPECT_GT(refused, 0) << "no limit below the answer's was refused for want of memory";
}

}  // namespace testsupport
