#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// The most memory, in bytes, that the control groups of this process let it hold: the least limit
// of its cgroup and of those above it, up to the root of their mount, from cgroup v2's memory.max
// and from cgroup v1's memory.limit_in_bytes. Nothing where no limit holds; a file that is missing
// or cannot be read sets none.
//
// The files are read under `root`, "/" for the running system, as cgroupCpuQuota reads them.
std::optional<std::uint64_t> cgroupMemoryLimit(const std::filesystem::path& root);

}  // namespace platform
