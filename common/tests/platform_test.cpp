/*
 * Checks that a std::thread started after useLeanThreads() has a stack of 512 KiB, as read by the
 * new thread from its own attributes, and skips the check without glibc or under ThreadSanitizer.
 */
#include "platform.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

#include "sanitizers.hpp"

#ifdef __GLIBC__
#include <pthread.h>
#endif

namespace platform {
namespace {

TEST(Platform, LeanThreadsHaveSmallStacks) {
#ifdef __GLIBC__
    if (testsupport::builtWithThreadSanitizer) {
        GTEST_SKIP() << "under ThreadSanitizer no thread starts once the default stack is this "
                        "small: std::thread fails with EINVAL";
    }
    useLeanThreads();
    std::size_t stack = 0;
    std::thread([&stack] {
        pthread_attr_t attributes;
        // Where this call fails, stack keeps its 0 and the comparison after join() fails.
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack);
            pthread_attr_destroy(&attributes);
        }
    }).join();
    EXPECT_EQ(stack, std::size_t{512} << 10U);
#else
    GTEST_SKIP() << "a thread's stack here is the one that the program's header reserves";
#endif
}

}  // namespace
}  // namespace platform
