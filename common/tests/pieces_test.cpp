#include "pieces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "piecewise_input.hpp"

namespace pieces {
namespace {

bool endsLine(char c) {
    return c == '\n';
}

struct Run {
    std::vector<std::string> pieces;  // what was joined, in order
    int error = 0;
    bool threw = false;
};

struct Trouble {
    int errorAtEnd = 0;           // what the source fails with once the text is read
    std::string_view refused{};   // `join` refuses the piece that holds this
    std::string_view throwsAt{};  // the worker throws on the piece that holds this
};

bool holds(std::string_view piece, std::string_view part) {
    return !part.empty() && piece.find(part) != std::string_view::npos;
}

// Reads `text` the given way, in pieces that end after a line end.
Run piecesOf(std::string_view text, const testsupport::ReadingWay& way,
             const Trouble& trouble = {}) {
    testsupport::StringSource source(text, way, trouble.errorAtEnd);
    const auto makeWorker = [&trouble] {
        return [&trouble](std::string_view piece) {
            if (holds(piece, trouble.throwsAt)) {
                throw std::runtime_error("thrown");
            }
            return std::string(piece);
        };
    };
    Run run;
    try {
        run.error = forEachPiece(source, way.plan, endsLine, makeWorker, [&](std::string&& piece) {
            const bool accepted = !holds(piece, trouble.refused);
            run.pieces.push_back(std::move(piece));
            return accepted;
        });
    } catch (const std::runtime_error&) {
        run.threw = true;
    }
    return run;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const auto& piece : pieces) {
        all += piece;
    }
    return all;
}

bool endsEveryPieceButTheLast(const std::vector<std::string>& pieces) {
    return pieces.empty() ||
           std::all_of(pieces.begin(), pieces.end() - 1,
                       [](const std::string& piece) { return piece.ends_with('\n'); });
}

const std::string lines = "one\ntwo\n\nthree four\nfive six seven eight nine\nten";

TEST(ForEachPiece, CutsAfterAnEndAndJoinsEveryByteInOrder) {
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        const auto run = piecesOf(lines, way);
        EXPECT_EQ(run.error, 0);
        EXPECT_EQ(joined(run.pieces), lines);
        EXPECT_TRUE(endsEveryPieceButTheLast(run.pieces));
    }
}

TEST(ForEachPiece, JoinsNothingAfterAPieceItRefuses) {
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        const auto run = piecesOf(lines, way, {.refused = "three"});
        EXPECT_EQ(run.error, 0);
        EXPECT_TRUE(!run.pieces.empty() && holds(run.pieces.back(), "three"));
        EXPECT_TRUE(lines.starts_with(joined(run.pieces)));
    }
}

TEST(ForEachPiece, GivesTheReadErrorAfterTheWholeLinesBeforeIt) {
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        const auto run = piecesOf(lines, way, {.errorAtEnd = EIO});
        EXPECT_EQ(run.error, EIO);
        EXPECT_EQ(joined(run.pieces), lines.substr(0, lines.rfind('\n') + 1));
    }
}

TEST(ForEachPiece, RethrowsWhatTheWorkThrowsOnceThePiecesBeforeAreJoined) {
    // With pieces of a byte, each piece grows to the next line end, so the pieces before the
    // one that throws are all the lines before.
    const std::string before = lines.substr(0, lines.find("five"));
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        const auto run = piecesOf(lines, way, {.throwsAt = "five"});
        EXPECT_TRUE(run.threw);
        const auto seen = joined(run.pieces);
        EXPECT_TRUE(way.plan.pieceSize == 1 ? seen == before : before.starts_with(seen));
        EXPECT_TRUE(endsEveryPieceButTheLast(run.pieces) && (seen.empty() || seen.ends_with('\n')));
    }
}

TEST(InParallel, GivesTheResultsInOrder) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{9}}) {
        std::vector<std::size_t> expected(count);
        for (std::size_t index = 0; index < count; ++index) {
            expected[index] = index * index;
        }
        EXPECT_EQ(inParallel(count, [](std::size_t index) { return index * index; }), expected);
    }
}

TEST(InParallel, RethrowsWhatATaskThrows) {
    const auto task = [](std::size_t index) {
        if (index == 2) {
            throw std::runtime_error("two");
        }
        return index;
    };
    EXPECT_THROW(inParallel(4, task), std::runtime_error);
}

}  // namespace
}  // namespace pieces
