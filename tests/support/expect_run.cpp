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
            // With a lineEnd of "\r\n", the expected text "11\n" becomes "11\r\n", so one table of
            // cases serves programs of several platforms.
            written += program.lineEnd;
        } else {
            written += c;
        }
    }
    return written;
}

// What one run gave against what its case expects. The differences found are told together when
// the check ends, in one failure at the line of the test that asked for the run, which names the
// case and the run; where none differs, nothing is told.
class RunCheck {
  public:
    RunCheck(const RunResult& result, std::string_view why, const Caller& caller)
        : run_(result.description), why_(why), caller_(caller) {}
    RunCheck(const RunCheck&) = delete;
    RunCheck& operator=(const RunCheck&) = delete;
    RunCheck(RunCheck&&) = delete;
    RunCheck& operator=(RunCheck&&) = delete;
    ~RunCheck() {
        if (!differences_.empty()) {
            ADD_FAILURE_AT(caller_.file, caller_.line)
                << why_ << "\n  run: " << run_ << differences_;
        }
    }

    // Expects `actual` to be `expected`; `what` names it.
    template <class Value>
    void equal(std::string_view what, const Value& actual, const Value& expected) {
        expect(actual == expected, what, testing::PrintToString(actual),
               testing::PrintToString(expected));
    }
    // Expects `holds`; where it does not, `what` was `seen` where `expected` was expected.
    void expect(bool holds, std::string_view what, std::string_view seen,
                std::string_view expected) {
        if (!holds) {
            differences_ += "\n  " + std::string(what) + ": " + std::string(seen) +
                            "\n    expected: " + std::string(expected);
        }
    }

  private:
    std::string run_;
    std::string why_;
    Caller caller_;
    std::string differences_;
};

// Expects the run of `result` to have written exactly `err` on standard error and ended with
// `status`.
void expectErrAndStatus(RunCheck& check, const RunResult& result, const std::string& err,
                        int status) {
    check.equal("standard error", result.err, err);
    check.equal("exit status", result.status, status);
}

// Compares whole words split at white space, so "cpuset" does not pass for "cpu". A file that
// cannot be opened yields no words, and the answer is false.
bool holdsWord(const std::filesystem::path& file, const std::string& word) {
    std::ifstream in(file);
    return std::find(std::istream_iterator<std::string>(in), std::istream_iterator<std::string>(),
                     word) != std::istream_iterator<std::string>();
}

bool writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    // The text may sit in the stream's buffer until here, so a value that the kernel refuses shows
    // as a failure only after the close. A file that did not open fails here as well.
    out.close();
    return !out.fail();
}

