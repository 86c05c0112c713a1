/*
 * Checks the memory limit read from cgroup files, with tables of made-up systems. Each row's files
 * are written under a temporary root, which cgroupMemoryLimit reads in place of the running
 * system's. One test covers cgroup v2; the other covers v1 with a v2 tree mounted beside it, and
 * plants limits in wrong places to show that they are not picked up.
 */
#include "memory_limit.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fake_root.hpp"

namespace platform {
namespace {

constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20U;

// `files` holds the whole system, and an empty `bytes` means that no limit holds.
struct Case {
    const char* why;
    Files files;
    std::optional<std::uint64_t> bytes;
};

// Each row gets a root of its own, removed before the next one is written, and `why` names the row
// that fails.
void expectLimits(const std::vector<Case>& table) {
    for (const auto& [why, files, bytes] : table) {
        SCOPED_TRACE(why);
        const FakeRoot root(files);
        EXPECT_EQ(cgroupMemoryLimit(root.path()), bytes);
    }
}

TEST(CgroupMemoryLimit, ReadsVersion2MemoryMax) {
    const auto with = [](Files more) {
        more.insert(more.begin(),
                    {{"proc/self/cgroup", "0::/slice/job\n"}, {"proc/self/mountinfo", onlyV2}});
        return more;
    };
    // The process is in /slice/job, so `job` is its own limit and `slice` that of the cgroup
    // above.
    const std::string job = "sys/fs/cgroup/slice/job/memory.max";
    const std::string slice = "sys/fs/cgroup/slice/memory.max";
    // 134217728 is 128 * 2^20 and less than the 256 MiB above it, so the lower cgroup decides.
    // "1G" must count as no number at all, not as 1 byte.
    expectLimits({
        {"512 MiB", with({{job, "536870912\n"}}), 512 * mebibyte},
        {"no limit", with({{job, "max\n"}}), std::nullopt},
        {"the limit of a cgroup above", with({{job, "max\n"}, {slice, "268435456\n"}}),
         256 * mebibyte},
        {"the least limit on the way up", with({{job, "134217728\n"}, {slice, "268435456\n"}}),
         128 * mebibyte},
        {"no memory.max: the controller is not enabled", with({}), std::nullopt},
        {"memory.max unreadable", with({{job, ""}}), std::nullopt},
        {"memory.max of no number", with({{job, "1G\n"}}), std::nullopt},
    });
}

TEST(CgroupMemoryLimit, ReadsVersion1LimitInBytesInTheTreeOfTheMemoryController) {
    // The process is in other cgroups of the cpu tree, mounted first; the v2 tree, without the
    // memory controller, has no memory files.
    const auto with = [](Files more) {
        // The lists name the memory controller on different lines from cpu, each with its own
        // path, so path and mount must both be matched by controller.
        more.insert(
            more.begin(),
            {{"proc/self/cgroup", "9:name=systemd:/\n4:memory:/job/step\n1:cpu:/other\n0::/\n"},
             {"proc/self/mountinfo",
              "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
              "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n" +
                  unifiedV2}});
        return more;
    };
    const std::string step = "sys/fs/cgroup/memory/job/step/memory.limit_in_bytes";
    const std::string job = "sys/fs/cgroup/memory/job/memory.limit_in_bytes";
    // The two values for no limit are 2^63 - 4096 and 2^63 - 65536, both above the 2^62 from which
    // limitOf takes a v1 value as none. The 1048576 files are decoys: a result of 1 MiB would mean
    // that the cpu tree's path or mount had been used for memory.
    expectLimits({
        {"256 MiB", with({{step, "268435456\n"}}), 256 * mebibyte},
        {"no limit, as a kernel of 4 KB pages shows it", with({{step, "9223372036854771712\n"}}),
         std::nullopt},
        {"no limit, as a kernel of 64 KB pages shows it", with({{step, "9223372036854710272\n"}}),
         std::nullopt},
        {"the limit of a cgroup above",
         with({{step, "9223372036854771712\n"}, {job, "134217728\n"}}), 128 * mebibyte},
        {"neither the path of the cpu tree nor its mount",
         with({{step, "9223372036854771712\n"},
               {"sys/fs/cgroup/memory/other/memory.limit_in_bytes", "1048576\n"},
               {"sys/fs/cgroup/cpu/job/step/memory.limit_in_bytes", "1048576\n"}}),
         std::nullopt},
        {"no memory tree mounted",
         {{"proc/self/cgroup", "4:memory:/job/step\n"},
          {"proc/self/mountinfo",
           "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"},
          {"sys/fs/cgroup/cpu/job/step/memory.limit_in_bytes", "1048576\n"}},
         std::nullopt},
    });
}

}  // namespace
}  // namespace platform
