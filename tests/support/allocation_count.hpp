#pragma once

#include <cstddef>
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

}  // namespace testsupport
