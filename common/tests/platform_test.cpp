#include "platform.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace platform {
namespace {

#ifdef __linux__
// The address space of this process, in kB.
long addressSpaceKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) {
            return std::stol(line.substr(7));
        }
    }
    return -1;
}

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
#else
TEST(Platform, AsksForNoHugePages) {
    EXPECT_EQ(hugePageBytes(), 0U);
}
#endif

}  // namespace
}  // namespace platform
