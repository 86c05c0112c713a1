#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.hpp"

namespace testsupport {

// The expectations below are written with "\n" for a line end; each is held against what
// `program` writes for one on its platform.
//
// Each names, where it fails, the line of the test that called it, as its last argument, left to
// its default, takes it; the case, by what the test calls it; the run, by its command, its limits
// and input.txt; and what the run gave against what was expected, all in one failure for each
// run.

// Where a test called one of the expectations below: the file and line of the call, which the
// default arguments take there.
struct Caller {
    Caller(const char* callFile = __builtin_FILE(), int callLine = __builtin_LINE())
        : file(callFile), line(callLine) {}
    const char* file;
    int line;
};

// A run that succeeded: exactly `out` on standard output, nothing on standard error, status 0.
// `why` names the case.
void expectAnswer(const Program& program, const RunResult& result, const std::string& out,
                  std::string_view why, const Caller& caller = {});
// A run that was refused: nothing on standard output, exactly `err` on standard error, status 1.
void expectRefusal(const Program& program, const RunResult& result, const std::string& err,
                   std::string_view why, const Caller& caller = {});

// The UTF-8 byte-order mark that some editors write at the start of a file.
inline const std::string byteOrderMark = "\xef\xbb\xbf";

// `text` `times` times over, for inputs too large to write out.
std::string repeated(std::string_view text, int times);

struct Case {
    const char* why;
    std::string input;
    std::string expected;  // standard output for an answer, standard error for a refusal
};

// Runs `program` on each input of `table`, in a fresh directory each, and expects each answer or
// refusal.
void expectAnswers(const Program& program, const std::vector<Case>& table,
                   const Caller& caller = {});
void expectRefusals(const Program& program, const std::vector<Case>& table,
                    const Caller& caller = {});

// Expects `program` to give `out` for `input` whatever arguments it is given.
void expectArgumentsIgnored(const Program& program, std::string_view input, const std::string& out,
                            const Caller& caller = {});

// Expects `program` to refuse a good first line followed by random bytes, NUL among them, at the
// first of those bytes.
void expectRandomBytesRefused(const Program& program, const Caller& caller = {});

// Expects `program` to refuse, with the system's reason, an input.txt that is missing or a
// directory, and to fail with the reason when it cannot write its answer: to a full device, to a
// closed pipe, or beyond the limit on the size of a file.
void expectFileTroubleReported(const Program& program, const Caller& caller = {});

// Expects `program` to give `oldOut` for `oldInput`, or `newOut` for `newInput`, and nothing else,
// when a file holding `newInput` is renamed over input.txt while the program reads it.
void expectOldOrNewAnswerWhenReplaced(const Program& program, std::string_view oldInput,
                                      const std::string& oldOut, std::string_view newInput,
                                      const std::string& newOut, const Caller& caller = {});

// Expects `program` to give each answer of `table` with no more than eight open files. Skips,
// saying why, where such a limit cannot hold the program alone.
void expectAnswersWithFewFiles(const Program& program, const std::vector<Case>& table,
                               const Caller& caller = {});

// A limit on a program's memory: on its address space (`ulimit -v`, `prlimit --as`) or on its data
// (`ulimit -d`, `prlimit --data`).
enum class MemoryLimit { addressSpace, data };

// Expects `program` to give each answer of `table` under a limit of `kind` on its memory, on four
// cores (all, where there are fewer), in every run, where the limit is what it needs on one core
// and an allowance for the others, 1 MiB and 512 KiB a core, and at each of the next two steps of
// 64 KiB. One core's need is the least limit, a multiple of 64 KiB, under which one core answers:
// found to 256 KiB by halving, then by a scan upwards. Skips, saying why, where such a limit
// cannot hold the program alone, or one core alone may run it.
void expectAnswersWithinOneCoresNeedAndAnAllowance(const Program& program,
                                                   const std::vector<Case>& table, MemoryLimit kind,
                                                   const Caller& caller = {});

// Expects `program` to refuse input.txt at once, with `err`, when it is /dev/zero (but on the web,
// which has no devices) or a file of 1100 MiB of NUL bytes, without reading all of it.
void expectEndlessNulBytesRefused(const Program& program, const std::string& err,
                                  const Caller& caller = {});

// Expects `program` to refuse each input.txt of `table`, its `input` followed by more NUL bytes
// than the program could hold, with `expected`, having held little of it: a file of 1100 MiB.
void expectRefusedEarly(const Program& program, const std::vector<Case>& table,
                        const Caller& caller = {});

// The same for input.txt a FIFO, which a thread fills with as many bytes while the program
// reads. Skips, saying why, where the program runs under a launcher.
void expectRefusedEarlyThroughAFifo(const Program& program, const std::vector<Case>& table,
                                    const Caller& caller = {});

// Expects `program` to refuse an input.txt that it may not read. Skips, saying why, where the
// tests run as root and the program cannot be run as another user.
void expectUnreadableInputRefused(const Program& program, const Caller& caller = {});

// Expects `program` to give `out` for `input` when reads of input.txt and the write of the answer
// are interrupted (EINTR) before they do anything. Skips, saying why, where strace cannot
// interrupt the program's own calls.
void expectInterruptedCallsRetried(const Program& program, std::string_view input,
                                   const std::string& out, const Caller& caller = {});

// Expects `program` to give `out` for `input`, a small input, without starting a thread. Skips,
// saying why, where strace cannot watch the program alone or a sanitizer may start threads.
void expectNoThreadStarted(const Program& program, std::string_view input, const std::string& out,
                           const Caller& caller = {});

// Expects `program` to give `out` for `input` with one read of input.txt that finds its end, and
// none after it. Skips, saying why, where strace cannot watch the program alone.
void expectOneReadToFindTheEnd(const Program& program, std::string_view input,
                               const std::string& out, const Caller& caller = {});

// Expects `program` to give `out` for `lines` typed on a terminal that input.txt links to, ended
// by one end-of-file character at the start of a line, as `cat` and `wc` take them. Skips, saying
// why, where the program runs through a launcher.
void expectTerminalInputToEndAtOneEndOfFile(const Program& program, std::string_view lines,
                                            const std::string& out, const Caller& caller = {});

// Expects `program` to give `out` for `input` in a cgroup whose CPU quota is 2 CPUs, and to start
// no more than `threadsPerCpu` threads for each of them over the run: one for each stage that
// spreads its work over the cores. Skips, saying why, where no such cgroup can be made, the
// quota narrows nothing, or strace cannot count the program's own threads.
void expectThreadsWithinCpuQuota(const Program& program, std::string_view input,
                                 const std::string& out, unsigned threadsPerCpu,
                                 const Caller& caller = {});

// Expects `program`, on one core, to give `out` for `many` and to hold at most `bytes` of peak
// memory more for it than for `few`, so that what every run holds drops out. Skips, saying why,
// where a launcher or a sanitizer would count its own memory as the program's.
void expectHeldOnOneCoreWithin(const Program& program, std::string_view few, std::string_view many,
                               const std::string& out, std::uint64_t bytes,
                               const Caller& caller = {});

// Expects `program`, held to a small address space, to refuse `input` for want of memory with a
// message on standard error that matches `errPattern`. Skips, saying why, where the limit cannot
// be set for the program alone or the build reserves address space of its own.
void expectOutOfMemoryReported(const Program& program, std::string_view input,
                               const std::string& errPattern, const Caller& caller = {});

// Expects `program`, under each limit on its address space from the least at which it starts at
// all up to the least at which it gives `out` for `input` (one line), a page apart, either not to
// start (exec or the loader fails), or to refuse for want of memory with status 1 and nothing on
// standard output, or to answer: never to end otherwise, as by std::terminate where even the
// first allocation fails. Skips, saying why, where the limit cannot be set for the program alone
// or the build reserves address space of its own.
void expectOutOfMemoryReportedFromTheStart(const Program& program, std::string_view input,
                                           const std::string& out, const Caller& caller = {});

}  // namespace testsupport
