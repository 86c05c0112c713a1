#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace io {

// Why the input was refused, and on which line (counted from 1).
struct Failure {
    std::int64_t line;
    std::string what;

    bool operator==(const Failure&) const = default;
};

// Hands `text` to `reader` in chunks of `chunkSize` bytes, then ends the input. A reader takes
// the chunks with feed(std::string_view) and the end with finish(); either returns the first
// Failure, after which nothing more is fed.
template <class Reader>
std::optional<Failure> feedInChunks(Reader& reader, std::string_view text, std::size_t chunkSize) {
    for (std::size_t at = 0; at < text.size(); at += chunkSize) {
        if (auto failure = reader.feed(text.substr(at, chunkSize))) {
            return failure;
        }
    }
    return reader.finish();
}

// Hands every byte of input.txt in the working directory to `reader`, then closes the file.
// What goes wrong is said on standard error as "PROGRAM: input.txt: ..." or, for a failure in the
// text, "PROGRAM: input.txt:LINE: ...". Returns whether all went well.
template <class Reader>
bool readInputFile(const char* program, Reader& reader) {
    constexpr std::size_t chunkSize = std::size_t{1} << 16U;
    const auto failReading = [program](int error) {
        // Some C runtimes say only "Permission denied" for a directory; the name says more.
        std::error_code ignored;
        if (std::filesystem::is_directory("input.txt", ignored)) {
            error = EISDIR;
        }
        std::cerr << program << ": input.txt: " << std::strerror(error) << '\n';
        return false;
    };
    const auto failOnLine = [program](const Failure& failure) {
        std::cerr << program << ": input.txt:" << failure.line << ": " << failure.what << '\n';
        return false;
    };

    // Binary mode: a carriage return before a line feed is handled the same way everywhere.
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen("input.txt", "rb"),
                                                                  &std::fclose);
    if (!file) {
        return failReading(errno);
    }
    std::vector<char> chunk(chunkSize);
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
        if (const auto failure = reader.feed({chunk.data(), got})) {
            return failOnLine(*failure);
        }
    }
    if (std::ferror(file.get()) != 0) {
        return failReading(errno);
    }
    if (const auto failure = reader.finish()) {
        return failOnLine(*failure);
    }
    return true;
}

// Writes the answer to standard output and returns the exit status: 1, with a word on standard
// error, when it cannot be written.
inline int printAnswer(const char* program, const std::string& answer) {
    std::cout << answer << std::flush;
    if (!std::cout) {
        std::cerr << program << ": cannot write the result to standard output\n";
        return 1;
    }
    return 0;
}

}  // namespace io
