#include "arena.hpp"

#include <gtest/gtest.h>

#include <cstddef>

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

}  // namespace
