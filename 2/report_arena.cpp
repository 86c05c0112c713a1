#include "report_arena.hpp"

#include <algorithm>

namespace reportsafe {
namespace {

constexpr std::size_t heapBlockSize = std::size_t{64} << 10U;

}  // namespace

void ReportArena::reset() {
    moreBlocks_.clear();
    next_ = fixedBlock_.data();
    end_ = fixedBlock_.data() + fixedBlock_.size();
}

void ReportArena::startHeapBlock(std::size_t atLeast) {
    // The heap hands out memory aligned for any type, as the grain needs.
    const std::size_t size = std::max(heapBlockSize, atLeast);
    moreBlocks_.push_back(std::make_unique<std::byte[]>(size));
    next_ = moreBlocks_.back().get();
    end_ = next_ + size;
}

}  // namespace reportsafe
