#include "cpu_quota.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

using Path = std::filesystem::path;

// The two kinds of cgroup tree, each with files of its own for a CPU quota.
enum class Tree { v1, v2 };

std::optional<unsigned> lesser(std::optional<unsigned> a, std::optional<unsigned> b) {
    if (!a || !b) {
        return a ? a : b;
    }
    return std::min(*a, *b);
}

// Whether `name` is one of the comma-separated words of `list`.
bool listed(std::string_view name, std::string_view list) {
    while (!list.empty()) {
        const std::size_t comma = std::min(list.find(','), list.size());
        if (list.substr(0, comma) == name) {
            return true;
        }
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return false;
}

std::optional<std::string> firstLine(const Path& file) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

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

// The quota of the one cgroup `directory`. Where none holds, cpu.max says "max PERIOD" and
// cpu.cfs_quota_us says -1, neither of which is a number of microseconds.
std::optional<unsigned> quotaOf(const Path& directory, Tree tree) {
    if (tree == Tree::v2) {
        const auto line = firstLine(directory / "cpu.max");
        const std::size_t space = line ? line->find(' ') : std::string::npos;
        if (space == std::string::npos) {
            return std::nullopt;
        }
        return cpusFor(number(std::string_view(*line).substr(0, space)),
                       number(std::string_view(*line).substr(space + 1)));
    }
    const auto quota = firstLine(directory / "cpu.cfs_quota_us");
    const auto period = firstLine(directory / "cpu.cfs_period_us");
    if (!quota || !period) {
        return std::nullopt;
    }
    return cpusFor(number(*quota), number(*period));
}

// A mount of a cgroup tree: the path in the tree that it shows, and where it shows it.
struct Mount {
    std::string root;
    std::string point;
};

// The first mount of each kind of tree that `mountinfo` lists, of v1 the one with the cpu
// controller. Its lines read "ID PARENT DEVICE ROOT POINT OPTIONS [TAG...] - TYPE SOURCE
// SUPER_OPTIONS".
struct Mounts {
    std::optional<Mount> v1;
    std::optional<Mount> v2;

    explicit Mounts(const Path& mountinfo) {
        std::ifstream in(mountinfo);
        for (std::string line; std::getline(in, line) && (!v1 || !v2);) {
            std::vector<std::string_view> fields;
            for (std::string_view rest = line; !rest.empty();) {
                const std::size_t space = std::min(rest.find(' '), rest.size());
                fields.push_back(rest.substr(0, space));
                rest.remove_prefix(std::min(space + 1, rest.size()));
            }
            const auto dash = std::find(fields.begin(), fields.end(), "-");
            if (fields.size() < 5 || fields.end() - dash < 4) {
                continue;
            }
            const Mount mount{std::string(fields[3]), std::string(fields[4])};
            const std::string_view type = dash[1];
            if (type == "cgroup2" && !v2) {
                v2 = mount;
            } else if (type == "cgroup" && listed("cpu", dash[3]) && !v1) {
                v1 = mount;
            }
        }
    }

    [[nodiscard]] const std::optional<Mount>& of(Tree tree) const {
        return tree == Tree::v2 ? v2 : v1;
    }
};

// The least quota of the cgroup at `path` in the tree of `mount` and of the cgroups above it, as
// far up as the mount shows them.
std::optional<unsigned> leastQuotaUpFrom(const Path& root, const Mount& mount, Tree tree,
                                         std::string path) {
    if (mount.root != "/") {
        const bool below = path.starts_with(mount.root) &&
                           (path.size() == mount.root.size() || path[mount.root.size()] == '/');
        if (!below) {
            return std::nullopt;
        }
        path.erase(0, mount.root.size());
    }
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    const Path top = root / Path(mount.point).relative_path();
    std::optional<unsigned> least;
    while (true) {
        least = lesser(least, quotaOf(top / Path(path).relative_path(), tree));
        if (path.empty()) {
            return least;
        }
        const std::size_t slash = path.rfind('/');
        path.resize(slash == std::string::npos ? 0 : slash);
    }
}

}  // namespace

std::optional<unsigned> cgroupCpuQuota(const std::filesystem::path& root) {
    // Lines of "ID:CONTROLLERS:PATH", a v2 tree's with no controllers.
    std::ifstream in(root / "proc/self/cgroup");
    std::optional<Mounts> mounts;
    std::optional<unsigned> least;
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first == std::string::npos ? first : first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string_view controllers =
            std::string_view(line).substr(first + 1, second - first - 1);
        const Tree tree = controllers.empty() ? Tree::v2 : Tree::v1;
        if (tree == Tree::v1 && !listed("cpu", controllers)) {
            continue;
        }
        if (!mounts) {
            mounts.emplace(root / "proc/self/mountinfo");
        }
        if (const auto& mount = mounts->of(tree)) {
            least = lesser(least, leastQuotaUpFrom(root, *mount, tree, line.substr(second + 1)));
        }
    }
    return least;
}

}  // namespace platform
