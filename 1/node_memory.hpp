#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "platform.hpp"

namespace pairscore {

// Memory for the nodes of the columns, which the threads that read the pieces take at once: in
// chunks cut from large blocks, of huge pages where the system offers them, and all given back
// together when it goes. A chunk given back serves again. This is bump allocation (a pointer into
// the last block moves on by each chunk's size) with a free list of the chunks given back, taken
// first fit.
class NodeMemory {
  public:
    // Every chunk is a multiple of this, so that each begins aligned for the nodes.
    static constexpr std::size_t grain = alignof(std::max_align_t);

    NodeMemory() = default;
    NodeMemory(const NodeMemory&) = delete;
    NodeMemory& operator=(const NodeMemory&) = delete;
    NodeMemory(NodeMemory&&) = delete;
    NodeMemory& operator=(NodeMemory&&) = delete;
    ~NodeMemory() = default;

    // A chunk of at least `bytes`, uninitialised: one given back, or the next of a block. Throws
    // std::bad_alloc where there is no memory for it.
    std::span<std::byte> take(std::size_t bytes) {
        const std::size_t size = (bytes + grain - 1) / grain * grain;
        const std::lock_guard lock(mutex_);
        for (FreeChunk** free = &free_; *free != nullptr; free = &(*free)->next) {
            if ((*free)->size >= size) {
                FreeChunk* const chunk = std::exchange(*free, (*free)->next);
                return {static_cast<std::byte*>(static_cast<void*>(chunk)), chunk->size};
            }
        }
        if (static_cast<std::size_t>(end_ - next_) < size) {
            startBlock(size);
        }
        return {std::exchange(next_, next_ + size), size};
    }

    // Takes back a chunk that take() gave, to serve again.
    void giveBack(std::span<std::byte> chunk) noexcept {
        const std::lock_guard lock(mutex_);
        free_ = std::construct_at(static_cast<FreeChunk*>(static_cast<void*>(chunk.data())),
                                  FreeChunk{free_, chunk.size()});
    }

  private:
    // Blocks grow to 16 MB, so that few calls map memory: each takes the process's memory map
    // for writing, which stalls the page faults of every other thread.
    static constexpr std::size_t firstBlockSize = std::size_t{64} << 10U;
    static constexpr std::size_t largestBlockSize = std::size_t{16} << 20U;

    // What a chunk given back holds until it serves again.
    struct FreeChunk {
        FreeChunk* next;
        std::size_t size;
    };
    static_assert(sizeof(FreeChunk) <= grain);

    struct FreeBlock {
        std::size_t hugePages;  // the size of a block of huge pages, 0 for another block
        void operator()(std::byte* block) const noexcept {
            if (hugePages != 0) {
                platform::unmapHugePages(block, hugePages);
            } else {
                ::operator delete(block);
            }
        }
    };
    using Block = std::unique_ptr<std::byte, FreeBlock>;

    // Starts a block of the next size, or, where there is no room for that, of as little as
    // `needed`: a block's pages that no node reaches are never touched, and take no memory, but
    // they take address space, which may be limited.
    void startBlock(std::size_t needed) {
        blocks_.reserve(blocks_.size() + 1);
        std::size_t size = std::max(nextBlockSize_, needed);
        Block block = newBlock(size);
        if (!block && size > needed) {
            size = needed;
            block = newBlock(size);
        }
        if (!block) {
            throw std::bad_alloc();
        }
        next_ = block.get();
        end_ = next_ + size;
        blocks_.push_back(std::move(block));
        nextBlockSize_ = std::min(size * 2, largestBlockSize);
    }

    // A block of at least `size` bytes, or none where there is no room for it. A block of a huge
    // page or more is made of whole huge pages, which the system is asked to use; `size` then
    // grows to their size.
    static Block newBlock(std::size_t& size) {
        const std::size_t hugePage = platform::hugePageBytes();
        if (hugePage == 0 || size < hugePage) {
            return Block(static_cast<std::byte*>(::operator new(size, std::nothrow)), FreeBlock{0});
        }
        size = (size + hugePage - 1) / hugePage * hugePage;
        return Block(static_cast<std::byte*>(platform::mapHugePages(size)), FreeBlock{size});
    }

    std::mutex mutex_;
    std::vector<Block> blocks_;
    std::byte* next_ = nullptr;  // of the last block: where its next chunk begins,
    std::byte* end_ = nullptr;   // and where it ends
    std::size_t nextBlockSize_ = firstBlockSize;
    FreeChunk* free_ = nullptr;  // given back, the last first
};

// The chunks of NodeMemory that one piece of work takes: given back when the lease goes, where
// the work fails or its result is not used, unless they are kept.
class NodeLease {
  public:
    explicit NodeLease(NodeMemory& memory) : memory_(&memory) {}
    NodeLease(const NodeLease&) = delete;
    NodeLease& operator=(const NodeLease&) = delete;
    NodeLease(NodeLease&& other) noexcept
        : memory_(other.memory_), chunks_(std::exchange(other.chunks_, {})) {}
    NodeLease& operator=(NodeLease&&) = delete;
    ~NodeLease() {
        for (const auto chunk : chunks_) {
            memory_->giveBack(chunk);
        }
    }

    // Room for `count` objects of the trivial type T, left uninitialised.
    template <class T>
    std::span<T> take(std::size_t count) {
        chunks_.reserve(chunks_.size() + 1);
        const std::span<std::byte> chunk = memory_->take(count * sizeof(T));
        chunks_.push_back(chunk);
        T* const first = static_cast<T*>(static_cast<void*>(chunk.data()));
        std::uninitialized_default_construct_n(first, count);
        return {first, count};
    }

    // Leaves what the lease took to the memory, for as long as it lives.
    void keep() noexcept { chunks_.clear(); }

  private:
    NodeMemory* memory_;
    std::vector<std::span<std::byte>> chunks_;
};

}  // namespace pairscore
