#include "arena.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#include "address_space.hpp"
#include "sanitizers.hpp"

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace {

// Beyond the fixed block: each such allocation here starts a heap block of its own.
constexpr std::size_t large = std::size_t{100} << 10U;

TEST(Arena, ResetStartsAgainInTheFixedBlockAndRecycleInTheLastHeapBlock) {
    memory::Arena arena;
    void* const fixed = arena.allocate(8);
    static_cast<void>(arena.allocate(large));
    void* const last = arena.allocate(large);
    arena.recycle();
    EXPECT_EQ(arena.allocate(8), last);
    arena.reset();
    EXPECT_EQ(arena.allocate(8), fixed);
}

#ifdef __linux__
// Fills an arena with 20 MB under a limit of 28 MB more address space than this process has, and
// exits with 0 where it could. Blocks of up to 8 MB hold the first 15 MB; the next, of 16 MB,
// would pass the limit.
[[noreturn]] void fillArenaUnderALimit() {
    constexpr rlim_t megabyte = rlim_t{1} << 20U;
    const rlimit limit{
        .rlim_cur = static_cast<rlim_t>(testsupport::addressSpaceKb()) * 1024 + 28 * megabyte,
        .rlim_max = RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    memory::Arena arena;
    for (rlim_t taken = 0; taken < 20 * megabyte; taken += large) {
        static_cast<void>(arena.allocate(large));
    }
    std::exit(0);
}

TEST(ArenaDeathTest, TakesSmallerBlocksWhereALimitOnAddressSpaceLeavesNoRoomForLargeOnes) {
    if (build::withSanitizer) {
        GTEST_SKIP() << "the sanitizers need address space of their own beyond such a limit";
    }
    EXPECT_EXIT(fillArenaUnderALimit(), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
