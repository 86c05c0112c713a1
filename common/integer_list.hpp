#pragma once

#include <cstdint>
#include <list>

#include "arena.hpp"

// Every sequence of numbers in both programs is one of these: a doubly linked list of signed
// 32-bit integers whose nodes come from an arena.
using IntegerList = std::list<std::int32_t, memory::ArenaAllocator<std::int32_t>>;

// An empty list whose nodes will come from `arena`.
inline IntegerList emptyListIn(memory::Arena& arena) {
    return IntegerList(memory::ArenaAllocator<std::int32_t>(arena));
}