// A cgroup of its own with a quota of `cpus` CPUs, where this process may make one: in the first
// of the usual mounts of a cgroup tree that offers the cpu controller, v2 or v1. Removed when the
// object goes away.
class QuotaCgroup {
  public:
    // Tries the places in order and stops at the first that works; if none does, path() stays
    // empty and the caller has to check it. The process id in the name keeps test processes that
    // run at the same time apart.
    explicit QuotaCgroup(unsigned cpus) {
        const std::string name = "puzzles-test-" + std::to_string(getpid());
        // The form of cpu.max is the quota, then the period: for 2 CPUs "200000 100000", that is
        // 200 ms of CPU time in each 100 ms.
        const std::string v2 = std::to_string(cpus * period) + " " + std::to_string(period);
        for (const std::filesystem::path tree : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
            // A controller reaches child cgroups only where the parent's cgroup.subtree_control
            // names it; without that, the new directory would have no cpu.max to write.
            if (holdsWord(tree / "cgroup.subtree_control", "cpu") &&
                make(tree / name, {{"cpu.max", v2}})) {
                return;
            }
        }
        for (const std::filesystem::path tree :
             {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
            // Version 1 has no list of controllers to ask, so the quota file of the tree itself
            // shows that the cpu controller is mounted here. Period and quota are two files there,
            // written in this order.
            if (std::filesystem::exists(tree / "cpu.cfs_quota_us") &&
                make(tree / name, {{"cpu.cfs_period_us", std::to_string(period)},
                                   {"cpu.cfs_quota_us", std::to_string(cpus * period)}})) {
                return;
            }
        }
    }
    // The kernel removes a cgroup only once no process is left in it, so the object must outlive
    // the run that uses it. The error is dropped, as a destructor has nobody to report it to.
    ~QuotaCgroup() {
        if (!path_.empty()) {
            std::error_code ignored;
            // A plain remove, not remove_all: the files in a cgroup belong to the kernel and go
            // with the directory, but cannot be deleted one by one.
            std::filesystem::remove(path_, ignored);
        }
    }
    // A copy would remove the same directory a second time, perhaps while the other object still
    // uses it.
    QuotaCgroup(const QuotaCgroup&) = delete;
    QuotaCgroup& operator=(const QuotaCgroup&) = delete;
    QuotaCgroup(QuotaCgroup&&) = delete;
    QuotaCgroup& operator=(QuotaCgroup&&) = delete;

    // The cgroup's directory, or empty where none could be made.
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    static constexpr unsigned period = 100000;  // microseconds

    // Makes the cgroup and writes its settings in the order given; either all of them hold and
    // path_ is set, or the directory is removed again and the next place can be tried.
    bool make(const std::filesystem::path& directory,
              const std::vector<std::pair<std::string, std::string>>& settings) {
        std::error_code error;
        // False also for a directory that exists already, with no error set. Such a cgroup is not
        // taken over, so the destructor does not remove one that this object did not make.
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

    // Set only when make succeeds, which is how the destructor knows whether there is something to
    // remove.
    std::filesystem::path path_;
};

// Counts the CPUs that this process may run on, not those of the machine; a program started from
// here inherits the same set. Where the call fails, one CPU is assumed.
unsigned affinityCpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0
               ? static_cast<unsigned>(CPU_COUNT(&allowed))
               : 1U;
}

// Whether `program` is a web program's module, which tests/web/run-under-node.js runs.
bool runsOnTheWeb(const Program& program) {
    return std::filesystem::path(program.launcher).filename() == "run-under-node.js";
}

bool straceInstalled() {
    // The shell gives status 127 for a command it cannot find, so a missing strace is a nonzero
    // result and not an error to handle.
    return std::system("strace -V >/dev/null 2>&1") == 0;
}

}  // namespace

