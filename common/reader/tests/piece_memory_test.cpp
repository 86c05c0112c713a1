#include "piece_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <utility>
#include <vector>

#include "address_space.hpp"
#include "allocation_count.hpp"
#include "soft_limit.hpp"

namespace reader {
namespace {

struct Taken {
    char* slot;
    char fill;
};

// Whether every byte of each slot still holds its own fill.
bool eachKeepsItsFill(const std::vector<Taken>& taken, std::size_t slotBytes) {
    return std::all_of(taken.begin(), taken.end(), [slotBytes](const Taken& each) {
        return std::all_of(each.slot, each.slot + slotBytes,
                           [&each](char byte) { return byte == each.fill; });
    });
}

TEST(PieceMemory, GivesSlotsThatNeverShareAByteAndServeAgainOnceBack) {
    // The test process's own limit against a runaway would count as one.
    const testsupport::WithoutTheTestsLimit unlimited;
    // Five slots to a block, and a part of a block left over; more slots than two blocks hold.
    PieceMemory memory(std::size_t{400} << 10U);
    std::vector<Taken> taken;
    std::mt19937 random(7);
    char fill = 0;
    const auto takeOne = [&] {
        char* const slot = memory.take();
        ASSERT_NE(slot, nullptr);
        std::fill_n(slot, memory.slotBytes(), ++fill);
        taken.push_back({slot, fill});
    };
    char* const first = memory.take();
    if (first == nullptr) {
        GTEST_SKIP() << "this system offers no huge pages for slots";
    }
    memory.giveBack(first);
    for (int round = 0; round < 3; ++round) {
        while (taken.size() < 12) {
            takeOne();
        }
        ASSERT_TRUE(eachKeepsItsFill(taken, memory.slotBytes()));
        // Half of them back, in a shuffled order, which at times gives back a whole block.
        std::shuffle(taken.begin(), taken.end(), random);
        for (std::size_t back = 0; back < 6; ++back) {
            memory.giveBack(taken.back().slot);
            taken.pop_back();
        }
        ASSERT_TRUE(eachKeepsItsFill(taken, memory.slotBytes()));
    }
}

#ifdef __linux__
TEST(PieceMemory, MapsNoBlockThatItHasNoRoomToNote) {
    // The test process's own limit against a runaway would count as one.
    const testsupport::WithoutTheTestsLimit unlimited;
    constexpr std::size_t slotBytes = std::size_t{256} << 10U;
    {
        PieceMemory probe(slotBytes);
        char* const slot = probe.take();
        if (slot == nullptr) {
            GTEST_SKIP() << "this system offers no huge pages for slots, or a limit is set";
        }
        probe.giveBack(slot);
    }
    // The runtime may map a page or two to throw, a sanitizer's for the exception itself, but no
    // block of a huge page is mapped.
    PieceMemory memory(slotBytes);
    const auto blockKb = static_cast<long>(memory.blockBytes() / 1024);
    const long before = testsupport::addressSpaceKb();
    EXPECT_TRUE(testsupport::outOfMemoryWith([&memory] { static_cast<void>(memory.take()); }));
    EXPECT_LT(testsupport::addressSpaceKb() - before, blockKb);
    EXPECT_NE(memory.take(), nullptr);
}

TEST(PieceMemory, GivesNoSlotsUnderALimitOnMemory) {
    // The test process's own limit against a runaway would count as one.
    const testsupport::WithoutTheTestsLimit unlimited;
    if (PieceMemory(std::size_t{400} << 10U).take() == nullptr) {
        GTEST_SKIP() << "this system offers no huge pages for slots";
    }
    testsupport::underEachLimitOnMemory(
        [] { EXPECT_EQ(PieceMemory(std::size_t{400} << 10U).take(), nullptr); });
}
#endif

}  // namespace
}  // namespace reader
