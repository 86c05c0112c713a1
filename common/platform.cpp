#include "platform.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <thread>

#ifdef _WIN32
#include <stdio.h>
#else
#include <sched.h>
#include <sys/mman.h>
#include <sys/types.h>
#endif

namespace platform {

unsigned usableCpuCount() {
#ifdef __linux__
    // The affinity mask, which `taskset` and container limits narrow, unlike the number of CPUs
    // that the machine has.
    cpu_set_t allowed{};
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    }
#endif
    return std::max(1U, std::thread::hardware_concurrency());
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

int seekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
    using Offset = __int64;
#else
    using Offset = off_t;
#endif
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<Offset>::max())) {
        return EOVERFLOW;
    }
#ifdef _WIN32
    const int failed = _fseeki64(file, static_cast<Offset>(offset), SEEK_SET);
#else
    const int failed = fseeko(file, static_cast<Offset>(offset), SEEK_SET);
#endif
    return failed != 0 ? errno : 0;
}

}  // namespace platform
