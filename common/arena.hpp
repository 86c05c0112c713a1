#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "platform.hpp"

namespace memory {

class ArenaPool;

// Memory for list nodes that are released all together. Allocation bumps a pointer through a
// small fixed block, then through heap blocks that grow as they are needed, or, for an arena of a
// pool, through runs of the memory that the pool shares out. Nothing is given back one by one;
// reset() takes everything back at once and keeps the fixed block, and an arena of a pool gives
// its runs back to the pool, to serve other arenas. recycle() keeps the last heap block too, for
// work that is done over and over.
class Arena {
  public:
    // Every allocation is rounded up to this, so that the pointer stays aligned for the nodes.
    static constexpr std::size_t grain = alignof(std::int64_t);

    Arena() = default;
    // An arena of `pool`.
    explicit Arena(ArenaPool& pool) : pool_(&pool) {}
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&&) = delete;
    Arena& operator=(Arena&&) = delete;
    ~Arena() = default;

    void* allocate(std::size_t bytes) {
        if (pool_ == nullptr) {
            return allocateFromHeap(bytes);
        }
        const std::size_t size = rounded(bytes);
        if (room() < size) {
            startRun(size);
        }
        return bump(size);
    }

    // Lists whose arenas have the same owner may pass nodes to one another: the arenas of a pool
    // all live as long as the pool, so none gives memory back while another's list holds it.
    [[nodiscard]] const void* owner() const {
        return pool_ != nullptr ? static_cast<const void*>(pool_) : this;
    }

    void reset() noexcept;

    // Takes everything back at once, as reset() does, but keeps the last heap block to be used
    // again, so that where the same work comes over and over, its blocks settle at the size it
    // needs rather than being made and given back each time.
    void recycle() noexcept {
        if (heapBlocks_.empty()) {
            reset();
            return;
        }
        // The last block is the one being filled, so its end is end_.
        heapBlocks_.erase(heapBlocks_.begin(), heapBlocks_.end() - 1);
        next_ = heapBlocks_.back().get();
    }

  private:
    // Blocks grow to 16 MB, so that a large arena takes few requests to the system: each takes
    // the process's memory map for writing, which stalls the page faults of every other thread.
    static constexpr std::size_t firstHeapBlockSize = std::size_t{64} << 10U;
    static constexpr std::size_t largestHeapBlockSize = std::size_t{16} << 20U;
    // An arena of a pool takes small runs, so that the many arenas of a pool leave little
    // unused, whatever the number of threads that fill them.
    static constexpr std::size_t runSize = std::size_t{64} << 10U;

    struct FreeHeapBlock {
        std::size_t hugePages;  // the size of a block of huge pages, 0 for another block
        void operator()(std::byte* block) const noexcept {
            if (hugePages != 0) {
                platform::unmapHugePages(block, hugePages);
            } else {
                ::operator delete(block);
            }
        }
    };
    using HeapBlock = std::unique_ptr<std::byte, FreeHeapBlock>;

    // What begins each run that an arena of a pool takes: the run taken before it, and its size.
    struct Run {
        Run* previous;
        std::size_t size;
    };

    friend class ArenaPool;

    static std::size_t rounded(std::size_t bytes) { return (bytes + grain - 1) / grain * grain; }
    [[nodiscard]] std::size_t room() const { return static_cast<std::size_t>(end_ - next_); }
    void* bump(std::size_t size) {
        void* const at = next_;
        next_ += size;
        return at;
    }

    // Takes `bytes` from heap blocks of its own, as an arena of no pool does.
    void* allocateFromHeap(std::size_t bytes) {
        const std::size_t size = rounded(bytes);
        if (room() < size) {
            startHeapBlock(size);
        }
        return bump(size);
    }

    // Takes a run from the pool with room for `size` bytes after its header.
    void startRun(std::size_t size);

    // Starts a block of the next size, or, where there is no room for that, of as little as
    // `needed`: a block's pages that no node reaches are never touched, and take no memory, but
    // they take address space, which may be limited.
    void startHeapBlock(std::size_t needed) {
        std::size_t size = std::max(nextHeapBlockSize_, needed);
        HeapBlock block = newHeapBlock(size);
        if (!block && size > needed) {
            size = needed;
            block = newHeapBlock(size);
        }
        if (!block) {
            throw std::bad_alloc();
        }
        heapBlocks_.push_back(std::move(block));
        nextHeapBlockSize_ = std::min(size * 2, largestHeapBlockSize);
        next_ = heapBlocks_.back().get();
        end_ = next_ + size;
    }

