#pragma once

#include <cstddef>

// The one place where the programs ask the operating system for what the standard library does
// not give. It serves the four builds: Linux on x86-64 and on 64-bit ARM, which use the same calls,
// and 32-bit and 64-bit Windows; each function says where they differ.
namespace platform {

// The number of CPUs that this process may run on. On Linux, those of its affinity mask (which
// `taskset` narrows), and no more than the CPU quota of its control groups allows, rounded up (a
// container's or a CI runner's CPU limit; see cpu_quota.hpp). On Windows, those of the process's
// affinity mask, at most 64 (one processor group); a job's limit on its CPU rate is not counted.
unsigned usableCpuCount();

// The size of the huge pages that the system may back a large block of memory with, or 0 where
// the programs do not ask for them. On Linux, 2 MB: the transparent huge page of x86-64 and of
// ARM kernels of 4 KB pages (a kernel of larger pages ignores the advice). On Windows, 0: it
// gives huge pages only to a user with the right to lock memory.
std::size_t hugePageBytes();

// Asks the system to back `block` with huge pages, which take far fewer page faults to fill and
// to give back than ordinary ones. The block is aligned to hugePageBytes() and `bytes` is a
// multiple of it. Only a hint: nothing changes where the system declines.
void adviseHugePages(void* block, std::size_t bytes);

// Makes the threads that the program starts take little address space beyond what they use:
// small stacks, and the one heap that the first thread has, so that under a limit on address
// space, all cores fit where one does. Call it before starting threads. Only where the C library
// is glibc (Linux); on Windows a thread reserves the stack of the program's header, 2 MB, and
// all threads share the C runtime's heap.
void useLeanThreads();

// Makes writing to a closed pipe, or beyond the limit on the size of a file, fail the write with
// a reason, where the system would otherwise end the program with a signal.
void ignoreWriteSignals();

}  // namespace platform
