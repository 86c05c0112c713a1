/*
 * Checks the CPU quota read from cgroup files against tables of made-up systems. Each row lists
 * the files of one system and the count expected; expectQuotas writes them under a temporary root
 * and passes that root to cgroupCpuQuota, so the machine's own cgroups play no part. The tests
 * cover cgroup v2, then v1 alone and beside v2, then a mount that shows just part of a tree. Small
 * lambdas add the files that rows share.
 */
#include "cpu_quota.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_root.hpp"

namespace platform {
namespace {

// Mounts of v1 trees as /proc/self/mountinfo lists them.
const std::string cpuacctV1 =
    "34 32 0:31 / /sys/fs/cgroup/cpuacct rw,relatime - cgroup cgroup rw,cpuacct\n";
const std::string cpuV1 = "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";

// One system and its answer: `why` labels the row in a failure message, and an empty `cpus` means
// that no quota holds.
struct Case {
    const char* why;
    Files files;
    std::optional<unsigned> cpus;
};

// The root lives for one pass of the loop, so no row sees files left by another. EXPECT_EQ lets
// the remaining rows run after a mismatch.
void expectQuotas(const std::vector<Case>& table) {
    for (const auto& [why, files, cpus] : table) {
        SCOPED_TRACE(why);
        const FakeRoot root(files);
        EXPECT_EQ(cgroupCpuQuota(root.path()), cpus);
    }
}

TEST(CgroupCpuQuota, ReadsVersion2CpuMax) {
    const Files own = {{"proc/self/cgroup", "0::/job\n"}, {"proc/self/mountinfo", onlyV2}};
    // Takes its rows by value and puts the shared files in front, leaving `own` unchanged for the
    // next row.
    const auto with = [&own](Files more) {
        more.insert(more.begin(), own.begin(), own.end());
        return more;
    };
    // Quota over period, rounded up: 150000 / 100000 is 1.5 and gives 2, 5000 / 100000 is 0.05 and
    // gives 1. With 8 CPUs allowed below and 4 above, the answer is 4. The empty text of the
    // unreadable row makes cpu.max a directory.
    expectQuotas({
        {"two CPUs", with({{"sys/fs/cgroup/job/cpu.max", "200000 100000\n"}}), 2U},
        {"a part of a CPU is a whole one", with({{"sys/fs/cgroup/job/cpu.max", "150000 100000\n"}}),
         2U},
        {"less than a CPU", with({{"sys/fs/cgroup/job/cpu.max", "5000 100000\n"}}), 1U},
        {"no quota", with({{"sys/fs/cgroup/job/cpu.max", "max 100000\n"}}), std::nullopt},
        {"the quota of a cgroup above",
         with({{"sys/fs/cgroup/job/cpu.max", "max 100000\n"},
               {"sys/fs/cgroup/cpu.max", "300000 100000\n"}}),
         3U},
        {"the least quota on the way up",
         with({{"sys/fs/cgroup/job/cpu.max", "800000 100000\n"},
               {"sys/fs/cgroup/cpu.max", "400000 100000\n"}}),
         4U},
        {"no cpu.max: the controller is not enabled", own, std::nullopt},
        {"cpu.max unreadable", with({{"sys/fs/cgroup/job/cpu.max", ""}}), std::nullopt},
        {"cpu.max of no number", with({{"sys/fs/cgroup/job/cpu.max", "2 CPUs\n"}}), std::nullopt},
        {"a period of 0", with({{"sys/fs/cgroup/job/cpu.max", "100000 0\n"}}), std::nullopt},
        {"a quota of 0, which would leave no CPU",
         with({{"sys/fs/cgroup/job/cpu.max", "0 100000\n"}}), std::nullopt},
        {"a container's own cgroup is the root of its view",
         {{"proc/self/cgroup", "0::/\n"},
          {"proc/self/mountinfo", onlyV2},
          {"sys/fs/cgroup/cpu.max", "100000 50000\n"}},
         2U},
    });
}

TEST(CgroupCpuQuota, ReadsVersion1QuotaAndPeriod) {
    const std::string cgroups = "9:name=systemd:/\n4:cpuacct:/\n1:cpu:/job/step\n0::/\n";
    // The cpuacct tree stands before cpu here and in `cgroups`, with another path, so matching a
    // controller by the start of its name would pick the wrong tree.
    const std::string mounts = cpuacctV1 + cpuV1 + unifiedV2;
    // `directory` is joined to the file names as it stands, so it must end in a slash.
    const auto at = [](const std::string& directory, const std::string& quota,
                       const std::string& period) {
        return Files{{"sys/fs/cgroup/cpu/" + directory + "cpu.cfs_quota_us", quota},
                     {"sys/fs/cgroup/cpu/" + directory + "cpu.cfs_period_us", period}};
    };
    const auto with = [&](const Files& more) {
        Files files = {{"proc/self/cgroup", cgroups}, {"proc/self/mountinfo", mounts}};
        files.insert(files.end(), more.begin(), more.end());
        return files;
    };
    // The process's own cgroup has -1, no quota, so the 250000 / 100000 of its parent decides:
    // 2.5, rounded up to 3.
    auto twoLevels = at("job/step/", "-1\n", "100000\n");
    const auto above = at("job/", "250000\n", "100000\n");
    twoLevels.insert(twoLevels.end(), above.begin(), above.end());
    // The v2 path is "/", so its cpu.max lies right at the unified mount. In the last row v1
    // allows 6 CPUs and v2 allows 1, and the lesser wins.
    expectQuotas({
        {"three CPUs, rounded up", with(at("job/step/", "250000\n", "100000\n")), 3U},
        {"no quota", with(at("job/step/", "-1\n", "100000\n")), std::nullopt},
        {"the quota of a cgroup above", with(twoLevels), 3U},
        {"no period", with({{"sys/fs/cgroup/cpu/job/step/cpu.cfs_quota_us", "200000\n"}}),
         std::nullopt},
        {"the quota of the v1 tree where both trees are mounted",
         with({{"sys/fs/cgroup/cpu/job/step/cpu.cfs_quota_us", "200000\n"},
               {"sys/fs/cgroup/cpu/job/step/cpu.cfs_period_us", "100000\n"},
               {"sys/fs/cgroup/unified/cpu.max", "max 100000\n"}}),
         2U},
        {"the lesser quota of both trees",
         with({{"sys/fs/cgroup/cpu/job/step/cpu.cfs_quota_us", "600000\n"},
               {"sys/fs/cgroup/cpu/job/step/cpu.cfs_period_us", "100000\n"},
               {"sys/fs/cgroup/unified/cpu.max", "100000 100000\n"}}),
         1U},
    });
}

TEST(CgroupCpuQuota, FindsTheCgroupWithinItsMount) {
    // A container that sees its own part of the host's tree, mounted where the whole would be.
    const std::string containerMount =
        "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro master:12 - cgroup cgroup "
        "rw,cpu,cpuacct\n";
    // The files lie at the mount point itself, because the mount's root, /docker/abc, is already
    // the process's cgroup and nothing of the path remains to append.
    const Files quota = {{"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "150000\n"},
                         {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}};
    const auto with = [&](const std::string& cgroups) {
        Files files = {{"proc/self/cgroup", cgroups}, {"proc/self/mountinfo", containerMount}};
        files.insert(files.end(), quota.begin(), quota.end());
        return files;
    };
    // /docker/abcd begins with the text of /docker/abc but is a sibling, not a cgroup below it, so
    // the quota must not be found. With no files at all, FakeRoot does not even create its
    // directory, and the result is still nothing.
    expectQuotas({
        {"the cgroup that the mount shows", with("3:cpu,cpuacct:/docker/abc\n"), 2U},
        {"a cgroup that the mount does not show", with("3:cpu,cpuacct:/docker/abcd\n"),
         std::nullopt},
        {"no cpu tree mounted",
         {{"proc/self/cgroup", "3:cpu,cpuacct:/docker/abc\n"}},
         std::nullopt},
        {"no cgroups", {}, std::nullopt},
    });
}

}  // namespace
}  // namespace platform
