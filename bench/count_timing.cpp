// Times the counting and scoring of pairscore alone, on columns already read.
// Usage: count_timing FILE THREADS [RUNS]
// Reads the pairs of FILE into the lists of pieces of about a megabyte, as the program does, then
// RUNS times (default 5) spreads the pieces' lists over the partitions and computes the total,
// both on THREADS threads. Prints the median of each step, the total, and how much memory the
// counting and scoring took at their peak beyond the columns and their spreads (where the system
// tells: Linux).
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "arena.hpp"
#include "crew.hpp"
#include "integer_list.hpp"
#include "similarity.hpp"

namespace {

constexpr std::size_t pieceBytes = std::size_t{1} << 20U;

struct Piece {
    IntegerList listOne;
    IntegerList listTwo;
};

// The pairs of `text` in pieces of about `pieceBytes` of it each.
std::vector<Piece> piecesOf(const std::string& text, memory::ArenaPool& pool) {
    std::vector<Piece> pieces;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    const char* pieceEnd = at;
    std::size_t numbers = 0;
    while (true) {
        while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) {
            ++at;
        }
        if (at == end) {
            return pieces;
        }
        // A new piece begins at a pair once the last has a megabyte.
        if (at >= pieceEnd && numbers % 2 == 0) {
            pieces.push_back({emptyListIn(pool.newArena()), emptyListIn(pool.newArena())});
            pieceEnd = at + std::min(pieceBytes, static_cast<std::size_t>(end - at));
        }
        std::int32_t num = 0;
        at = std::from_chars(at, end, num).ptr;
        auto& piece = pieces.back();
        (numbers++ % 2 == 0 ? piece.listOne : piece.listTwo).push_back(num);
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A line of /proc/self/status in kB, or 0 where there is none.
std::uint64_t statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoull(line.substr(field.size() + 1));
        }
    }
    return 0;
}

// Lets the peak resident memory start again from what is resident now.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The pieces' lists of `column`, spread over the partitions on `threads` threads. As each
// reading thread of the program has an arena of its own, each thread here spreads every
// threads-th piece into an arena of its own.
std::vector<pairscore::SpreadNumbers> spreadColumn(const std::vector<Piece>& pieces,
                                                   IntegerList Piece::*column, unsigned threads,
                                                   memory::ArenaPool& pool) {
    const std::size_t partitions = pairscore::partitionCount(threads);
    std::vector<std::vector<pairscore::SpreadNumbers>> strides;
    work::forEachIndex(
        threads, threads,
        [&](std::size_t stride) {
            auto& arena = pool.newArena();
            std::vector<pairscore::SpreadNumbers> spread;
            for (std::size_t index = stride; index < pieces.size(); index += threads) {
                spread.emplace_back(pieces[index].*column, partitions, arena);
            }
            return spread;
        },
        [&](std::vector<pairscore::SpreadNumbers>&& spread) {
            strides.push_back(std::move(spread));
        });
    std::vector<pairscore::SpreadNumbers> inOrder;
    inOrder.reserve(pieces.size());
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        inOrder.push_back(std::move(strides[index % threads][index / threads]));
    }
    return inOrder;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: count_timing FILE THREADS [RUNS]\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    const auto threads = std::max(1U, static_cast<unsigned>(std::stoul(argv[2])));
    const int runs = argc > 3 ? std::stoi(argv[3]) : 5;
    memory::ArenaPool pool;
    const auto pieces = piecesOf(text, pool);
    std::size_t pairs = 0;
    for (const auto& piece : pieces) {
        pairs += piece.listTwo.size();
    }

    std::vector<double> spreading;
    std::vector<double> totalling;
    std::optional<std::int64_t> total;
    double peakBytes = 0;
    for (int run = 0; run < runs; ++run) {
        memory::ArenaPool spreadMemory;
        const auto spreadStart = std::chrono::steady_clock::now();
        const auto listOne = spreadColumn(pieces, &Piece::listOne, threads, spreadMemory);
        const auto listTwo = spreadColumn(pieces, &Piece::listTwo, threads, spreadMemory);
        spreading.push_back(secondsSince(spreadStart));
        resetPeakMemory();
        const auto before = statusKb("VmRSS");
        const auto totalStart = std::chrono::steady_clock::now();
        total = pairscore::totalOf(listOne, listTwo, threads);
        totalling.push_back(secondsSince(totalStart));
        peakBytes = std::max(peakBytes, static_cast<double>(statusKb("VmHWM") - before) * 1024);
    }
    std::cout << std::fixed << std::setprecision(3) << pairs << " pairs in " << pieces.size()
              << " pieces, " << threads << " threads, " << pairscore::partitionCount(threads)
              << " partitions: spreading " << median(spreading) << " s, counting and scoring "
              << median(totalling) << " s, " << std::setprecision(1)
              << peakBytes / static_cast<double>(pairs) << " B/pair beyond the columns; total "
              << (total ? std::to_string(*total) : "outside the signed 64-bit range") << "\n";
    return 0;
}
