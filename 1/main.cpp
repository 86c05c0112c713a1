#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "pair_reader.hpp"
#include "similarity.hpp"

namespace {

constexpr std::size_t chunkSize = std::size_t{1} << 16;

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// The columns, the counts and the total live for the whole run. The columns' nodes are never
// freed one by one before the end, so they come from one arena that grows in large blocks.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
memory::Arena columnMemory;
pairscore::IntegerList listOne{memory::ArenaAllocator<std::int32_t>(columnMemory)};
pairscore::IntegerList listTwo{memory::ArenaAllocator<std::int32_t>(columnMemory)};
pairscore::CountMap listTwoMap;
std::int64_t simscore = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

int failReading(int error) {
    std::cerr << "pairscore: input.txt: " << std::strerror(error) << '\n';
    return 1;
}

int failOnLine(const pairscore::Failure& failure) {
    std::cerr << "pairscore: input.txt:" << failure.line << ": " << failure.what << '\n';
    return 1;
}

// Reads every pair of input.txt into listOne and listTwo, and closes the file.
int readPairs() {
    File puzzle(std::fopen("input.txt", "rb"), &std::fclose);
    if (!puzzle) {
        return failReading(errno);
    }
    pairscore::PairReader reader(listOne, listTwo);
    std::vector<char> chunk(chunkSize);
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), puzzle.get())) > 0) {
        if (const auto failure = reader.feed({chunk.data(), got})) {
            return failOnLine(*failure);
        }
    }
    if (std::ferror(puzzle.get()) != 0) {
        return failReading(errno);
    }
    if (const auto failure = reader.finish()) {
        return failOnLine(*failure);
    }
    return 0;
}

}  // namespace

int main() {
    if (const int status = readPairs(); status != 0) {
        return status;
    }
    listTwoMap = pairscore::countNumbers(listTwo);
    const auto total = pairscore::scoreList(listOne, listTwoMap);
    if (!total) {
        std::cerr << "pairscore: input.txt: the total is outside the signed 64-bit range\n";
        return 1;
    }
    simscore = *total;
    std::cout << "total distance: " << simscore << '\n' << std::flush;
    if (!std::cout) {
        std::cerr << "pairscore: cannot write the result to standard output\n";
        return 1;
    }
    return 0;
}
