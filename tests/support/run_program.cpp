#include "run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/pidfd.h>
#include <sys/prctl.h>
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
#include <sstream>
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

// Gives the program that is about to start the soft limit on data that the tests' own limit
// against a runaway left below its hard one: the program runs as a user runs it, and the run is
// watched instead (stoppedEarly).
bool liftTheTestsLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_DATA, &limit) != 0) {
        return false;
    }
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_DATA, &limit) == 0;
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

// Copies `program` into `directory`, which every user may then enter, with the files beside it
// that share its name but for the extension (a web program's WebAssembly code, which its script
// loads), each of them open to every user. Gives the copy of `program`.
std::filesystem::path copyForEveryone(const std::filesystem::path& program,
                                      const std::filesystem::path& directory) {
    using std::filesystem::perms;
    const auto everyone = perms::owner_all | perms::group_read | perms::group_exec |
                          perms::others_read | perms::others_exec;
    for (const auto& entry : std::filesystem::directory_iterator(program.parent_path())) {
        if (entry.is_regular_file() && entry.path().stem() == program.stem()) {
            const auto copy = directory / entry.path().filename();
            std::filesystem::copy_file(entry.path(), copy);
            std::filesystem::permissions(copy, everyone);
        }
    }
    std::filesystem::permissions(directory, everyone);
    return directory / program.filename();
}

// Sets up the child's standard streams, directory, user and limits, then starts the program.
// Only async-signal-safe calls happen here; the argument vector is built before the fork.
[[noreturn]] void execInChild(const std::filesystem::path& directory, std::vector<char*>& argv,
                              const std::filesystem::path& outFile,
                              const std::filesystem::path& errFile, const RunOptions& options,
                              pid_t tests) {
    // A process group of its own, which a run that hangs is stopped with, whatever the program's
    // wrapper and launcher started; and an end with the tests, should they end first.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): prctl(2) is variadic.
    if (setpgid(0, 0) != 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != tests) {
        _exit(126);
    }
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
    if (!liftTheTestsLimit() || !limitTo(RLIMIT_AS, options.addressSpaceLimit) ||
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

// `bytes` as the programs quote them, the first `most` of them, for a message.
std::string quoted(std::string_view bytes, std::size_t most) {
    std::string text = "\"";
    for (const char c : bytes.substr(0, most)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += {'\\', c};
        } else if (c == '\n') {
            text += "\\n";
        } else if (byte < 0x20 || byte >= 0x7f) {
            text += {'\\', static_cast<char>('0' + (byte >> 6U)),
                     static_cast<char>('0' + ((byte >> 3U) & 7U)),
                     static_cast<char>('0' + (byte & 7U))};
        } else {
            text += c;
        }
    }
    return text + (bytes.size() > most ? "\"..." : "\"");
}

// What input.txt is, for a message.
std::string inputDescription(const std::filesystem::path& input, const RunOptions& options) {
    constexpr std::size_t shown = 60;
    if (const auto& piped = options.pipedInput) {
        return "a FIFO fed " + quoted(piped->head, shown) + ", then " +
               quoted(piped->filler, shown) + " over and over, " + std::to_string(piped->size) +
               " bytes in all";
    }
    std::error_code error;
    const auto status = std::filesystem::symlink_status(input, error);
    if (std::filesystem::is_symlink(status)) {
        return "a link to " + std::filesystem::read_symlink(input, error).string();
    }
    if (std::filesystem::is_directory(status)) {
        return "a directory";
    }
    if (!std::filesystem::exists(status)) {
        return "missing";
    }
    std::ifstream in(input, std::ios::binary);
    std::string start(shown + 1, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    return std::to_string(std::filesystem::file_size(input, error)) + " bytes, " +
           quoted(start, shown);
}

// The command, the limits that it runs under, and input.txt, for a message.
std::string runDescription(const std::vector<std::string>& command, const RunOptions& options,
                           const std::string& input) {
    std::ostringstream text;
    for (const auto& word : command) {
        text << (&word == &command.front() ? "" : " ") << word;
    }
    if (options.addressSpaceLimit) {
        text << ", under a limit of " << *options.addressSpaceLimit / 1024
             << " KiB of address space";
    }
    if (options.openFileLimit) {
        text << ", with at most " << *options.openFileLimit << " open files";
    }
    if (options.fileSizeLimit) {
        text << ", with files of at most " << *options.fileSizeLimit << " bytes";
    }
    if (options.cpus) {
        text << ", on the first " << *options.cpus << " of the CPUs";
    }
    if (options.unprivileged) {
        text << ", as the user nobody";
    }
    if (options.stdoutPath) {
        text << ", standard output to " << options.stdoutPath->string();
    }
    if (options.closedStdout) {
        text << ", standard output a closed pipe";
    }
    text << "; input.txt: " << input;
    return text.str();
}

// The resident memory of the process `pid`, in bytes, or 0 where it cannot be read.
std::uint64_t residentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::uint64_t pages = 0;
    std::uint64_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Why a run was stopped before it ended.
enum class Stopped { no, atTheDeadline, pastTheMemoryLimit };

// Waits until `child` has ended, without reaping it, so that its process group lives on; where it
// runs beyond `deadline`, or its resident memory passes the tests' limit (TEST_MEMORY_LIMIT_MB),
// kills the group, and says why. Where the system gives no descriptor of a process to wait on,
// the run has no deadline but that of the test.
Stopped stoppedEarly(pid_t child, std::chrono::steady_clock::time_point deadline) {
    constexpr std::uint64_t mostBytes = std::uint64_t{TEST_MEMORY_LIMIT_MB} << 20U;
    constexpr std::int64_t watchMilliseconds = 20;
    const int process = pidfd_open(child, 0);
    if (process >= 0) {
        pollfd ended{.fd = process, .events = POLLIN, .revents = 0};
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int ready = poll(
                &ended, 1,
                static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, watchMilliseconds)));
            if (ready > 0 || (ready < 0 && errno != EINTR)) {
                break;
            }
            const bool late = ready == 0 && left.count() <= 0;
            const bool large = ready == 0 && residentBytes(child) > mostBytes;
            if (late || large) {
                kill(-child, SIGKILL);
                close(process);
                return late ? Stopped::atTheDeadline : Stopped::pastTheMemoryLimit;
            }
        }
        close(process);
    }
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    return Stopped::no;
}

}  // namespace

