// The platform layer of Linux, on x86-64 and on 64-bit ARM alike.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <memory>
#include <thread>

#include "cpu_quota.hpp"
#include "memory_limit.hpp"
#include "platform.hpp"
#include "sanitizers.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#include <pthread.h>
#endif

namespace platform {
namespace {

// The stack of a thread that the program starts: a worker needs well under 32 KB, but
// ThreadSanitizer starts no thread with less than a megabyte.
[[maybe_unused]] constexpr std::size_t leanStackBytes =
    build::withThreadSanitizer ? std::size_t{1} << 20U : std::size_t{128} << 10U;

}  // namespace

unsigned usableCpuCount() {
    // The affinity mask, which `taskset` and container limits narrow, unlike the number of CPUs
    // that the machine has; a CPU quota narrows it further.
    cpu_set_t allowed{};
    const unsigned affinity = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                                  ? static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)))
                                  : std::max(1U, std::thread::hardware_concurrency());
    return std::min(affinity, cgroupCpuQuota("/").value_or(affinity));
}

std::size_t hugePageBytes() {
    return std::size_t{2} << 20U;
}

void* mapHugePages(std::size_t bytes) noexcept {
    // A mapping a huge page longer, whose ends are given back around the aligned block.
    const std::size_t hugePage = hugePageBytes();
    void* const mapped =
        mmap(nullptr, bytes + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    void* block = mapped;
    std::size_t space = bytes + hugePage;
    std::align(hugePage, bytes, block, space);
    const std::size_t lead = bytes + hugePage - space;
    if (lead != 0) {
        munmap(mapped, lead);
    }
    munmap(static_cast<std::byte*>(block) + bytes, hugePage - lead);
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void unmapHugePages(void* block, std::size_t bytes) noexcept {
    munmap(block, bytes);
}

bool memoryLimited() {
    const auto limitSet = [](int resource) {
        rlimit limit{};
        return getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    };
    return limitSet(RLIMIT_AS) || limitSet(RLIMIT_DATA) || cgroupMemoryLimit("/").has_value();
}

void useLeanThreads() {
#ifdef __GLIBC__
    // Otherwise each thread's first allocation reserves a heap of 64 MB of its own, and each
    // stack takes as much as the stack limit, 8 MB by default; a worker needs a fraction of it.
    // The stacks of threads that end stay reserved for threads to come, so they are kept small.
    mallopt(M_ARENA_MAX, 1);
    // An allocation of 128 KB or more is mapped on its own and goes back to the system when freed.
    // By default that size grows with the allocations freed, and what is freed below it stays in
    // the heap, where one thread's buffers, freed when it stops, would still take address space.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setstacksize(&attributes, leanStackBytes);
        pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    }
#endif
}

void widenPipe([[maybe_unused]] std::FILE* file, [[maybe_unused]] std::size_t bytes) {
#ifdef F_SETPIPE_SZ
    fcntl(fileno(file), F_SETPIPE_SZ, static_cast<int>(bytes));  // NOLINT(*-pro-type-vararg)
#endif
}

void ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

int writeFailure(int error) {
    return error;
}

}  // namespace platform
