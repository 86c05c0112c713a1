#include "node_memory.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "address_space.hpp"
#include "allocation_count.hpp"
#include "sanitizers.hpp"

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace pairscore {
namespace {

TEST(NodeLease, GivesBackWhatItTookUnlessKept) {
    NodeMemory memory;
    std::int32_t* given = nullptr;
    {
        NodeLease lease(memory);
        given = lease.take<std::int32_t>(1000).data();
    }
    NodeLease again(memory);
    EXPECT_EQ(again.take<std::int32_t>(1000).data(), given) << "a chunk given back serves again";
    again.keep();
    NodeLease after(memory);
    EXPECT_NE(after.take<std::int32_t>(1000).data(), given) << "a kept chunk serves no other";
}

TEST(NodeLease, TakesNoChunkThatItHasNoRoomToNote) {
    // A chunk given back serves the next take, unless a take that cannot note it lost it.
    NodeMemory memory;
    std::int32_t* given = nullptr;
    {
        NodeLease lease(memory);
        given = lease.take<std::int32_t>(1000).data();
    }
    NodeLease lease(memory);
    EXPECT_TRUE(testsupport::outOfMemoryWith(
        [&lease] { static_cast<void>(lease.take<std::int32_t>(1000)); }));
    EXPECT_EQ(lease.take<std::int32_t>(1000).data(), given);
}

#ifdef __linux__
TEST(NodeMemory, StartsNoBlockThatItHasNoRoomToNote) {
    // A megabyte takes a block of its own, and the next block is one huge page. A take that
    // cannot note that block starts none, and the take after it maps the block. The runtime may
    // map a page or two to throw, a sanitizer's for the exception itself, but far less.
    NodeMemory memory;
    static_cast<void>(memory.take(std::size_t{1} << 20U));
    constexpr std::size_t hugePage = std::size_t{2} << 20U;
    constexpr auto hugePageKb = static_cast<long>(hugePage / 1024);
    const long before = testsupport::addressSpaceKb();
    EXPECT_TRUE(
        testsupport::outOfMemoryWith([&memory] { static_cast<void>(memory.take(hugePage)); }));
    EXPECT_LT(testsupport::addressSpaceKb() - before, hugePageKb);
    EXPECT_EQ(memory.take(hugePage).size(), hugePage);
    EXPECT_GE(testsupport::addressSpaceKb() - before, hugePageKb);
}

// Fills node memory with 20 MB under a limit of 28 MB more address space than this process has,
// and exits with 0 where it could. Blocks of up to 8 MB hold the first 15 MB; the next, of
// 16 MB, would pass the limit.
[[noreturn]] void fillUnderALimit() {
    constexpr rlim_t megabyte = rlim_t{1} << 20U;
    const rlimit limit{
        .rlim_cur = static_cast<rlim_t>(testsupport::addressSpaceKb()) * 1024 + 28 * megabyte,
        .rlim_max = RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    NodeMemory memory;
    NodeLease lease(memory);
    constexpr std::size_t chunk = std::size_t{48} << 10U;
    for (rlim_t taken = 0; taken < 20 * megabyte; taken += chunk) {
        static_cast<void>(lease.take<std::byte>(chunk));
    }
    lease.keep();
    std::exit(0);
}

TEST(NodeMemoryDeathTest, TakesSmallerBlocksWhereALimitOnAddressSpaceLeavesNoRoomForLargeOnes) {
    if (build::withSanitizer) {
        GTEST_SKIP() << "the sanitizers need address space of their own beyond such a limit";
    }
    EXPECT_EXIT(fillUnderALimit(), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace pairscore
