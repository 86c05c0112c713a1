#include "run_program.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr uid_t nobody = 65534;

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class Limit>
bool limitTo(int resource, const std::optional<Limit>& most) {
    if (!most) {
        return true;
    }
    const rlimit limit{static_cast<rlim_t>(*most), static_cast<rlim_t>(*most)};
    return setrlimit(resource, &limit) == 0;
}

bool useFirstCpus(unsigned count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return false;
    }
    cpu_set_t first;
    CPU_ZERO(&first);
    for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &first);
            --count;
        }
    }
    return sched_setaffinity(0, sizeof first, &first) == 0;
}

// Sets up the child's standard streams, directory, user and limits, then starts the program.
// Only async-signal-safe calls happen here; the argument vector is built before the fork.
[[noreturn]] void execInChild(const std::filesystem::path& directory, std::vector<char*>& argv,
                              const std::filesystem::path& outFile,
                              const std::filesystem::path& errFile, const RunOptions& options) {
    // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg): open(2) is variadic.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // NOLINTEND(cppcoreguidelines-pro-type-vararg)
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(126);
    }
    if (options.closedStdout) {
        std::array<int, 2> ends{};
        if (pipe(ends.data()) != 0 || close(ends[0]) != 0 || dup2(ends[1], 1) < 0) {
            _exit(126);
        }
    }
    if (options.unprivileged && geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) {
        _exit(126);
    }
    if (!limitTo(RLIMIT_AS, options.addressSpaceLimit) ||
        !limitTo(RLIMIT_NOFILE, options.openFileLimit) ||
        !limitTo(RLIMIT_FSIZE, options.fileSizeLimit)) {
        _exit(126);
    }
    if (options.cpus && !useFirstCpus(*options.cpus)) {
        _exit(126);
    }
    if (chdir(directory.c_str()) != 0) {
        _exit(126);
    }
    execvp(argv.front(), argv.data());
    _exit(127);
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "puzzles-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, std::string_view content) const {
    std::ofstream(path_ / name, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

RunResult runIn(const TempDir& directory, const Program& program, const RunOptions& options) {
    // The captured output lives beside, not inside, the directory the program runs in.
    const TempDir capture;
    // Another user may not reach the program where the build put it (a clone in a home directory
    // of mode 700), so it runs from a copy in a directory that every user may enter.
    std::optional<TempDir> reachable;
    std::string path = program.path;
    if (options.unprivileged) {
        using std::filesystem::perms;
        std::filesystem::permissions(directory.path(), perms::all);
        const auto everyone = perms::owner_all | perms::group_read | perms::group_exec |
                              perms::others_read | perms::others_exec;
        reachable.emplace();
        const auto copy = reachable->path() / std::filesystem::path(program.path).filename();
        std::filesystem::copy_file(program.path, copy);
        std::filesystem::permissions(copy, everyone);
        std::filesystem::permissions(reachable->path(), everyone);
        path = copy.string();
    }
    const auto outFile = options.stdoutPath.value_or(capture.path() / "stdout");
    const auto errFile = capture.path() / "stderr";

    std::vector<std::string> command = options.wrapper;
    if (!program.launcher.empty()) {
        command.push_back(program.launcher);
    }
    command.push_back(path);
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
    // execvp takes non-const strings but does not change them.
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (auto& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot start " + program.path);
    }
    if (child == 0) {
        execInChild(directory.path(), argv, outFile, errFile, options);
    }
    if (options.whileRunning) {
        options.whileRunning();
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        throw std::runtime_error("cannot wait for " + program.path);
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {options.stdoutPath ? std::string() : readFile(outFile), readFile(errFile), code};
}

RunResult runWithInput(const Program& program, std::string_view input, const RunOptions& options) {
    const TempDir directory;
    directory.write("input.txt", input);
    return runIn(directory, program, options);
}

std::string randomBytes(std::size_t count, std::uint64_t seed) {
    // splitmix64: a few lines whose output the code alone fixes.
    std::uint64_t state = seed;
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        state += 0x9e3779b97f4a7c15U;
        std::uint64_t mixed = state;
        mixed = (mixed ^ (mixed >> 30U)) * 0xbf58476d1ce4e5b9U;
        mixed = (mixed ^ (mixed >> 27U)) * 0x94d049bb133111ebU;
        mixed ^= mixed >> 31U;
        c = static_cast<char>(mixed >> 56U);
    }
    return bytes;
}

}  // namespace testsupport