std::chrono::seconds runTimeLimit() {
    return std::chrono::seconds(10 * TEST_TIME_FACTOR);
}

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
    // of mode 700), so it runs from a copy in a directory that every user may enter; and so does
    // a launcher that is a file of the clone's, such as the web's script for Node.js.
    std::optional<TempDir> reachable;
    std::string path = program.path;
    std::string launcher = program.launcher;
    if (options.unprivileged) {
        std::filesystem::permissions(directory.path(), std::filesystem::perms::all);
        reachable.emplace();
        path = copyForEveryone(program.path, reachable->path()).string();
        if (std::filesystem::path(launcher).is_absolute() &&
            std::filesystem::is_regular_file(launcher)) {
            launcher = copyForEveryone(launcher, reachable->path()).string();
        }
    }
    const auto outFile = options.stdoutPath.value_or(capture.path() / "stdout");
    const auto errFile = capture.path() / "stderr";

    std::vector<std::string> command = options.wrapper;
    if (!launcher.empty()) {
        command.push_back(launcher);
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
    const std::string description =
        runDescription(command, options, inputDescription(fifo, options));
    if (options.pipedInput && mkfifo(fifo.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make the FIFO " + fifo.string());
    }
    const pid_t tests = getpid();
    const auto deadline = std::chrono::steady_clock::now() + runTimeLimit();
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot start " + program.path);
    }
    if (child == 0) {
        execInChild(directory.path(), argv, outFile, errFile, options, tests);
    }
    // The child's group, made here too, so that it is there whenever the deadline comes; once the
    // child has started the program, this fails, as the child made it already.
    setpgid(child, child);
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
    const Stopped stopped = stoppedEarly(child, deadline);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        throw std::runtime_error("cannot wait for " + program.path);
    }
    feeder = std::jthread();
    if (stopped == Stopped::atTheDeadline) {
        throw std::runtime_error(description + ": still running after " +
                                 std::to_string(runTimeLimit().count()) + " s, so stopped");
    }
    if (stopped == Stopped::pastTheMemoryLimit) {
        throw std::runtime_error(description + ": took more than " +
                                 std::to_string(TEST_MEMORY_LIMIT_MB) +
                                 " MiB (TEST_MEMORY_LIMIT_MB), so stopped");
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Linux gives the peak in kilobytes. glibc declares the field in a union with its padding.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access)
    const auto peakMemory = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    return {options.stdoutPath ? std::string() : readFile(outFile), readFile(errFile), code,
            peakMemory, description};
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
