#include "pieces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "piecewise_input.hpp"

namespace pieces {
namespace {

// Lines whose first byte x refuses them, once ten bytes of them are in.
const Items lines = {
    .endsItem = [](char c) { return c == '\n'; },
    .refusedAlready = [](std::string_view start) { return start.size() >= 10 && start[0] == 'x'; },
};

struct Run {
    std::vector<std::string> pieces;  // what was joined, in order
    int error = 0;
    bool threw = false;
    bool ranOutOfMemory = false;
};

struct Trouble {
    int errorAtEnd = 0;           // what the source fails with once the text is read
    std::string_view refused{};   // `join` refuses the piece that holds this
    std::string_view throwsAt{};  // the worker throws on the piece that holds this
    // The worker runs out of memory on a piece that holds this where it works on another thread
    // than the reading one, as where threads share the work, or always.
    std::string_view needsMemoryAlone{};
    bool alwaysOutOfMemory = false;
    // Reading past this many bytes runs out of memory.
    std::size_t readsOutOfMemoryFrom = std::string::npos;
};

// A source that runs out of memory, as a piece's buffer that cannot grow does, where `trouble`
// says.
class SourceShortOfMemory : public Source {
  public:
    SourceShortOfMemory(std::string_view text, const testsupport::ReadingWay& way,
                        const Trouble& trouble)
        : text_(text, way, trouble.errorAtEnd), trouble_(trouble) {}

    ReadResult read(std::span<char> into) override {
        if (given_ >= trouble_.readsOutOfMemoryFrom) {
            throw std::bad_alloc();
        }
        const std::size_t before = trouble_.readsOutOfMemoryFrom - given_;
        const auto result = text_.read(into.first(std::min(into.size(), before)));
        given_ += result.size;
        return result;
    }

  private:
    testsupport::StringSource text_;
    const Trouble& trouble_;
    std::size_t given_ = 0;
};

bool holds(std::string_view piece, std::string_view part) {
    return !part.empty() && piece.find(part) != std::string_view::npos;
}

// Reads `text` the given way, in pieces of lines.
Run piecesOf(std::string_view text, const testsupport::ReadingWay& way,
             const Trouble& trouble = {}) {
    SourceShortOfMemory source(text, way, trouble);
    const auto reading = std::this_thread::get_id();
    const auto makeWorker = [&trouble, reading] {
        return [&trouble, reading](std::string_view piece) {
            if (holds(piece, trouble.needsMemoryAlone) &&
                (trouble.alwaysOutOfMemory || std::this_thread::get_id() != reading)) {
                throw std::bad_alloc();
            }
            if (holds(piece, trouble.throwsAt)) {
                throw std::runtime_error("thrown");
            }
            return std::string(piece);
        };
    };
    Run run;
    try {
        run.error = forEachPiece(source, way.plan, lines, makeWorker, [&](std::string& piece) {
            const bool accepted = !holds(piece, trouble.refused);
            run.pieces.push_back(std::move(piece));
            return accepted;
        });
    } catch (const std::runtime_error&) {
        run.threw = true;
    } catch (const std::bad_alloc&) {
        run.ranOutOfMemory = true;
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

const std::string text = "one\ntwo\n\nthree four\nfive six seven eight nine\nten";

// The same pieces as one thread reading the whole input at once, for the same piece size.
std::vector<std::string> piecesOnOneThread(std::string_view input, std::size_t pieceSize) {
    return piecesOf(input, {std::string::npos, {.pieceSize = pieceSize, .threads = 1}}).pieces;
}

// The pieces of `input` before the first that holds `part`, as one thread cuts them.
std::vector<std::string> piecesBefore(std::string_view input, std::size_t pieceSize,
                                      std::string_view part) {
    auto pieces = piecesOnOneThread(input, pieceSize);
    pieces.erase(std::find_if(pieces.begin(), pieces.end(),
                              [part](const std::string& piece) { return holds(piece, part); }),
                 pieces.end());
    return pieces;
}

TEST(ForEachPiece, CutsTheSamePiecesWhateverTheThreadsAndReads) {
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        const auto run = piecesOf(text, way);
        EXPECT_EQ(run.error, 0);
        EXPECT_EQ(joined(run.pieces), text);
        EXPECT_TRUE(endsEveryPieceButTheLast(run.pieces));
        EXPECT_EQ(run.pieces, piecesOnOneThread(text, way.plan.pieceSize));
    }
}

TEST(ForEachPiece, CutsAfterTheLastLineEndOfAFullPiece) {
    EXPECT_EQ(piecesOnOneThread("ab\ncd\nef\n", 7), (std::vector<std::string>{"ab\ncd\n", "ef\n"}));
    // A piece without a line end grows to twice its size until it has one.
    EXPECT_EQ(piecesOnOneThread("abcdefg\nhijklmnopq", 2),
              (std::vector<std::string>{"abcdefg\n", "hijklmnopq"}));
}

TEST(Cutter, ReadsNoMoreOnceAReadSaysTheInputEnded) {
    // Reads of 4 bytes, the last of them short and saying that the input ended; the source fails
    // any read after that.
    for (const std::size_t pieceSize : {2U, 3U, 64U}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << pieceSize << " bytes");
        testsupport::StringSource source(text, {4, {.pieceSize = pieceSize, .threads = 1}});
        Cutter cutter(source, pieceSize, lines);
        Piece piece;
        std::string all;
        while (cutter.next(piece)) {
            EXPECT_EQ(piece.error, 0);
            all += piece.bytes;
        }
        EXPECT_EQ(all, text);
    }
}

TEST(ForEachPiece, JoinsNothingAfterAPieceItRefuses) {
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        const auto run = piecesOf(text, way, {.refused = "three"});
        EXPECT_EQ(run.error, 0);
        EXPECT_TRUE(!run.pieces.empty() && holds(run.pieces.back(), "three"));
        EXPECT_TRUE(text.starts_with(joined(run.pieces)));
    }
}

TEST(ForEachPiece, GivesTheReadErrorAfterTheWholeLinesBeforeIt) {
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        const auto run = piecesOf(text, way, {.errorAtEnd = EIO});
        EXPECT_EQ(run.error, EIO);
        EXPECT_EQ(joined(run.pieces), text.substr(0, text.rfind('\n') + 1));
    }
}

