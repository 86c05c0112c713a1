#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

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
    int status;  // the exit status, or 128 plus the signal that ended the program
};

// Runs `program` with `arguments` in `directory`, with no standard input.
RunResult runIn(const TempDir& directory, const std::string& program,
                const std::vector<std::string>& arguments = {});

// The same, with standard output sent to `stdoutPath`; `out` of the result is then empty.
RunResult runWithStdoutTo(const TempDir& directory, const std::string& program,
                          const std::filesystem::path& stdoutPath);

// Runs `program` in a fresh temporary directory whose input.txt holds `input`.
RunResult runWithInput(const std::string& program, std::string_view input);

// `count` bytes of every value, NUL included, the same for the same seed.
std::string randomBytes(std::size_t count, unsigned seed);

}  // namespace testsupport
