#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace reader {

// Memory for the buffers of pieces of one size: blocks of one huge page each, cut into slots of
// that size. The system then takes one page fault to give a block, not one for each small page of
// it, and on a virtual machine those faults are much of what filling a new buffer costs. A slot
// that comes back serves again, and a block whose slots have all come back goes back to the
// system. The thread that reads the input uses it alone: it makes and drops every piece.
class PieceMemory {
  public:
    // Slots of `slotBytes`, at most 64 to a block. There are none where the system offers no huge
    // pages, where a slot would not fit in one, or under a limit on memory (platform::
    // memoryLimited): there, a block's free slots would count against the limit for as long as
    // any of its slots is taken, and a run short of memory could not give them back.
    explicit PieceMemory(std::size_t slotBytes);
    PieceMemory(const PieceMemory&) = delete;
    PieceMemory& operator=(const PieceMemory&) = delete;
    PieceMemory(PieceMemory&&) = delete;
    PieceMemory& operator=(PieceMemory&&) = delete;
    ~PieceMemory();

    [[nodiscard]] std::size_t slotBytes() const { return slotBytes_; }
    [[nodiscard]] std::size_t blockBytes() const { return blockBytes_; }

    // A slot that no buffer holds, or nullptr where none is to be had: there are no slots, or no
    // room for another block. Throws std::bad_alloc where its own bookkeeping cannot grow, or
    // where it cannot yet tell whether a limit on memory holds.
    char* take();
    // Takes back a slot that take() gave.
    void giveBack(char* slot) noexcept;

    // Whether a limit on memory holds the process (platform::memoryLimited), asked once, when
    // first wanted: reading the cgroups' files takes time that a small input, which never asks,
    // would show. The reader asks it too, for how far it reads ahead. Throws std::bad_alloc where
    // it cannot yet tell.
    [[nodiscard]] bool underALimit();

    // Whether `bytes` lie in one of its slots.
    [[nodiscard]] bool holds(const char* bytes) const { return blockOf(bytes) != blocks_.size(); }

  private:
    struct Block {
        char* bytes;
        std::uint64_t taken;  // a bitmap: a bit for each slot that a buffer holds
    };

    // The index of the block that `bytes` lie in, or the number of blocks where none holds them.
    [[nodiscard]] std::size_t blockOf(const char* bytes) const;

    std::size_t slotBytes_;
    std::size_t blockBytes_;
    std::uint64_t allTaken_ = 0;   // the bits of every slot of a block; 0 where there are none
    std::optional<bool> limited_;  // whether a limit on memory holds, once asked
    std::vector<Block> blocks_;
};

}  // namespace reader
