#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace testsupport {

// How many times this thread has called operator new, in any of its forms but the aligned ones,
// since it started. Only a test binary that links allocation_count.cpp, which replaces the
// operators, counts them.
std::size_t allocationsSoFar();

// How many times `work()` calls operator new on this thread.
template <class Work>
std::size_t allocationsDuring(Work&& work) {
    const std::size_t before = allocationsSoFar();
    std::forward<Work>(work)();
    return allocationsSoFar() - before;
}

// Whether operator new on this thread fails, throwing std::bad_alloc as where no memory is left.
void failAllocations(bool fail);

// Runs `work()` with every operator new on this thread failing, and returns whether it threw
// std::bad_alloc.
template <class Work>
bool outOfMemoryWith(Work&& work) {
    failAllocations(true);
    try {
        std::forward<Work>(work)();
    } catch (const std::bad_alloc&) {
        failAllocations(false);
        return true;
    } catch (...) {
        failAllocations(false);
        throw;
    }
    failAllocations(false);
    return false;
}

}  // namespace testsupport
