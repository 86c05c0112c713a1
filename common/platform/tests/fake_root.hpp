#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

// A file under the root, and what it holds; a file of no text is a directory, which no one can
// read as a file.
using Files = std::vector<std::pair<std::string, std::string>>;

// A fresh directory that holds `files`, as the root of a system's files that hold cgroups, removed
// with them when the object goes away.
class FakeRoot {
  public:
    explicit FakeRoot(const Files& files)
        : path_(std::filesystem::temp_directory_path() /
                ("cgroup-test-" + std::to_string(std::random_device()()))) {
        for (const auto& [name, text] : files) {
            const auto file = path_ / name;
            if (text.empty()) {
                std::filesystem::create_directories(file);
                continue;
            }
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << text;
        }
    }
    ~FakeRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FakeRoot(const FakeRoot&) = delete;
    FakeRoot& operator=(const FakeRoot&) = delete;
    FakeRoot(FakeRoot&&) = delete;
    FakeRoot& operator=(FakeRoot&&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Mounts of cgroup trees as /proc/self/mountinfo lists them: the one tree of a system of cgroup v2
// alone, and the v2 tree of a system of both versions.
inline const std::string onlyV2 =
    "26 1 0:23 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n";
inline const std::string unifiedV2 =
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime shared:9 - cgroup2 cgroup2 rw\n";

}  // namespace platform