// Zero or negative `times` gives an empty string.
std::string repeated(std::string_view text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

void expectAnswer(const Program& program, const RunResult& result, const std::string& out,
                  std::string_view why, const Caller& caller) {
    RunCheck check(result, why, caller);
    check.equal("standard output", result.out, onPlatformOf(program, out));
    expectErrAndStatus(check, result, "", 0);
}

void expectRefusal(const Program& program, const RunResult& result, const std::string& err,
                   std::string_view why, const Caller& caller) {
    RunCheck check(result, why, caller);
    check.equal("standard output", result.out, std::string());
    expectErrAndStatus(check, result, onPlatformOf(program, err), 1);
}

void expectAnswers(const Program& program, const std::vector<Case>& table, const Caller& caller) {
    for (const auto& [why, input, expected] : table) {
        expectAnswer(program, runWithInput(program, input), expected, why, caller);
    }
}

void expectRefusals(const Program& program, const std::vector<Case>& table, const Caller& caller) {
    for (const auto& [why, input, expected] : table) {
        expectRefusal(program, runWithInput(program, input), expected, why, caller);
    }
}

void expectArgumentsIgnored(const Program& program, std::string_view input, const std::string& out,
                            const Caller& caller) {
    expectAnswer(program, runWithInput(program, input, {.arguments = {"--help", "other.txt"}}), out,
                 "arguments given", caller);
}

void expectRandomBytesRefused(const Program& program, const Caller& caller) {
    const auto result = runWithInput(program, "1 2\n" + randomBytes(4096, 2026));
    RunCheck check(result, "random bytes after a good line", caller);
    check.equal("standard output", result.out, std::string());
    const std::string start = program.name + ": input.txt:2: ";
    const std::string end = onPlatformOf(program, " is not a number\n");
    check.expect(result.err.starts_with(start) && result.err.ends_with(end), "standard error",
                 testing::PrintToString(result.err),
                 testing::PrintToString(start) + ", a quote, " + testing::PrintToString(end));
    check.equal("exit status", result.status, 1);
}

void expectFileTroubleReported(const Program& program, const Caller& caller) {
    const std::string prefix = program.name + ": ";
    {
        const TempDir empty;
        expectRefusal(program, runIn(empty, program),
                      prefix + "input.txt: No such file or directory\n", "no input.txt", caller);
    }
    {
        const TempDir directory;
        std::filesystem::create_directory(directory.path() / "input.txt");
        expectRefusal(program, runIn(directory, program), prefix + "input.txt: Is a directory\n",
                      "input.txt is a directory", caller);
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
        const TempDir directory;
        directory.write("input.txt", "1 2\n");
        const auto result = runIn(directory, program, options);
        RunCheck check(result, why, caller);
        expectErrAndStatus(check, result,
                           onPlatformOf(program, cannotWrite + reason + "\n").substr(0, shown), 1);
    }
}

void expectOldOrNewAnswerWhenReplaced(const Program& program, std::string_view oldInput,
                                      const std::string& oldOut, std::string_view newInput,
                                      const std::string& newOut, const Caller& caller) {
    // Each file alone gives its own answer, and the two differ, so that the answer shows which
    // file was read.
    ASSERT_NE(oldOut, newOut);
    expectAnswer(program, runWithInput(program, oldInput), oldOut, "the old file alone", caller);
    expectAnswer(program, runWithInput(program, newInput), newOut, "the new file alone", caller);
    if (testing::Test::HasFailure()) {
        return;
    }
    const TempDir directory;
    const auto input = directory.path() / "input.txt";
    const auto replacement = directory.path() / "replacement";
    // From before the program opens input.txt to after it has read all of it.
    for (const int delayMs : {0, 1, 2, 5, 10, 20, 50}) {
        directory.write("input.txt", oldInput);
        directory.write("replacement", newInput);
        const auto result =
            runIn(directory, program, {.whileRunning = [&] {
                      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                      std::filesystem::rename(replacement, input);
                  }});
        RunCheck check(
            result, "another file renamed over input.txt after " + std::to_string(delayMs) + " ms",
            caller);
        const auto oldAnswer = onPlatformOf(program, oldOut);
        const auto newAnswer = onPlatformOf(program, newOut);
        check.expect(
            result.out == oldAnswer || result.out == newAnswer, "standard output",
            testing::PrintToString(result.out),
            testing::PrintToString(oldAnswer) + " or " + testing::PrintToString(newAnswer));
        expectErrAndStatus(check, result, "", 0);
    }
}

void expectAnswersWithFewFiles(const Program& program, const std::vector<Case>& table,
                               const Caller& caller) {
    if (!program.launcher.empty()) {
        GTEST_SKIP() << "a limit on open files would hold " << program.launcher
                     << " itself, not the program alone";
    }
    if (build::withSanitizer) {
        GTEST_SKIP() << "the sanitizers need files of their own beyond such a limit";
    }
    for (const auto& [why, input, out] : table) {
        expectAnswer(program, runWithInput(program, input, {.openFileLimit = 8}), out,
                     std::string(why) + ", with eight open files", caller);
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
                                                   const std::vector<Case>& table, MemoryLimit kind,
                                                   const Caller& caller) {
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
            const std::string why = std::string(item.why) + ", on " + std::to_string(cores) +
                                    " cores under " + std::to_string(limit / 1024) +
                                    " KiB: one core's need " + std::to_string(need / 1024) +
                                    " KiB and " + std::to_string((limit - need) / 1024) + " KiB";
            for (int run = 0; run < 2; ++run) {
                expectAnswer(program, runUnder(limit, cores), out, why, caller);
            }
        }
    }
}

void expectHeldOnOneCoreWithin(const Program& program, std::string_view few, std::string_view many,
                               const std::string& out, std::uint64_t bytes, const Caller& caller) {
    if (!program.launcher.empty() || build::withSanitizer) {
        GTEST_SKIP() << "what a launcher or a sanitizer holds would count as the program's";
    }
    const auto fewHeld = runWithInput(program, few, {.cpus = 1});
    const auto manyHeld = runWithInput(program, many, {.cpus = 1});
    RunCheck check(manyHeld, "the larger input, on one core", caller);
    check.equal("standard output", manyHeld.out, onPlatformOf(program, out));
    expectErrAndStatus(check, manyHeld, "", 0);
    check.expect(manyHeld.peakMemory <= fewHeld.peakMemory + bytes, "peak memory",
                 std::to_string(manyHeld.peakMemory) + " bytes",
                 "at most " + std::to_string(bytes) + " bytes more than the " +
                     std::to_string(fewHeld.peakMemory) + " of the smaller input");
}