    // A block of at least `size` bytes, left uninitialised, or none where there is no room for
    // it. A block of a huge page or more is made of whole huge pages, which the system is asked
    // to use; `size` then grows to their size.
    static HeapBlock newHeapBlock(std::size_t& size) {
        const std::size_t hugePage = platform::hugePageBytes();
        if (hugePage == 0 || size < hugePage) {
            return HeapBlock(static_cast<std::byte*>(::operator new(size, std::nothrow)),
                             FreeHeapBlock{0});
        }
        size = (size + hugePage - 1) / hugePage * hugePage;
        return HeapBlock(static_cast<std::byte*>(platform::mapHugePages(size)),
                         FreeHeapBlock{size});
    }

    alignas(grain) std::array<std::byte, 4096> fixedBlock_{};
    std::vector<HeapBlock> heapBlocks_;
    std::size_t nextHeapBlockSize_ = firstHeapBlockSize;
    std::byte* next_ = fixedBlock_.data();
    std::byte* end_ = fixedBlock_.data() + fixedBlock_.size();
    ArenaPool* pool_ = nullptr;
    Run* lastRun_ = nullptr;  // of an arena of a pool: the runs it took, the last first
};

// Arenas for lists that are built apart, on several threads, and joined later: each thread takes
// an arena of its own, and all of them are released together when the pool goes.
class ArenaPool {
  public:
    // A new arena of the pool. Threads may ask at once.
    Arena& newArena() {
        const std::lock_guard lock(mutex_);
        return arenas_.emplace_back(*this);
    }

  private:
    friend class Arena;

    // A run of at least `bytes`: one that an arena gave back, or the next of the memory that the
    // pool shares out in large blocks. Threads may ask at once. Memory that no thread has touched
    // yet is not touched here, so that no thread waits for another's page faults.
    std::span<std::byte> takeRun(std::size_t bytes) {
        const std::lock_guard lock(mutex_);
        for (Arena::Run** free = &freeRuns_; *free != nullptr; free = &(*free)->previous) {
            if ((*free)->size >= bytes) {
                Arena::Run* const run = std::exchange(*free, (*free)->previous);
                return {static_cast<std::byte*>(static_cast<void*>(run)), run->size};
            }
        }
        return {static_cast<std::byte*>(shared_.allocateFromHeap(bytes)), bytes};
    }

    void giveBack(Arena::Run* run) noexcept {
        const std::lock_guard lock(mutex_);
        run->previous = freeRuns_;
        freeRuns_ = run;
    }

    std::mutex mutex_;
    std::deque<Arena> arenas_;
    Arena shared_;
    Arena::Run* freeRuns_ = nullptr;  // given back, the last first
};

inline void Arena::startRun(std::size_t size) {
    constexpr std::size_t header = (sizeof(Run) + grain - 1) / grain * grain;
    const std::span<std::byte> run = pool_->takeRun(std::max(runSize, header + size));
    lastRun_ = std::construct_at(static_cast<Run*>(static_cast<void*>(run.data())),
                                 Run{lastRun_, run.size()});
    next_ = run.data() + header;
    end_ = run.data() + run.size();
}

inline void Arena::reset() noexcept {
    heapBlocks_.clear();
    nextHeapBlockSize_ = firstHeapBlockSize;
    while (lastRun_ != nullptr) {
        pool_->giveBack(std::exchange(lastRun_, lastRun_->previous));
    }
    next_ = fixedBlock_.data();
    end_ = fixedBlock_.data() + fixedBlock_.size();
}

// An arena of a pool, whose memory goes back to the pool when the lease goes, unless it is kept:
// what a piece of work builds in it then goes back where the work fails or is not used.
class ArenaLease {
  public:
    explicit ArenaLease(ArenaPool& pool) : arena_(&pool.newArena()) {}
    ArenaLease(const ArenaLease&) = delete;
    ArenaLease& operator=(const ArenaLease&) = delete;
    ArenaLease(ArenaLease&& other) noexcept : arena_(std::exchange(other.arena_, nullptr)) {}
    ArenaLease& operator=(ArenaLease&&) = delete;
    ~ArenaLease() {
        if (arena_ != nullptr) {
            arena_->reset();
        }
    }

    [[nodiscard]] Arena& arena() const { return *arena_; }

    // Leaves what the arena holds to the pool, for as long as the pool lives.
    void keep() noexcept { arena_ = nullptr; }

  private:
    Arena* arena_;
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
        // A container's bucket array is an array of pointers, and is sized as one.
        constexpr std::size_t size = sizeof(T);  // NOLINT(bugprone-sizeof-expression)
        return static_cast<T*>(arena_->allocate(count * size));
    }
    void deallocate(T* /*node*/, std::size_t /*count*/) noexcept {}

    [[nodiscard]] Arena& arena() const noexcept { return *arena_; }

    friend bool operator==(const ArenaAllocator& a, const ArenaAllocator& b) noexcept {
        return a.arena_->owner() == b.arena_->owner();
    }

  private:
    Arena* arena_;
};

}  // namespace memory
