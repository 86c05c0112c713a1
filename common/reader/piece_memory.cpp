/*
 * Hands out fixed-size slots from huge-page blocks, tracking each block's slots in a 64-bit
 * bitmap. take() picks a clear bit in the first block that has one and maps another block only
 * when all are full; giveBack() finds the block by address, clears the bit and unmaps a block left
 * empty. A zero allTaken_ turns slots off.
 */
#include "piece_memory.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <functional>

#include "platform.hpp"

namespace reader {

PieceMemory::PieceMemory(std::size_t slotBytes)
    : slotBytes_(slotBytes), blockBytes_(platform::hugePageBytes()) {
    constexpr std::size_t mostSlots = 64;
    if (slotBytes_ != 0 && slotBytes_ <= blockBytes_) {
        const std::size_t slots = std::min(mostSlots, blockBytes_ / slotBytes_);
        // Shifting a 64-bit value by 64 is undefined, so a full bitmap is written out; 8 slots
        // give 0xFF.
        allTaken_ = slots == mostSlots ? ~std::uint64_t{0} : (std::uint64_t{1} << slots) - 1;
    }
}

PieceMemory::~PieceMemory() {
    for (const Block& block : blocks_) {
        platform::unmapHugePages(block.bytes, blockBytes_);
    }
}

bool PieceMemory::underALimit() {
    if (!limited_) {
        // If this throws, limited_ stays empty and the next call asks again.
        limited_ = platform::memoryLimited();
    }
    return *limited_;
}

char* PieceMemory::take() {
    if (allTaken_ == 0 || underALimit()) {
        return nullptr;
    }
    for (Block& block : blocks_) {
        if (block.taken != allTaken_) {
            // The lowest clear bit: taken 0b1011 gives slot 2.
            const auto slot = static_cast<unsigned>(std::countr_one(block.taken));
            block.taken |= std::uint64_t{1} << slot;
            return block.bytes + std::size_t{slot} * slotBytes_;
        }
    }
    // Room to keep the block comes first, so that no block is mapped and then lost.
    blocks_.reserve(std::max<std::size_t>(4, 2 * blocks_.size()));
    auto* const bytes = static_cast<char*>(platform::mapHugePages(blockBytes_));
    if (bytes == nullptr) {
        return nullptr;
    }
    // Bit 0 marks the first slot, returned here, as taken.
    blocks_.push_back({bytes, 1});
    return bytes;
}

void PieceMemory::giveBack(char* slot) noexcept {
    const std::size_t index = blockOf(slot);
    assert(index != blocks_.size());
    const auto block = blocks_.begin() + static_cast<std::ptrdiff_t>(index);
    const auto offset = static_cast<std::size_t>(slot - block->bytes);
    assert(offset % slotBytes_ == 0);
    const std::uint64_t bit = std::uint64_t{1} << (offset / slotBytes_);
    assert((block->taken & bit) != 0);
    block->taken &= ~bit;
    if (block->taken == 0) {
        platform::unmapHugePages(block->bytes, blockBytes_);
        blocks_.erase(block);
    }
}

std::size_t PieceMemory::blockOf(const char* bytes) const {
    // std::less orders pointers into separate blocks, which the built-in < leaves unspecified.
    const std::less<> before;
    const auto block = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& each) {
        return !before(bytes, each.bytes) && before(bytes, each.bytes + blockBytes_);
    });
    return static_cast<std::size_t>(block - blocks_.begin());
}

}  // namespace reader