void expectEndlessNulBytesRefused(const Program& program, const std::string& err,
                                  const Caller& caller) {
    const std::string refusal = program.name + ": input.txt:1: " + err + "\n";
    // A web program opens only the files that its host gives it, and no device is among them.
    if (!runsOnTheWeb(program)) {
        // The input never ends, so a refusal at all shows that the program stopped reading.
        const TempDir directory;
        std::filesystem::create_symlink("/dev/zero", directory.path() / "input.txt");
        expectRefusal(program, runIn(directory, program), refusal, "input.txt is /dev/zero",
                      caller);
    }
    {
        // Sparse: it takes no disk, but reading all of it would take seconds and more memory
        // than a 32-bit program has.
        const TempDir directory;
        directory.write("input.txt", "");
        std::filesystem::resize_file(directory.path() / "input.txt", std::uintmax_t{1100} << 20U);
        expectRefusal(program, runIn(directory, program), refusal, "1100 MiB of NUL bytes", caller);
    }
}

namespace {

// More than a program could hold, as the input that follows a hopeless token.
constexpr std::size_t hugeInput = std::size_t{1100} << 20U;

// Expects the refusal `err`, having held far less than holding such an input would take, and
// more than a program takes that holds only its pieces, under Wine or a sanitizer too.
void expectRefusedHoldingLittle(const Program& program, const RunResult& result,
                                const std::string& err, std::string_view why,
                                const Caller& caller) {
    constexpr std::uint64_t little = std::uint64_t{200} << 20U;
    RunCheck check(result, why, caller);
    check.equal("standard output", result.out, std::string());
    expectErrAndStatus(check, result, onPlatformOf(program, err), 1);
    check.expect(result.peakMemory < little, "peak memory",
                 std::to_string(result.peakMemory) + " bytes",
                 "less than " + std::to_string(little) + " bytes");
}

}  // namespace

void expectRefusedEarly(const Program& program, const std::vector<Case>& table,
                        const Caller& caller) {
    for (const auto& [why, input, expected] : table) {
        const TempDir directory;
        directory.write("input.txt", input);
        std::filesystem::resize_file(directory.path() / "input.txt", hugeInput);
        expectRefusedHoldingLittle(program, runIn(directory, program), expected, why, caller);
    }
}

void expectRefusedEarlyThroughAFifo(const Program& program, const std::vector<Case>& table,
                                    const Caller& caller) {
    if (!program.launcher.empty()) {
        GTEST_SKIP() << program.launcher
                     << " opens a FIFO without waiting for a writer, so that the program reads "
                        "none of it; a program of another platform has no FIFOs to read";
    }
    for (const auto& [why, input, expected] : table) {
        const TempDir directory;
        const auto result =
            runIn(directory, program,
                  {.pipedInput = PipedInput{
                       .head = input, .filler = std::string(1, '\0'), .size = hugeInput}});
        expectRefusedHoldingLittle(program, result, expected, why, caller);
    }
}

void expectUnreadableInputRefused(const Program& program, const Caller& caller) {
    if (geteuid() == 0 &&
        std::filesystem::path(program.launcher).filename().string().starts_with("wine")) {
        GTEST_SKIP() << "root reads every file, and wine runs only as the owner of its prefix, so "
                        "no other user can try";
    }
    const TempDir directory;
    directory.write("input.txt", "1 2\n");
    std::filesystem::permissions(directory.path() / "input.txt", std::filesystem::perms::none);
    expectRefusal(program, runIn(directory, program, {.unprivileged = true}),
                  program.name + ": input.txt: Permission denied\n", "input.txt that none may read",
                  caller);
}

namespace {

// Why strace cannot watch `program` alone, or nothing where it can.
std::string whyStraceCannotWatch(const Program& program) {
    // Returns the reason as text instead of skipping here, because GTEST_SKIP returns only from
    // the function it stands in and the caller would go on. The launcher is checked first, which
    // spares starting a shell for strace.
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
    // The options go last, so that the command to be traced can follow the wrapper directly.
    wrapper.insert(wrapper.end(), options.begin(), options.end());
    return wrapper;
}

}  // namespace

