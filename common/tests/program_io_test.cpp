/*
 * Runs readInPieces over a short text while one chosen stage throws for want of memory, and checks
 * that the failure names the right line of the whole text. Workers turn pieces into strings; a
 * LineJoiner takes these and counts their line ends, which tells how far the reading got. Each
 * case must give the same line with 1, 2 and 8 threads.
 */
#include "program_io.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "piecewise_input.hpp"

namespace io {
namespace {

// Lines, each piece worked out into its own text.
const pieces::Items lines = {
    .endsItem = [](char c) { return c == '\n'; },
    .refusedAlready = [](std::string_view /*start*/) { return false; },
};

// Joins pieces of lines, and throws std::bad_alloc on the piece that holds `failsOn`.
class LineJoiner {
  public:
    explicit LineJoiner(std::string_view failsOn) : failsOn_(failsOn) {}

    std::optional<Failure> add(std::string&& piece) {
        // The throw comes before the count, so lineReached() still gives the first line of the
        // piece that failed: 3 where "nine\nthree\n" fails after the two lines of "one\ntwo\n".
        if (!failsOn_.empty() && piece.find(failsOn_) != std::string::npos) {
            throw std::bad_alloc();
        }
        lineEnds_ += std::count(piece.begin(), piece.end(), '\n');
        return std::nullopt;
    }
    [[nodiscard]] std::int64_t lineReached() const { return lineEnds_ + 1; }

  private:
    std::string_view failsOn_;
    std::int64_t lineEnds_ = 0;
};

enum class Where { workerOnItsSecondLine, worker, join, makingAWorker };

struct OutOfMemoryCase {
    const char* why;
    Where where;
    std::int64_t line;
};

std::optional<Failure> readRunningOutOfMemory(std::string_view text, Where where,
                                              unsigned threads) {
    const testsupport::ReadingWay way{3, {.pieceSize = 12, .threads = threads}};
    testsupport::StringSource source(text, way);
    const auto makeWorker = [where] {
        // With no worker no piece is ever joined, so the line expected is the first.
        if (where == Where::makingAWorker) {
            throw std::bad_alloc();
        }
        return [where](std::string_view piece) {
            if (piece.find("three") != std::string_view::npos) {
                if (where == Where::workerOnItsSecondLine) {
                    throw OutOfMemoryOnLine(2);
                }
                if (where == Where::worker) {
                    throw std::bad_alloc();
                }
            }
            return std::string(piece);
        };
    };
    LineJoiner joiner(where == Where::join ? "three" : "");
    return readInPieces(source, way.plan, lines, makeWorker, joiner);
}

TEST(ReadInPieces, TellsTheLineReadWhereverTheMemoryRunsOut) {
    // Pieces of 12 bytes: "one\ntwo\n", "nine\nthree\n", ...
    const std::string text = "one\ntwo\nnine\nthree\nfour\nfive\nsix\nseven\n";
    const std::vector<OutOfMemoryCase> cases = {
        {"a line that the worker names", Where::workerOnItsSecondLine, 4},
        {"the worker, on no line it names", Where::worker, 3},
        {"joining the piece", Where::join, 3},
        {"making a worker", Where::makingAWorker, 1},
    };
    for (const auto& [why, where, line] : cases) {
        for (const unsigned threads : {1U, 2U, 8U}) {
            SCOPED_TRACE(testing::Message() << why << ", " << threads << " threads");
            EXPECT_EQ(readRunningOutOfMemory(text, where, threads),
                      (Failure{line, "out of memory while reading this line"}));
        }
    }
}

}  // namespace
}  // namespace io
