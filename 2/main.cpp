#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "report_counter.hpp"

namespace {

constexpr std::size_t chunkSize = std::size_t{1} << 16;

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

int failReading(int error) {
    std::cerr << "reportsafe: input.txt: " << std::strerror(error) << '\n';
    return 1;
}

int failOnLine(const reportsafe::Failure& failure) {
    std::cerr << "reportsafe: input.txt:" << failure.line << ": " << failure.what << '\n';
    return 1;
}

}  // namespace

int main() {
    // Binary mode: a carriage return before a line feed is taken off the same way everywhere.
    const File input(std::fopen("input.txt", "rb"), &std::fclose);
    if (!input) {
        return failReading(errno);
    }

    reportsafe::ReportCounter counter;
    std::vector<char> chunk(chunkSize);
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), input.get())) > 0) {
        if (const auto failure = counter.feed({chunk.data(), got})) {
            return failOnLine(*failure);
        }
    }
    if (std::ferror(input.get()) != 0) {
        return failReading(errno);
    }
    if (const auto failure = counter.finish()) {
        return failOnLine(*failure);
    }

    std::cout << "lines read in: " << counter.linesRead()
              << "\nsafe Reports: " << counter.safeReports() << std::flush;
    if (!std::cout) {
        std::cerr << "reportsafe: cannot write the result to standard output\n";
        return 1;
    }
    return 0;
}