void expectInterruptedCallsRetried(const Program& program, std::string_view input,
                                   const std::string& out, const Caller& caller) {
    if (const auto why = whyStraceCannotWatch(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const auto everyOtherRead =
        underStrace("/dev/null", {"-P", "input.txt", "-e", "inject=read:error=EINTR:when=1+2"});
    expectAnswer(program, runWithInput(program, input, {.wrapper = everyOtherRead}), out,
                 "every other read of input.txt interrupted", caller);
    const auto theWrite = underStrace("/dev/null", {"-e", "inject=write:error=EINTR:when=1"});
    expectAnswer(program, runWithInput(program, input, {.wrapper = theWrite}), out,
                 "the write of the answer interrupted", caller);
}

void expectNoThreadStarted(const Program& program, std::string_view input, const std::string& out,
                           const Caller& caller) {
    if (const auto why = whyStraceCannotWatch(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    if (build::withSanitizer) {
        GTEST_SKIP() << "a sanitizer may start threads of its own";
    }
    const TempDir traces;
    const auto trace = traces.path() / "trace";
    const auto wrapper = underStrace(trace, {"-e", "trace=clone,clone3,fork,vfork"});
    const auto result = runWithInput(program, input, {.wrapper = wrapper});
    RunCheck check(result, "a small input", caller);
    check.equal("standard output", result.out, onPlatformOf(program, out));
    expectErrAndStatus(check, result, "", 0);
    std::ifstream calls(trace);
    std::string call;
    std::vector<std::string> started;
    while (std::getline(calls, call)) {
        started.push_back(call);
    }
    check.equal("threads and processes started", started, std::vector<std::string>{});
}

void expectOneReadToFindTheEnd(const Program& program, std::string_view input,
                               const std::string& out, const Caller& caller) {
    if (const auto why = whyStraceCannotWatch(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const TempDir traces;
    const auto trace = traces.path() / "trace";
    const auto wrapper = underStrace(trace, {"-P", "input.txt", "-e", "trace=read"});
    const auto result = runWithInput(program, input, {.wrapper = wrapper});
    RunCheck check(result, "reads of input.txt, traced", caller);
    check.equal("standard output", result.out, onPlatformOf(program, out));
    expectErrAndStatus(check, result, "", 0);
    std::ifstream calls(trace);
    std::vector<std::string> endsFound;
    for (std::string call; std::getline(calls, call);) {
        if (call.ends_with(" = 0")) {
            endsFound.push_back(call);
        }
    }
    check.expect(endsFound.size() == 1, "reads that found the end",
                 testing::PrintToString(endsFound), "one");
}

namespace {

// A pseudo-terminal: what is typed on it is what a program reads from its device.
class Terminal {
  public:
    // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg): open(2) is variadic.
    Terminal() : keyboard_(posix_openpt(O_RDWR | O_NOCTTY)) {
        // The device can be opened only after grantpt and unlockpt, so the order matters.
        if (keyboard_ < 0 || grantpt(keyboard_) != 0 || unlockpt(keyboard_) != 0) {
            throw std::runtime_error("cannot open a pseudo-terminal");
        }
        // ptsname returns a buffer that its next call may overwrite, so the name is copied into
        // the string.
        device_ = ptsname(keyboard_);
        // Held open here too, so that the terminal keeps what is typed whoever has it open.
        held_ = open(device_.c_str(), O_RDWR | O_NOCTTY);
    }
    // NOLINTEND(cppcoreguidelines-pro-type-vararg)
    Terminal(const Terminal&) = delete;
    // Two objects with the same descriptors would close them twice, and the second close might hit
    // an unrelated file.
    Terminal& operator=(const Terminal&) = delete;
    Terminal(Terminal&&) = delete;
    Terminal& operator=(Terminal&&) = delete;
    ~Terminal() {
        close(held_);
        close(keyboard_);
    }

    [[nodiscard]] const std::string& device() const { return device_; }

    // What is written to this side passes through the terminal's line editing before the program
    // sees it. Fewer bytes taken than given counts as failure.
    [[nodiscard]] bool type(std::string_view keys) const {
        return write(keyboard_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }

  private:
    int keyboard_;
    int held_ = -1;
    std::string device_;
};

// Ctrl-D, the default end-of-file character of a terminal. At the start of a line it makes a read
// return 0; after other characters it merely hands over the unfinished line.
constexpr std::string_view endOfFile = "\x04";

// Types an end of file on `terminal` every 10 ms once half the time that a run may take has gone
// by, until stopped, and says whether it had to.
void typeEndsOfFileIfKeptWaiting(const Terminal& terminal, std::atomic<bool>& typed,
                                 const std::stop_token& stop) {
    const auto giveUp = std::chrono::steady_clock::now() + runTimeLimit() / 2;
    while (!stop.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::chrono::steady_clock::now() > giveUp && terminal.type(endOfFile)) {
            typed = true;
        }
    }
}

}  // namespace

void expectTerminalInputToEndAtOneEndOfFile(const Program& program, std::string_view lines,
                                            const std::string& out, const Caller& caller) {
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
    bool typed = false;
    std::jthread stillWaiting;
    const auto type = [&] {
        typed = terminal.type(lines) && terminal.type(endOfFile);
        stillWaiting = std::jthread([&](const std::stop_token& stop) {
            typeEndsOfFileIfKeptWaiting(terminal, neededMore, stop);
        });
    };
    const auto result = runIn(directory, program, {.whileRunning = type});
    stillWaiting = std::jthread();
    RunCheck check(result, "lines typed on a terminal, then an end of file", caller);
    check.expect(typed, "the terminal", "took not all that was typed", "to take it");
    check.equal("standard output", result.out, onPlatformOf(program, out));
    expectErrAndStatus(check, result, "", 0);
    check.expect(!neededMore, "ends of file typed", "more, for the program read on after the first",
                 "one");
}

void expectThreadsWithinCpuQuota(const Program& program, std::string_view input,
                                 const std::string& out, unsigned threadsPerCpu,
                                 const Caller& caller) {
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
    const auto result = runWithInput(program, input, {.wrapper = wrapper});
    RunCheck check(result, "a cgroup with a quota of " + std::to_string(quota) + " CPUs", caller);
    check.equal("standard output", result.out, onPlatformOf(program, out));
    expectErrAndStatus(check, result, "", 0);
    std::ifstream calls(threads);
    unsigned started = 0;
    for (std::string call; std::getline(calls, call);) {
        started += call.find("CLONE_THREAD") != std::string::npos ? 1 : 0;
    }
    check.expect(started <= threadsPerCpu * quota, "threads started", std::to_string(started),
                 "at most " + std::to_string(threadsPerCpu * quota));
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
                               const std::string& errPattern, const Caller& caller) {
    if (const auto why = whyAddressSpaceCannotBeLimited(program); !why.empty()) {
        GTEST_SKIP() << why;
    }
    constexpr std::size_t limit = std::size_t{64} << 20U;
    const auto result = runWithInput(program, input, {.addressSpaceLimit = limit});
    RunCheck check(result, "too little address space for the input", caller);
    check.equal("standard output", result.out, std::string());
    const auto pattern = onPlatformOf(program, errPattern);
    check.expect(testing::Matches(testing::MatchesRegex(pattern))(result.err), "standard error",
                 testing::PrintToString(result.err), "to match " + testing::PrintToString(pattern));
    check.equal("exit status", result.status, 1);
}

void expectOutOfMemoryReportedFromTheStart(const Program& program, std::string_view input,
                                           const std::string& out, const Caller& caller) {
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
    if (const auto result = runUnder(enough); !answers(result)) {
        expectAnswer(program, result, out, "address space enough for the answer", caller);
        return;
    }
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
        if (!refusal && !answers(result)) {
            // One such limit tells the fault; those below it would mostly repeat it.
            RunCheck check(result, "a limit below the answer's", caller);
            check.expect(false, "the run",
                         "status " + std::to_string(result.status) + ", standard output " +
                             testing::PrintToString(result.out) + ", standard error " +
                             testing::PrintToString(result.err),
                         "the answer, a refusal for want of memory, or no start");
            return;
        }
        refused += refusal ? 1 : 0;
    }
    if (refused == 0) {
        ADD_FAILURE_AT(caller.file, caller.line)
            << "no limit below the " << enough / 1024 << " KiB that give the answer was refused "
            << "for want of memory; input.txt: " << testing::PrintToString(std::string(input));
    }
}

}  // namespace testsupport
