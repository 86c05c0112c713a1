#include "platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "address_space.hpp"
#include "memory_limit.hpp"
#include "sanitizers.hpp"
#include "soft_limit.hpp"

#ifdef __GLIBC__
#include <pthread.h>
#endif

namespace platform {
namespace {

#ifdef __linux__
using testsupport::addressSpaceKb;

TEST(Platform, MapsBlocksOfHugePagesAlignedAndNoLargerThanAsked) {
    const std::size_t hugePage = hugePageBytes();
    ASSERT_EQ(hugePage, std::size_t{2} << 20U);
    for (const std::size_t pages : {1U, 3U}) {
        const long before = addressSpaceKb();
        void* const block = mapHugePages(pages * hugePage);
        EXPECT_EQ(addressSpaceKb() - before, static_cast<long>(pages * hugePage / 1024));
        void* aligned = block;
        std::size_t space = hugePage;
        EXPECT_EQ(std::align(hugePage, 1, aligned, space), block);
        std::memset(block, 1, pages * hugePage);
        unmapHugePages(block, pages * hugePage);
        EXPECT_EQ(addressSpaceKb(), before);
    }
}

TEST(Platform, TellsWhetherALimitOnMemoryIsSet) {
    // The test process's own limit against a runaway would count as one.
    const testsupport::WithoutTheTestsLimit unlimited;
    if (!testsupport::WithoutTheTestsLimit::lifted()) {
        GTEST_SKIP() << "the tests' own limit on data stays, as an emulator keeps its host's";
    }
    // Without a limit on address space or data; a container's cgroup may limit the memory.
    EXPECT_EQ(memoryLimited(), cgroupMemoryLimit("/").has_value());
    testsupport::underEachLimitOnMemory([] { EXPECT_TRUE(memoryLimited()); });
}
#else
TEST(Platform, AsksForNoHugePages) {
    EXPECT_EQ(hugePageBytes(), 0U);
}
#endif

TEST(Platform, LeanThreadsHaveSmallStacks) {
#ifdef __GLIBC__
    // Must come before the thread is started, as its stack is sized at creation.
    useLeanThreads();
    // Stays 0, which fails the check below, if the attributes cannot be read.
    std::size_t stack = 0;
    std::thread([&stack] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack);
            pthread_attr_destroy(&attributes);
        }
    }).join();
    // ThreadSanitizer starts no thread with less than a megabyte of stack.
    EXPECT_EQ(stack, build::withThreadSanitizer ? std::size_t{1} << 20U : std::size_t{128} << 10U);
#else
    GTEST_SKIP() << "a thread's stack here is the one that the program's header reserves";
#endif
}

TEST(Platform, LeanThreadsTakeNoHeapOfTheirOwn) {
#if defined(__GLIBC__) && defined(__linux__)
    if (build::withSanitizer) {
        GTEST_SKIP() << "a sanitizer's allocator, not the C library's, gives the threads memory";
    }
    // A heap of its own would reserve 64 MB of address space for a thread's first allocation.
    // Three threads allocate at once, so that no heap that an earlier thread left serves them all.
    useLeanThreads();
    const long before = addressSpaceKb();
    std::atomic<int> allocating = 0;
    const auto allocate = [&allocating] {
        void* volatile block = std::malloc(1000);  // NOLINT(*-no-malloc, *-owning-memory)
        for (++allocating; allocating < 3;) {
            std::this_thread::yield();
        }
        std::free(block);  // NOLINT(*-no-malloc, *-owning-memory)
    };
    std::thread first(allocate);
    std::thread second(allocate);
    std::thread third(allocate);
    first.join();
    second.join();
    third.join();
    EXPECT_LT(addressSpaceKb() - before, 16 * 1024);
#else
    GTEST_SKIP() << "all threads share the C runtime's heap here";
#endif
}

}  // namespace
}  // namespace platform
