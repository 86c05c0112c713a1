#include "cgroups.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace platform {
namespace {

using Path = std::filesystem::path;
using Tree = Cgroup::Tree;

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

// A mount of a cgroup tree: the path in the tree that it shows, and where it shows it.
struct Mount {
    std::string root;
    std::string point;
};

// The first mount of each kind of tree that `mountinfo` lists, of v1 the one with `controller`.
// Its lines read "ID PARENT DEVICE ROOT POINT OPTIONS [TAG...] - TYPE SOURCE SUPER_OPTIONS".
struct Mounts {
    std::optional<Mount> v1;
    std::optional<Mount> v2;

    Mounts(const Path& mountinfo, std::string_view controller) {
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
            } else if (type == "cgroup" && listed(controller, dash[3]) && !v1) {
                v1 = mount;
            }
        }
    }

    [[nodiscard]] const std::optional<Mount>& of(Tree tree) const {
        return tree == Tree::v2 ? v2 : v1;
    }
};

// Adds to `cgroups` the cgroup at `path` in the tree of `mount` and those above it, as far up as
// the mount shows them; none where the mount does not show it.
void addUpFrom(const Path& root, const Mount& mount, Tree tree, std::string path,
               std::vector<Cgroup>& cgroups) {
    if (mount.root != "/") {
        const bool below = path.starts_with(mount.root) &&
                           (path.size() == mount.root.size() || path[mount.root.size()] == '/');
        if (!below) {
            return;
        }
        path.erase(0, mount.root.size());
    }
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    const Path top = root / Path(mount.point).relative_path();
    while (true) {
        cgroups.push_back({top / Path(path).relative_path(), tree});
        if (path.empty()) {
            return;
        }
        const std::size_t slash = path.rfind('/');
        path.resize(slash == std::string::npos ? 0 : slash);
    }
}

}  // namespace

std::vector<Cgroup> cgroupsUpFromThisProcess(const std::filesystem::path& root,
                                             std::string_view controller) {
    // Lines of "ID:CONTROLLERS:PATH", a v2 tree's with no controllers.
    std::ifstream in(root / "proc/self/cgroup");
    std::optional<Mounts> mounts;
    std::vector<Cgroup> cgroups;
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first == std::string::npos ? first : first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string_view controllers =
            std::string_view(line).substr(first + 1, second - first - 1);
        const Tree tree = controllers.empty() ? Tree::v2 : Tree::v1;
        if (tree == Tree::v1 && !listed(controller, controllers)) {
            continue;
        }
        if (!mounts) {
            mounts.emplace(root / "proc/self/mountinfo", controller);
        }
        if (const auto& mount = mounts->of(tree)) {
            addUpFrom(root, *mount, tree, line.substr(second + 1), cgroups);
        }
    }
    return cgroups;
}

std::optional<std::string> firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

std::optional<std::uint64_t> wholeNumber(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace platform
