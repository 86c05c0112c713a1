#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace reportsafe {

// Memory for the lists of one report at a time. Allocation bumps a pointer through a fixed block,
// with further blocks from the heap for very long reports. Nothing is given back piece by piece;
// reset() takes everything back at once and keeps the fixed block for the next report.
class ReportArena {
  public:
    // Every allocation is rounded up to this, so that the pointer stays aligned for any type.
    static constexpr std::size_t grain = alignof(std::max_align_t);

    ReportArena() = default;
    ReportArena(const ReportArena&) = delete;
    ReportArena& operator=(const ReportArena&) = delete;
    ReportArena(ReportArena&&) = delete;
    ReportArena& operator=(ReportArena&&) = delete;
    ~ReportArena() = default;

    void* allocate(std::size_t bytes) {
        const std::size_t size = (bytes + grain - 1) / grain * grain;
        if (static_cast<std::size_t>(end_ - next_) < size) {
            startHeapBlock(size);
        }
        void* const at = next_;
        next_ += size;
        return at;
    }

    void reset();

  private:
    void startHeapBlock(std::size_t atLeast);

    alignas(grain) std::array<std::byte, 4096> fixedBlock_{};
    std::vector<std::unique_ptr<std::byte[]>> moreBlocks_;
    std::byte* next_ = fixedBlock_.data();
    std::byte* end_ = fixedBlock_.data() + fixedBlock_.size();
};

// Lets a standard container take its nodes from a ReportArena.
template <class T>
class ArenaAllocator {
  public:
    using value_type = T;

    explicit ArenaAllocator(ReportArena& arena) noexcept : arena_(&arena) {}
    // Containers rebind their allocator to their node type, implicitly.
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept  // NOLINT(google-explicit-constructor)
        : arena_(&other.arena()) {}

    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= ReportArena::grain);
        return static_cast<T*>(arena_->allocate(count * sizeof(T)));
    }
    void deallocate(T* /*node*/, std::size_t /*count*/) noexcept {}

    [[nodiscard]] ReportArena& arena() const noexcept { return *arena_; }

    friend bool operator==(const ArenaAllocator& a, const ArenaAllocator& b) noexcept {
        return a.arena_ == b.arena_;
    }

  private:
    ReportArena* arena_;
};

}  // namespace reportsafe
