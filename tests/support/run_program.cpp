#include "run_program.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>

namespace testsupport {
namespace {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[noreturn]] void execInChild(const std::filesystem::path& directory, const std::string& program,
                              const std::vector<std::string>& arguments,
                              const std::filesystem::path& outFile,
                              const std::filesystem::path& errFile) {
    // NOLINTBEGIN(cppcoreguidelines-pro-type-vararg): open(2) is variadic.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // NOLINTEND(cppcoreguidelines-pro-type-vararg)
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(directory.c_str()) != 0) {
        _exit(126);
    }
    // execv takes non-const strings but does not change them.
    // NOLINTBEGIN(cppcoreguidelines-pro-type-const-cast)
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // NOLINTEND(cppcoreguidelines-pro-type-const-cast)
    execv(program.c_str(), argv.data());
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

namespace {

RunResult run(const TempDir& directory, const std::string& program,
              const std::vector<std::string>& arguments,
              const std::optional<std::filesystem::path>& stdoutPath) {
    // The captured output lives beside, not inside, the directory the program runs in.
    const TempDir capture;
    const auto outFile = stdoutPath.value_or(capture.path() / "stdout");
    const auto errFile = capture.path() / "stderr";
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot start " + program);
    }
    if (child == 0) {
        execInChild(directory.path(), program, arguments, outFile, errFile);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        throw std::runtime_error("cannot wait for " + program);
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {stdoutPath ? std::string() : readFile(outFile), readFile(errFile), code};
}

}  // namespace

RunResult runIn(const TempDir& directory, const std::string& program,
                const std::vector<std::string>& arguments) {
    return run(directory, program, arguments, std::nullopt);
}

RunResult runWithStdoutTo(const TempDir& directory, const std::string& program,
                          const std::filesystem::path& stdoutPath) {
    return run(directory, program, {}, stdoutPath);
}

RunResult runWithInput(const std::string& program, std::string_view input) {
    const TempDir directory;
    directory.write("input.txt", input);
    return runIn(directory, program);
}

std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(byte(generator));
    }
    return bytes;
}

}  // namespace testsupport
