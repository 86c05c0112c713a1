/*
 * Checks that readInPieces turns a place within a piece into a line of the whole input, both for a
 * failure that a worker returns and for memory that runs out while reading, making a worker,
 * working or joining. A worker gives a PieceText, whose failure counts lines from the piece's
 * start; the LineJoiner counts the line ends of the pieces joined so far, which places that piece
 * in the input. The outcome must not depend on the number of threads.
 */
#include "read_in_pieces.hpp"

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

// Lines, each piece worked out into its text, with a failure for a line that says "bad".
const pieces::Items lines = {
    .endsItem = [](char c) { return c == '\n'; },
    .refusedAlready = [](std::string_view /*start*/) { return false; },
};

struct PieceText {
    std::string text;
    std::optional<Failure> failure;
};

enum class Where { nowhere, worker, join, makingAWorker, reading };

// Joins pieces of lines, and runs out of memory on the piece that holds "three" where asked.
class LineJoiner {
  public:
    explicit LineJoiner(Where where) : where_(where) {}

    std::optional<Failure> add(PieceText& piece) {
        // Thrown before the line ends are added, so lineReached() stays at the first line of this
        // piece.
        if (where_ == Where::join && piece.text.find("three") != std::string::npos) {
            throw std::bad_alloc();
        }
        lineEnds_ += std::count(piece.text.begin(), piece.text.end(), '\n');
        return std::nullopt;
    }
    [[nodiscard]] std::int64_t lineReached() const { return lineEnds_ + 1; }

  private:
    Where where_;
    std::int64_t lineEnds_ = 0;
};

// A source that runs out of memory once it reaches "three".
class SourceShortOfMemory : public pieces::Source {
  public:
    SourceShortOfMemory(std::string_view text, const testsupport::ReadingWay& way, Where where)
        : text_(text), source_(text, way), where_(where) {}

    pieces::ReadResult read(std::span<char> into) override {
        const std::size_t three = text_.find("three");
        // "three" starts at byte 13. A read that would pass it is cut short to end just there, and
        // the next one throws: with 12 bytes given, 1 more is read first. given_ therefore never
        // exceeds three, and the subtraction below cannot wrap around.
        if (where_ == Where::reading && given_ + into.size() > three) {
            if (given_ == three) {
                throw std::bad_alloc();
            }
            into = into.first(three - given_);
        }
        const auto result = source_.read(into);
        given_ += result.size;
        return result;
    }

  private:
    std::string_view text_;
    testsupport::StringSource source_;
    Where where_;
    std::size_t given_ = 0;
};

std::optional<Failure> read(std::string_view text, Where where, unsigned threads) {
    const testsupport::ReadingWay way{3, {.pieceSize = 12, .threads = threads}};
    SourceShortOfMemory source(text, way, where);
    const auto makeWorker = [where] {
        if (where == Where::makingAWorker) {
            throw std::bad_alloc();
        }
        return [where](std::string_view piece) {
            if (where == Where::worker && piece.find("three") != std::string_view::npos) {
                throw std::bad_alloc();
            }
            PieceText result{std::string(piece), std::nullopt};
            if (const auto bad = piece.find("bad"); bad != std::string_view::npos) {
                // Line ends before "bad", plus 1: a "bad" on the first line of its piece gives 1,
                // wherever the piece lies in the input.
                const auto line = std::count(piece.begin(), piece.begin() + bad, '\n') + 1;
                result.failure = Failure{line, "bad line"};
            }
            return result;
        };
    };
    LineJoiner joiner(where);
    return readInPieces(source, way.plan, lines, makeWorker, joiner);
}

// Pieces of 12 bytes: "one\ntwo\n", "nine\nthree\n", ...
const std::string text = "one\ntwo\nnine\nthree\nfour\nfive\nsix\nseven\n";

TEST(ReadInPieces, NamesTheLineOfAFailureInTheFile) {
    for (const unsigned threads : {1U, 2U, 8U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        EXPECT_EQ(read(text, Where::nowhere, threads), std::nullopt);
        EXPECT_EQ(read(text + "eight\nnine bad\nten\n", Where::nowhere, threads),
                  (Failure{10, "bad line"}));
    }
}

TEST(ReadInPieces, NamesTheLineReadWhereverTheMemoryRunsOut) {
    struct Case {
        const char* why;
        Where where;
        std::int64_t line;
    };
    const std::vector<Case> cases = {
        {"working out the piece", Where::worker, 3},
        {"joining the piece", Where::join, 3},
        {"making a worker", Where::makingAWorker, 1},
        {"reading the piece", Where::reading, 3},
    };
    for (const auto& [why, where, line] : cases) {
        for (const unsigned threads : {1U, 2U, 8U}) {
            SCOPED_TRACE(testing::Message() << why << ", " << threads << " threads");
            EXPECT_EQ(read(text, where, threads),
                      (Failure{line, "out of memory while reading this line"}));
        }
    }
}

}  // namespace
}  // namespace io
