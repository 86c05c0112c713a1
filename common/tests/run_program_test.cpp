#include "run_program.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sanitizers.hpp"

#if defined(__linux__) && defined(__GLIBCXX__)
#include <cxxabi.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "support/address_space.hpp"
#endif

namespace io {
namespace {

#if defined(__linux__) && defined(__GLIBCXX__)

// What a child process wrote, and its exit status, or 128 and the signal that ended it.
struct ChildRun {
    std::string out;
    std::string err;
    int status;
};

std::string readAll(int file) {
    std::string all;
    std::array<char, 4096> bytes{};
    for (ssize_t got = 0; (got = read(file, bytes.data(), bytes.size())) > 0;) {
        all.append(bytes.data(), static_cast<std::size_t>(got));
    }
    close(file);
    return all;
}

// Runs `child()`, which returns its exit status, in a child process whose standard output and
// standard error are read here.
template <class Child>
ChildRun runInAChild(Child child) {
    std::array<int, 2> out{};
    std::array<int, 2> err{};
    if (pipe(out.data()) != 0 || pipe(err.data()) != 0) {
        return {"", "no pipe", -1};
    }
    // Nothing that this process has buffered may go out twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const int file : {out[0], out[1], err[0], err[1]}) {
            close(file);
        }
        _exit(child());
    }
    close(out[1]);
    close(err[1]);
    ChildRun run{readAll(out[0]), readAll(err[0]), -1};
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return run;
}

// Touches a quarter of a megabyte of stack below the caller's frame, so that the calls made later
// from as deep a frame need no more of it: under the limit set below, the stack could not grow.
[[gnu::noinline]] void touchStack() {
    std::array<volatile char, std::size_t{256} << 10U> stack{};
    stack.back() = 1;
}

// Takes every block that malloc still gives: of each size from a megabyte down, and of each
// small size, for a free block of one small size serves no other. The blocks are never freed.
void takeAllThatMallocGives() {
    void* taken = nullptr;  // the last block taken, which holds the one before
    const auto takeWhileGiven = [&taken](std::size_t size) {
        while (void* const block = std::malloc(size)) {  // NOLINT(*-no-malloc, *-owning-memory)
            *static_cast<void**>(block) = taken;
            taken = block;
        }
    };
    for (std::size_t size = std::size_t{1} << 20U; size > 1024; size /= 2) {
        takeWhileGiven(size);
    }
    for (std::size_t size = 1024; size >= sizeof taken; --size) {
        takeWhileGiven(size);
    }
}

// Takes every exception of one byte that the C++ runtime's emergency pool, which it makes them
// in where malloc fails, still holds, so that not even a std::bad_alloc can be made there. How
// many that is, a child finds by making them until the runtime, finding no room for the next,
// ends it.
void takeTheEmergencyPool() {
    std::array<int, 2> made{};
    if (pipe(made.data()) != 0) {
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        std::set_terminate([] { _exit(0); });
        while (true) {
            abi::__cxa_allocate_exception(1);
            // A byte that does not reach the parent leaves the count short, as the test then is.
            if (write(made[1], "x", 1) != 1) {
                _exit(1);
            }
        }
    }
    close(made[1]);
    std::array<char, 256> bytes{};
    std::size_t count = 0;
    for (ssize_t got = 0; (got = read(made[0], bytes.data(), bytes.size())) > 0;) {
        count += static_cast<std::size_t>(got);
    }
    waitpid(pid, nullptr, 0);
    for (; count != 0; --count) {
        abi::__cxa_allocate_exception(1);
    }
}

// Runs a program whose body finds no memory left at its first allocation: no address space to
// grow into, nothing that malloc gives, and no room in the runtime's emergency pool. Only the
// reserve that the run holds can make the std::bad_alloc that tells it.
int runOutOfMemoryAtTheFirstAllocation() {
    touchStack();
    rlimit noCore{};
    setrlimit(RLIMIT_CORE, &noCore);
    return runProgram("program", []() -> Outcome {
        const auto held = static_cast<rlim_t>(testsupport::addressSpaceKb()) * 1024;
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = held;
        setrlimit(RLIMIT_AS, &limit);
        takeAllThatMallocGives();
        takeTheEmergencyPool();
        return std::string(100, 'a');
    });
}

TEST(RunProgram, TellsRunningOutOfMemoryAtTheFirstAllocation) {
    if (build::withSanitizer) {
        GTEST_SKIP() << "a sanitizer's allocator ends the program where malloc finds no memory";
    }
    if (!testsupport::underALimitOnAddressSpace([] {})) {
        GTEST_SKIP() << "this system keeps no limit on address space, as an emulator of another "
                        "may not";
    }
    const ChildRun run = runInAChild(runOutOfMemoryAtTheFirstAllocation);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "program: input.txt: out of memory\n");
    EXPECT_EQ(run.status, 1);
}

#endif

}  // namespace
}  // namespace io
