#pragma once

#include <cstddef>

// Work that splits into numbered tasks whose results are joined in order.
namespace work {

// Runs work(0) to work(count - 1) on up to `threads` threads, this one among them, and calls
// join(result) with their results in index order, one call at a time.
//
// This version runs every task on the calling thread, one after another.
template <class Work, class Join>
void forEachIndex(std::size_t count, unsigned /*threads*/, Work work, Join join) {
    for (std::size_t index = 0; index < count; ++index) {
        join(work(index));
    }
}

}  // namespace work
