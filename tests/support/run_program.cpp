#include "run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stop_token>
#include <thread>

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

// Narrows this process to `count` of the CPUs that it may use, one after another from the one
// that the process id of its parent, the test, picks, so that the tests that run at once, each
// with its own id, spread over the machine instead of all taking its first CPUs.
bool useSomeCpus(unsigned count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return false;
    }
    const auto available = static_cast<unsigned>(CPU_COUNT(&allowed));
    count = std::min(count, available);
    unsigned skip = static_cast<unsigned>(getppid()) % available;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0; count > 0; cpu = (cpu + 1) % CPU_SETSIZE) {
        if (!CPU_ISSET(cpu, &allowed)) {
            continue;
        }
        if (skip > 0) {
            --skip;
        } else {
            CPU_SET(cpu, &some);
            --count;
        }
    }
    return sched_setaffinity(0, sizeof some, &some) == 0;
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
        !limitTo(RLIMIT_DATA, options.dataLimit) ||
        !limitTo(RLIMIT_NOFILE, options.openFileLimit) ||
        !limitTo(RLIMIT_FSIZE, options.fileSizeLimit)) {
        _exit(126);
    }
    if (options.cpus && !useSomeCpus(*options.cpus)) {
        _exit(126);
    }
    if (chdir(directory.c_str()) != 0) {
        _exit(126);
    }
    execvp(argv.front(), argv.data());
    _exit(127);
}

// Opens the FIFO `fifo` for writing once a program has opened it for reading, or gives -1 when
// asked to stop first.
int openOnceRead(const std::filesystem::path& fifo, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2) is variadic.
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO) {
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// Writes `input` into the FIFO `fifo`. Nothing here waits longer than a few milliseconds, so that
// a stop is heard soon, however the program treats the FIFO.
void feed(const std::filesystem::path& fifo, const PipedInput& input, const std::stop_token& stop) {
    // A write after the program closed the FIFO fails with EPIPE instead of ending the tests:
    // SIGPIPE goes to the thread that wrote.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const int fd = openOnceRead(fifo, stop);
    if (fd < 0) {
        return;
    }
    // The filler a whole number of times over, for writes of some size.
    std::string fillers;
    while (!input.filler.empty() && fillers.size() < (std::size_t{64} << 10U)) {
        fillers += input.filler;
    }
    std::size_t written = 0;
    while (!stop.stop_requested() && written < input.size) {
        pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
        if (poll(&ready, 1, 5) <= 0) {
            continue;
        }
        const std::string_view bytes =
            written < input.head.size()
                ? std::string_view(input.head).substr(written)
                : std::string_view(fillers).substr((written - input.head.size()) %
                                                   std::max<std::size_t>(1, input.filler.size()));
        const ssize_t wrote = write(fd, bytes.data(), std::min(bytes.size(), input.size - written));
        if (wrote < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        }
        written += static_cast<std::size_t>(std::max<ssize_t>(0, wrote));
    }
    close(fd);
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

    const auto fifo = directory.path() / "input.txt";
    if (options.pipedInput && mkfifo(fifo.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make the FIFO " + fifo.string());
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot start " + program.path);
    }
    if (child == 0) {
        execInChild(directory.path(), argv, outFile, errFile, options);
    }
    // Stopped and joined when the program has ended, or whatever ends this function.
    std::jthread feeder;
    if (options.pipedInput) {
        feeder = std::jthread([&fifo, &input = *options.pipedInput](const std::stop_token& stop) {
            feed(fifo, input, stop);
        });
    }
    if (options.whileRunning) {
        options.whileRunning();
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        throw std::runtime_error("cannot wait for " + program.path);
    }
    feeder = std::jthread();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Linux gives the peak in kilobytes. glibc declares the field in a union with its padding.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access)
    const auto peakMemory = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    return {options.stdoutPath ? std::string() : readFile(outFile), readFile(errFile), code,
            peakMemory};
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
