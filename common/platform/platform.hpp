#pragma once

#include <cstddef>
#include <cstdio>

// The one place where the programs ask the operating system for what the standard library does
// not give. It serves the five builds, each from the file of its system, which the build chooses:
// platform_linux.cpp for Linux on x86-64 and on 64-bit ARM, which use the same calls,
// platform_windows.cpp for 32-bit and 64-bit Windows, and platform_web.cpp for the WebAssembly
// modules of the web, in a browser or under Node.js; each function says where they differ.
namespace platform {

// The number of CPUs that this process may run on. On Linux, those of its affinity mask (which
// `taskset` narrows), and no more than the CPU quota of its control groups allows, rounded up (a
// container's or a CI runner's CPU limit; see cpu_quota.hpp). On Windows, those of the process's
// affinity mask, at most 64 (one processor group); a job's limit on its CPU rate is not counted.
// On the web, 1: the module is built without threads.
unsigned usableCpuCount();

// The size of the huge pages that the system may back a large block of memory with, or 0 where
// the programs do not ask for them. On Linux, 2 MB: the transparent huge page of x86-64 and of
// ARM kernels of 4 KB pages (a kernel of larger pages ignores the advice). On Windows, 0: it
// gives huge pages only to a user with the right to lock memory. On the web, 0: WebAssembly
// memory has pages of one size.
std::size_t hugePageBytes();

// A block of `bytes`, a multiple of hugePageBytes(), aligned to a huge page, which the system is
// asked to back with huge pages: they take far fewer page faults to fill and to give back than
// ordinary ones. It takes no more address space than its size. nullptr where there is no room
// for it. Only where hugePageBytes() is not 0.
void* mapHugePages(std::size_t bytes) noexcept;
// Gives back a block of mapHugePages(bytes).
void unmapHugePages(void* block, std::size_t bytes) noexcept;

// Whether a limit holds this process's memory: one on its address space (`ulimit -v`,
// `prlimit --as`) or on its data (`ulimit -d`, `prlimit --data`), or the memory limit of its
// control groups (a container's; see memory_limit.hpp). Only on Linux; Windows sets a process no
// such limit of its own, and a job's limit on its memory is not counted.
bool memoryLimited();

// Makes the threads that the program starts take little address space beyond what they use:
// small stacks, and the one heap that the first thread has, whose large blocks go back to the
// system as soon as they are freed, so that under a limit on memory, all cores fit where
// one does, and a run that stops its threads has back what they held. Call it before starting
// threads. Only where the C library is glibc (Linux); on Windows a thread reserves the stack of
// the program's header, 2 MB, and all threads share the C runtime's heap.
void useLeanThreads();

// Where `file` reads a pipe or a FIFO, asks for the pipe to hold `bytes`, so that its writer may
// run that far ahead of a reader busy with what it read. Only a request: nothing changes where
// the system refuses it, or for any other file. Only on Linux.
void widenPipe(std::FILE* file, std::size_t bytes);

// Makes writing to a closed pipe, or beyond the limit on the size of a file, fail the write with
// a reason, where the system would otherwise end the program with a signal.
void ignoreWriteSignals();

// Why a write that just failed with the errno value `error` failed, as an errno value that means
// the same on every platform: on Windows, whose C runtime says EINVAL for a pipe whose reading
// end is closed, the system's own error tells EPIPE apart.
int writeFailure(int error);

}  // namespace platform
