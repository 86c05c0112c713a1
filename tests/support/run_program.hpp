#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A program under test, as its build describes it.
struct Program {
    std::string name;      // what the program calls itself in its messages
    std::string path;      // its executable
    std::string launcher;  // what starts a program of another platform, such as wine; empty for
                           // a native program
    std::string lineEnd;   // what the program writes at the end of a line
};

// A fresh temporary directory, removed with everything in it when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&&) = delete;
    TempDir& operator=(TempDir&&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, std::string_view content) const;

  private:
    std::filesystem::path path_;
};

struct RunResult {
    std::string out;
    std::string err;
    int status;                // the exit status, or 128 plus the signal that ended the program
    std::uint64_t peakMemory;  // the most memory that the program held at once, in bytes
    std::string description;   // the command, its limits and input.txt, for a message
};

// What a thread writes into input.txt, a FIFO, while the program runs: `head`, then `filler` over
// and over, until `size` bytes are written, the program closes the FIFO, or it ends.
struct PipedInput {
    std::string head;
    std::string filler;
    std::size_t size;
};

struct RunOptions {
    std::vector<std::string> arguments{};
    // A command that starts the program (and its launcher), such as strace with its options.
    std::vector<std::string> wrapper{};
    // Where standard output goes instead of being captured; `out` of the result is then empty.
    std::optional<std::filesystem::path> stdoutPath{};
    // Run as the unprivileged user nobody (uid 65534), when the tests run as root; the directory
    // is then opened to every user, and the program runs from a copy that every user can reach.
    bool unprivileged = false;
    // The most address space the program may take, in bytes.
    std::optional<std::size_t> addressSpaceLimit{};
    // The most data the program may take (its private writable mappings and heap), in bytes.
    std::optional<std::size_t> dataLimit{};
    // The most files the program may have open at once.
    std::optional<unsigned> openFileLimit{};
    // The largest file the program may write, in bytes.
    std::optional<std::size_t> fileSizeLimit{};
    // Run on this many of the CPUs that the tests may use.
    std::optional<unsigned> cpus{};
    // Standard output is a pipe whose reading end is closed.
    bool closedStdout = false;
    // Called while the program runs, right after it is started.
    std::function<void()> whileRunning{};
    // input.txt in the directory is made a FIFO, which this fills.
    std::optional<PipedInput> pipedInput{};
};

// How long a run may take before it is taken to hang: 10 s, far beyond the longest run of the
// tests (about a second) and short of the 15 s that a test may take, so that a hung run is told
// before the test times out; scaled as the tests' timeouts are (tests/support/CMakeLists.txt).
std::chrono::seconds runTimeLimit();

// Runs `program` in `directory` with no standard input. A run that takes longer than
// runTimeLimit() is stopped, with whatever started it, and throws std::runtime_error, which ends
// the test with what was run.
RunResult runIn(const TempDir& directory, const Program& program, const RunOptions& options = {});

// Runs `program` in a fresh temporary directory whose input.txt holds `input`.
RunResult runWithInput(const Program& program, std::string_view input,
                       const RunOptions& options = {});

// `count` bytes of every value, NUL included, the same for the same seed on every platform and
// standard library.
std::string randomBytes(std::size_t count, std::uint64_t seed);

}  // namespace testsupport
