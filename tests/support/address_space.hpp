#pragma once

#ifdef __linux__
#include <fstream>
#include <string>

#include "soft_limit.hpp"

namespace testsupport {

// The address space of this process, in kB: the sum of its mappings, which an emulator such as
// qemu-user shows as the program's own, without its own.
inline long addressSpaceKb() {
    std::ifstream maps("/proc/self/maps");
    unsigned long long bytes = 0;
    for (std::string line; std::getline(maps, line);) {
        const auto dash = line.find('-');
        const auto space = line.find(' ', dash);
        bytes += std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16) -
                 std::stoull(line.substr(0, dash), nullptr, 16);
    }
    return static_cast<long>(bytes / 1024);
}

// Runs `work()` under a limit on this process's address space beyond any there is, so that
// nothing fails, and lifts the limit again. Returns false, having run nothing, where the system
// keeps no such limit, as an emulator of another may not.
template <class Work>
bool underALimitOnAddressSpace(Work&& work) {
    const SoftLimit limit(RLIMIT_AS, beyondAnyMemory);
    if (limit.held()) {
        work();
    }
    return limit.held();
}

}  // namespace testsupport
#endif
