#include "allocation_count.hpp"

#include <cstdlib>
#include <new>

// The global operators new and delete, replaced so that each allocation is counted, and made as
// the standard library makes it, with malloc, calling the new-handler until it succeeds or there
// is none; or, while a test makes them fail, not made at all. Every form is replaced, so that what
// one form gives, any other form frees, even under a sanitizer, whose runtime would otherwise hold
// a block of malloc freed by operator delete to be a mismatch. The aligned forms are left as they
// are: they pair only with each other.
// NOLINTBEGIN(*-no-malloc, *-owning-memory)

namespace {

// What the operators count, and whether they fail, on each thread.
// NOLINTBEGIN(*-avoid-non-const-global-variables)
thread_local std::size_t allocations = 0;
thread_local bool failing = false;
// NOLINTEND(*-avoid-non-const-global-variables)

}  // namespace

std::size_t testsupport::allocationsSoFar() {
    return allocations;
}

void testsupport::failAllocations(bool fail) {
    failing = fail;
}

void* operator new(std::size_t size) {
    ++allocations;
    if (failing) {
        throw std::bad_alloc();
    }
    while (true) {
        if (void* const block = std::malloc(size == 0 ? 1 : size)) {
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* operator new[](std::size_t size) {
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t& /*nothrow*/) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
    return ::operator new(size, nothrow);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t& /*nothrow*/) noexcept {
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t& /*nothrow*/) noexcept {
    std::free(block);
}

// NOLINTEND(*-no-malloc, *-owning-memory)
