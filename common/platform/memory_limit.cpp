#include "memory_limit.hpp"

#include "cgroups.hpp"

namespace platform {
namespace {

// cgroup v1 shows no limit as the most that its page counter holds, LONG_MAX rounded down to a
// page, where v2 says "max": of any page size, more than this, which no machine has.
constexpr std::uint64_t noLimitOfVersion1 = std::uint64_t{1} << 62U;

std::optional<std::uint64_t> limitOf(const Cgroup& cgroup) {
    if (cgroup.tree == Cgroup::Tree::v2) {
        const auto line = firstLine(cgroup.directory / "memory.max");
        return line ? wholeNumber(*line) : std::nullopt;
    }
    const auto line = firstLine(cgroup.directory / "memory.limit_in_bytes");
    const auto bytes = line ? wholeNumber(*line) : std::nullopt;
    if (bytes && *bytes >= noLimitOfVersion1) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<std::uint64_t> cgroupMemoryLimit(const std::filesystem::path& root) {
    return leastLimitUpFromThisProcess(root, "memory", limitOf);
}

}  // namespace platform
