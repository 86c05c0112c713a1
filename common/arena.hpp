#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace memory {

// Memory for list nodes that are released all together. Allocation bumps a pointer through a
// small fixed block, then through heap blocks that grow as they are needed. Nothing is given
// back one by one; reset() takes everything back at once and keeps the fixed block.
class Arena {
  public:
    // Every allocation is rounded up to this, so that the pointer stays aligned for the nodes.
    static constexpr std::size_t grain = alignof(std::int64_t);

    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&&) = delete;
    Arena& operator=(Arena&&) = delete;
    ~Arena() = default;

    void* allocate(std::size_t bytes) {
        const std::size_t size = (bytes + grain - 1) / grain * grain;
        if (static_cast<std::size_t>(end_ - next_) < size) {
            startHeapBlock(size);
        }
        void* const at = next_;
        next_ += size;
        return at;
    }

    void reset() {
        heapBlocks_.clear();
        nextHeapBlockSize_ = firstHeapBlockSize;
        next_ = fixedBlock_.data();
        end_ = fixedBlock_.data() + fixedBlock_.size();
    }

  private:
    static constexpr std::size_t firstHeapBlockSize = std::size_t{64} << 10U;
    static constexpr std::size_t largestHeapBlockSize = std::size_t{64} << 20U;

    struct FreeHeapBlock {
        void operator()(std::byte* block) const noexcept { ::operator delete(block); }
    };
    using HeapBlock = std::unique_ptr<std::byte, FreeHeapBlock>;

    // operator new hands out memory aligned for any type. The block is left uninitialised, so
    // pages that no node reaches are never touched.
    void startHeapBlock(std::size_t atLeast) {
        const std::size_t size = std::max(nextHeapBlockSize_, atLeast);
        HeapBlock block(static_cast<std::byte*>(::operator new(size)));
        heapBlocks_.push_back(std::move(block));
        nextHeapBlockSize_ = std::min(size * 2, largestHeapBlockSize);
        next_ = heapBlocks_.back().get();
        end_ = next_ + size;
    }

    alignas(grain) std::array<std::byte, 4096> fixedBlock_{};
    std::vector<HeapBlock> heapBlocks_;
    std::size_t nextHeapBlockSize_ = firstHeapBlockSize;
    std::byte* next_ = fixedBlock_.data();
    std::byte* end_ = fixedBlock_.data() + fixedBlock_.size();
};

// Lets a standard container take its nodes from an Arena.
template <class T>
class ArenaAllocator {
  public:
    using value_type = T;

    explicit ArenaAllocator(Arena& arena) noexcept : arena_(&arena) {}
    // Containers rebind their allocator to their node type, implicitly.
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(&other.arena()) {}

    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= Arena::grain);
        return static_cast<T*>(arena_->allocate(count * sizeof(T)));
    }
    void deallocate(T* /*node*/, std::size_t /*count*/) noexcept {}

    [[nodiscard]] Arena& arena() const noexcept { return *arena_; }

    friend bool operator==(const ArenaAllocator& a, const ArenaAllocator& b) noexcept {
        return a.arena_ == b.arena_;
    }

  private:
    Arena* arena_;
};

}  // namespace memory
