#include "cpu_quota.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "cgroups.hpp"

namespace platform {
namespace {

// The CPUs that `quota` microseconds of CPU time in each `period` take, rounded up.
std::optional<unsigned> cpusFor(std::optional<std::uint64_t> quota,
                                std::optional<std::uint64_t> period) {
    if (!quota || !period || *quota == 0 || *period == 0) {
        return std::nullopt;
    }
    const std::uint64_t cpus = *quota / *period + (*quota % *period != 0 ? 1 : 0);
    return static_cast<unsigned>(
        std::min<std::uint64_t>(cpus, std::numeric_limits<unsigned>::max()));
}

// The quota of the one cgroup `cgroup`. Where none holds, cpu.max says "max PERIOD" and
// cpu.cfs_quota_us says -1, neither of which is a number of microseconds.
std::optional<unsigned> quotaOf(const Cgroup& cgroup) {
    if (cgroup.tree == Cgroup::Tree::v2) {
        const auto line = firstLine(cgroup.directory / "cpu.max");
        const std::size_t space = line ? line->find(' ') : std::string::npos;
        if (space == std::string::npos) {
            return std::nullopt;
        }
        return cpusFor(wholeNumber(std::string_view(*line).substr(0, space)),
                       wholeNumber(std::string_view(*line).substr(space + 1)));
    }
    const auto quota = firstLine(cgroup.directory / "cpu.cfs_quota_us");
    const auto period = firstLine(cgroup.directory / "cpu.cfs_period_us");
    if (!quota || !period) {
        return std::nullopt;
    }
    return cpusFor(wholeNumber(*quota), wholeNumber(*period));
}

}  // namespace

std::optional<unsigned> cgroupCpuQuota(const std::filesystem::path& root) {
    return leastLimitUpFromThisProcess(root, "cpu", quotaOf);
}

}  // namespace platform
