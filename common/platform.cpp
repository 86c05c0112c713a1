#include "platform.hpp"

#include <algorithm>
#include <csignal>
#include <thread>

#include "cpu_quota.hpp"

#ifndef _WIN32
#include <sched.h>
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#include <pthread.h>
#endif

namespace platform {

unsigned usableCpuCount() {
#ifdef __linux__
    // The affinity mask, which `taskset` and container limits narrow, unlike the number of CPUs
    // that the machine has; a CPU quota narrows it further.
    cpu_set_t allowed{};
    const unsigned affinity = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                                  ? static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)))
                                  : std::max(1U, std::thread::hardware_concurrency());
    return std::min(affinity, cgroupCpuQuota("/").value_or(affinity));
#else
    return std::max(1U, std::thread::hardware_concurrency());
#endif
}

std::size_t hugePageBytes() {
#ifdef __linux__
    return std::size_t{2} << 20U;
#else
    return 0;
#endif
}

void adviseHugePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#ifdef __linux__
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
}

void useLeanThreads() {
#ifdef __GLIBC__
    // Otherwise each thread's first allocation reserves a heap of 64 MB of its own, and each
    // stack takes as much as the stack limit, 8 MB by default; a worker needs a fraction of it.
    mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setstacksize(&attributes, std::size_t{512} << 10U);
        pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    }
#endif
}

void ignoreWriteSignals() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace platform
