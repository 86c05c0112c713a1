#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "arena.hpp"

// Every sequence of numbers in both programs is one of these: a doubly linked list of signed
// 32-bit integers whose nodes come from an arena.
using IntegerList = std::list<std::int32_t, memory::ArenaAllocator<std::int32_t>>;

// What a node of the list takes at most: its two links and its number, which is no wider.
inline constexpr std::size_t integerListNodeBytes = 3 * sizeof(void*);

// An empty list whose nodes will come from `arena`.
inline IntegerList emptyListIn(memory::Arena& arena) {
    return IntegerList(memory::ArenaAllocator<std::int32_t>(arena));
}
