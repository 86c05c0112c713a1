#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The one place where the programs ask the operating system for what the standard library does
// not give.
namespace platform {

// The number of CPUs that this process may run on.
unsigned usableCpuCount();

// The size of the huge pages that the system may back a large block of memory with, or 0 where
// the programs do not ask for them.
std::size_t hugePageBytes();

// Asks the system to back `block` with huge pages, which take far fewer page faults to fill and
// to give back than ordinary ones. The block is aligned to hugePageBytes() and `bytes` is a
// multiple of it. Only a hint: nothing changes where the system declines.
void adviseHugePages(void* block, std::size_t bytes);

// Moves `file` to `offset` bytes from its start, which may lie beyond what a long holds (a long
// has 32 bits on Windows). Returns 0, or the errno value for why it could not.
int seekTo(std::FILE* file, std::uint64_t offset);

}  // namespace platform
