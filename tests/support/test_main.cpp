// The main of every GoogleTest program of the project: GoogleTest's own, once this process is
// held to TEST_MEMORY_LIMIT_MB. The programs that its tests start are watched instead
// (run_program.cpp); tests/support/CMakeLists.txt says why the limit is on data, and how a
// sanitizer build is held instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "sanitizers.hpp"

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace {

constexpr unsigned long long limitMiB = TEST_MEMORY_LIMIT_MB;

// Says once why an allocation failed, and lets it fail: a test that runs away stops there, with
// std::bad_alloc, and the line before says what it ran into.
void tellTheLimit() {
    std::set_new_handler(nullptr);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): it formats without allocating.
    std::fprintf(stderr, "an allocation failed: a test may take %llu MiB (TEST_MEMORY_LIMIT_MB)\n",
                 limitMiB);
    throw std::bad_alloc();
}

// Limits what this process may allocate. Only a native Linux build keeps such a limit: qemu-user
// ignores it, Windows has none, and a sanitizer's shadow memory would pass it; those are held
// from outside.
void limitMemory() {
#ifdef __linux__
    rlimit limit{};
    if (!build::withSanitizer && getrlimit(RLIMIT_DATA, &limit) == 0) {
        limit.rlim_cur = std::min<rlim_t>(limitMiB << 20U, limit.rlim_max);
        if (setrlimit(RLIMIT_DATA, &limit) != 0) {
            std::perror("cannot limit the memory of the tests");
        }
    }
#endif
    std::set_new_handler(tellTheLimit);
}

}  // namespace

int main(int argc, char** argv) {
    limitMemory();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