TEST(ForEachPiece, RethrowsWhatTheWorkThrowsOnceThePiecesBeforeAreJoined) {
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        const auto run = piecesOf(text, way, {.throwsAt = "five"});
        EXPECT_TRUE(run.threw);
        EXPECT_EQ(run.pieces, piecesBefore(text, way.plan.pieceSize, "five"));
    }
}

// Whether the pieces are the start of `input` up to part of the run of x, and no further.
bool endInTheRefusedItem(const std::vector<std::string>& pieces, std::string_view input) {
    const std::string all = joined(pieces);
    return !pieces.empty() && pieces.back().ends_with("xxxxxxxxxx") &&
           all.size() < input.find("\nnever") && input.starts_with(all);
}

TEST(ForEachPiece, StopsReadingAnItemThatIsRefusedAlready) {
    const std::string input = "ok\n" + std::string(1000, 'x') + "\nnever read\n";
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        const auto run = piecesOf(input, way);
        EXPECT_EQ(run.error, 0);
        EXPECT_TRUE(endInTheRefusedItem(run.pieces, input));
    }
}

// Lines, one of which needs the memory of the run to itself.
std::string linesWithOneBig() {
    std::string all;
    for (int line = 0; line < 400; ++line) {
        all += line == 200 ? "big\n" : "line\n";
    }
    return all;
}

TEST(ForEachPiece, WorksOutAPieceAgainAloneWhereItRanOutOfMemoryWhileTheWorkWasShared) {
    const std::string input = linesWithOneBig();
    for (const unsigned threads : {1U, 2U, 8U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const testsupport::ReadingWay way{std::string::npos, {.pieceSize = 64, .threads = threads}};
        const auto run = piecesOf(input, way, {.needsMemoryAlone = "big"});
        EXPECT_FALSE(run.ranOutOfMemory);
        EXPECT_EQ(joined(run.pieces), input);
    }
}

TEST(ForEachPiece, GivesOutOfMemoryWhereAPieceRunsOutAlone) {
    const std::string input = linesWithOneBig();
    for (const unsigned threads : {1U, 2U, 8U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const testsupport::ReadingWay way{std::string::npos, {.pieceSize = 64, .threads = threads}};
        const auto run =
            piecesOf(input, way, {.needsMemoryAlone = "big", .alwaysOutOfMemory = true});
        EXPECT_TRUE(run.ranOutOfMemory);
        EXPECT_EQ(run.pieces, piecesBefore(input, 64, "big"));
    }
}

TEST(ForEachPiece, GivesOutOfMemoryAfterThePiecesBeforeWhereAPieceCannotBeHeld) {
    const Trouble outOfMemory{.readsOutOfMemoryFrom = 12};
    for (const auto& way : testsupport::manyWaysOfReading()) {
        SCOPED_TRACE(testing::Message() << way);
        const auto run = piecesOf(text, way, outOfMemory);
        EXPECT_TRUE(run.ranOutOfMemory);
        EXPECT_TRUE(text.substr(0, 12).starts_with(joined(run.pieces)));
        EXPECT_TRUE(run.pieces.empty() || run.pieces.back().ends_with('\n'));
        const testsupport::ReadingWay oneThread{way.chunkSize, {way.plan.pieceSize, 1}};
        EXPECT_EQ(run.pieces, piecesOf(text, oneThread, outOfMemory).pieces);
    }
}

}  // namespace
}  // namespace pieces
