#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The control groups that hold this process, found from the files that Linux shows them in, so
// that each limit that they set is read where it is written. Standard C++ over files alone, so that
// a fake tree of such files tests it on every platform.
namespace platform {

// A cgroup's directory, and the kind of tree that it is in, each of which has files of its own for
// a limit: cgroup v1, a tree for each controller (or a few together), or v2, one tree for all.
struct Cgroup {
    enum class Tree { v1, v2 };
    std::filesystem::path directory;
    Tree tree;
};

// The cgroups of this process in the tree of each version that offers `controller` ("cpu",
// "memory"), each followed by those above it, up to the root of their mount: a limit of any of them
// holds the process. Every version mounted counts, the v1 tree of the controller and the v2 tree
// alike, as the kernel holds a process to both.
//
// The files are read under `root`, "/" for the running system: proc/self/cgroup names the
// process's cgroups, and proc/self/mountinfo where their trees are mounted.
std::vector<Cgroup> cgroupsUpFromThisProcess(const std::filesystem::path& root,
                                             std::string_view controller);

// The least limit that `limitOf` reads of those cgroups, as an optional number, or nothing where
// none of them sets one.
template <class LimitOf>
auto leastLimitUpFromThisProcess(const std::filesystem::path& root, std::string_view controller,
                                 LimitOf limitOf) {
    decltype(limitOf(std::declval<const Cgroup&>())) least;
    for (const Cgroup& cgroup : cgroupsUpFromThisProcess(root, controller)) {
        const auto limit = limitOf(cgroup);
        if (limit && (!least || *limit < *least)) {
            least = limit;
        }
    }
    return least;
}

// The first line of `file`, or nothing where it cannot be read.
std::optional<std::string> firstLine(const std::filesystem::path& file);

// `text` as a whole decimal number, or nothing where it is not one ("max", "-1").
std::optional<std::uint64_t> wholeNumber(std::string_view text);

}  // namespace platform
