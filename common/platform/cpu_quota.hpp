#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The number of CPUs that the CPU quota of this process's control groups allows, rounded up: the
// least quota of its cgroup and of those above it, up to the root of their mount, from cgroup
// v2's cpu.max and from cgroup v1's cpu.cfs_quota_us over cpu.cfs_period_us. Nothing where no
// quota holds; a file that is missing or cannot be read sets none.
//
// The files are read under `root`, "/" for the running system: proc/self/cgroup names the
// process's cgroups, and proc/self/mountinfo where their trees are mounted.
std::optional<unsigned> cgroupCpuQuota(const std::filesystem::path& root);

}  // namespace platform
