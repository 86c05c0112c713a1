#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "address_space.hpp"
#include "every_way.hpp"
#include "piecewise_input.hpp"
#include "reader.hpp"
#include "soft_limit.hpp"

namespace reader {
namespace {

// Lines whose first byte x refuses them, once ten bytes of them are in.
const Items lines = {
    .endsItem = [](char c) { return c == '\n'; },
    .start =
        [](std::string_view start) {
            return start.size() >= 10 && start[0] == 'x' ? ItemStart::refused : ItemStart::readOn;
        },
};

struct Run {
    std::vector<std::string> pieces;  // what was joined, in order
    std::optional<Failure> failure;
    bool threw = false;

    [[nodiscard]] bool ranOutOfMemory() const {
        return failure && failure->what == "out of memory while reading this line";
    }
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

struct PieceText {
    std::string text;
    std::optional<PieceFailure> failure;
};

// Keeps the pieces' texts in order, and refuses the piece that holds what `trouble` says.
class TextJoiner {
  public:
    TextJoiner(Run& run, const Trouble& trouble) : run_(run), trouble_(trouble) {}

    [[nodiscard]] std::optional<std::string> prepare(const PieceText& piece) {
        if (holds(piece.text, trouble_.refused)) {
            return "refused";
        }
        run_.pieces.reserve(run_.pieces.size() + 1);
        return std::nullopt;
    }
    void add(PieceText& piece) noexcept {
        lineEnds_ += std::count(piece.text.begin(), piece.text.end(), '\n');
        run_.pieces.push_back(std::move(piece.text));
    }
    [[nodiscard]] std::int64_t lineReached() const { return lineEnds_ + 1; }

  private:
    Run& run_;
    const Trouble& trouble_;
    std::int64_t lineEnds_ = 0;
};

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
            return PieceText{std::string(piece), std::nullopt};
        };
    };
    Run run;
    TextJoiner joiner(run, trouble);
    try {
        run.failure = read(source, way.plan, lines, makeWorker, joiner);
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

TEST(Read, CutsTheSamePiecesWhateverTheThreadsAndReads) {
    testsupport::checkEachWayUntilAFault(
        testsupport::manyWaysOfReading(), [&](const testsupport::ReadingWay& way) {
            const auto run = piecesOf(text, way);
            EXPECT_EQ(run.failure, std::nullopt);
            EXPECT_EQ(joined(run.pieces), text);
            EXPECT_TRUE(endsEveryPieceButTheLast(run.pieces));
            EXPECT_EQ(run.pieces, piecesOnOneThread(text, way.plan.pieceSize));
        });
}

TEST(Read, CutsTheSamePiecesWhereTheirBuffersTakeSlotsOfHugePages) {
    // The test process's own limit against a runaway would count as one.
    const testsupport::WithoutTheTestsLimit unlimited;
    // Beyond its first huge page, which pieces of 64 KiB fill 32 to a block, the input's new
    // buffers take slots; a line of more than a piece grows its buffer out of its slot.
    std::string input;
    for (int line = 0; input.size() < (std::size_t{5} << 20U); ++line) {
        input +=
            std::to_string(line) + (line % 1000 == 999 ? std::string(200'000, 'x') : "") + '\n';
    }
    for (const unsigned threads : {1U, 4U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const auto run =
            piecesOf(input, {std::size_t{1} << 20U, {.pieceSize = 64 << 10, .threads = threads}});
        EXPECT_EQ(run.failure, std::nullopt);
        EXPECT_EQ(joined(run.pieces), input);
        EXPECT_EQ(run.pieces, piecesOnOneThread(input, 64 << 10));
    }
}

// Whether each piece of `input`, cut in pieces of `pieceSize` each in a new buffer of its own, as
// the reader cuts them where no spent piece serves again, lies in a slot of `slots`.
std::vector<bool> piecesInSlots(std::string_view input, std::size_t pieceSize, PieceMemory& slots) {
    testsupport::StringSource source(input,
                                     {std::string::npos, {.pieceSize = pieceSize, .threads = 1}});
    Cutter cutter(source, pieceSize, lines, slots);
    std::vector<Piece> pieces;
    std::vector<bool> inSlots;
    for (Piece piece; cutter.next(piece); piece = Piece{}) {
        inSlots.push_back(slots.holds(piece.buffer.data()));
        pieces.push_back(std::move(piece));
    }
    return inSlots;
}

TEST(Cutter, PutsTheBuffersOfPiecesBeyondTheFirstHugePageInSlotsUnlessALimitIsSet) {
    // The test process's own limit against a runaway would count as one.
    const testsupport::WithoutTheTestsLimit unlimited;
    // Twelve pieces of 256 KiB, eight to a huge page: the first eight fill the input's first
    // huge page, each in memory of its own, and the four after them take slots of a block.
    constexpr std::size_t pieceSize = std::size_t{256} << 10U;
    std::string input;
    while (input.size() < 12 * pieceSize) {
        input += "abcdefghijklmno\n";
    }
    const std::vector<bool> firstPageAlone = {false, false, false, false, false, false,
                                              false, false, true,  true,  true,  true};
    const auto slotsOffered = [](PieceMemory& slots) {
        char* const slot = slots.take();
        if (slot != nullptr) {
            slots.giveBack(slot);
        }
        return slot != nullptr;
    };
    {
        PieceMemory slots(pieceSize);
        if (!slotsOffered(slots)) {
            GTEST_SKIP() << "this system offers no huge pages for slots, or a limit is set";
        }
        ASSERT_EQ(slots.blockBytes(), 8 * pieceSize);
        EXPECT_EQ(piecesInSlots(input, pieceSize, slots), firstPageAlone);
    }
#ifdef __linux__
    // Under a limit on address space, set while the memory for the slots is made, no piece takes
    // a slot.
    const bool limitKept = testsupport::underALimitOnAddressSpace([&] {
        PieceMemory limited(pieceSize);
        EXPECT_FALSE(slotsOffered(limited));
        EXPECT_EQ(piecesInSlots(input, pieceSize, limited), std::vector<bool>(12, false));
    });
    if (!limitKept) {
        GTEST_SKIP() << "this system keeps no limit on address space, as an emulator of another "
                        "may not";
    }
#endif
}

TEST(Reusable, KeepsTheBufferOfASpentPieceUnlessItGrewForALongItem) {
    constexpr std::size_t pieceSize = 64;
    for (const std::size_t size : {pieceSize, pieceSize + 1, 4 * pieceSize}) {
        Piece spent;
        spent.buffer.grow(size, 0, nullptr);
        const Piece next = reusable(std::move(spent), pieceSize);
        EXPECT_EQ(next.buffer.size(), size <= pieceSize ? size : 0) << size << " bytes";
    }
    EXPECT_EQ(reusable(std::nullopt, pieceSize).buffer.size(), 0U);
}

TEST(PiecesOut, AreOf32MBAtLeastTwoForEachThreadAndNoMoreThanAFewHundred) {
    struct Case {
        std::size_t pieceSize;
        unsigned threads;
        std::size_t out;
    };
    const std::vector<Case> table = {
        {std::size_t{256} << 10U, 15, 128},
        {std::size_t{1} << 20U, 15, 32},
        {std::size_t{1} << 20U, 40, 80},
        {std::size_t{64} << 20U, 1, 2},
        {64, 4, 264},
    };
    for (const auto& [pieceSize, threads, out] : table) {
        EXPECT_EQ(piecesOut({.pieceSize = pieceSize, .threads = threads}), out)
            << "pieces of " << pieceSize << " bytes, " << threads << " threads";
    }
}

TEST(Cutter, CutsAfterTheLastLineEndOfAFullPiece) {
    EXPECT_EQ(piecesOnOneThread("ab\ncd\nef\n", 7), (std::vector<std::string>{"ab\ncd\n", "ef\n"}));
    // A piece without a line end grows to twice its size until it has one, and what follows its
    // last line end begins the next, more than a piece's size of it where the line was long.
    EXPECT_EQ(piecesOnOneThread("abcdefg\nhijklmnopq", 2),
              (std::vector<std::string>{"abcdefg\n", "hijklmnopq"}));
    const std::string overTwoPieces(600, 'b');
    const std::string overAPiece(700, 'a');
    EXPECT_EQ(piecesOnOneThread(overTwoPieces + "\n" + overAPiece + "\nc", 256),
              (std::vector<std::string>{overTwoPieces + "\n", overAPiece + "\nc"}));
}

TEST(Cutter, ReadsNoMoreOnceAReadSaysTheInputEnded) {
    // Reads of 4 bytes, the last of them short and saying that the input ended; the source fails
    // any read after that.
    for (const std::size_t pieceSize : {2U, 3U, 64U}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << pieceSize << " bytes");
        testsupport::StringSource source(text, {4, {.pieceSize = pieceSize, .threads = 1}});
        PieceMemory slots(pieceSize);
        Cutter cutter(source, pieceSize, lines, slots);
        Piece piece;
        std::string all;
        while (cutter.next(piece)) {
            EXPECT_EQ(piece.error, 0);
            all += piece.bytes;
        }
        EXPECT_EQ(all, text);
    }
}

TEST(Read, JoinsNothingFromThePieceItRefusesOn) {
    testsupport::checkEachWayUntilAFault(
        testsupport::manyWaysOfReading(), [&](const testsupport::ReadingWay& way) {
            const auto run = piecesOf(text, way, {.refused = "three"});
            EXPECT_EQ(run.pieces, piecesBefore(text, way.plan.pieceSize, "three"));
            // The refusal names the line that reading has reached: the first of the piece refused.
            const std::string before = joined(run.pieces);
            EXPECT_EQ(run.failure,
                      (Failure{std::count(before.begin(), before.end(), '\n') + 1, "refused"}));
        });
}

TEST(Read, GivesTheReadErrorAfterTheWholeLinesBeforeIt) {
    testsupport::checkEachWayUntilAFault(
        testsupport::manyWaysOfReading(), [&](const testsupport::ReadingWay& way) {
            const auto run = piecesOf(text, way, {.errorAtEnd = EIO});
            EXPECT_EQ(run.failure, (Failure{std::nullopt, std::strerror(EIO)}));
            EXPECT_EQ(joined(run.pieces), text.substr(0, text.rfind('\n') + 1));
        });
}

TEST(Read, RethrowsWhatTheWorkThrowsOnceThePiecesBeforeAreJoined) {
    testsupport::checkEachWayUntilAFault(
        testsupport::manyWaysOfReading(), [&](const testsupport::ReadingWay& way) {
            const auto run = piecesOf(text, way, {.throwsAt = "five"});
            EXPECT_TRUE(run.threw);
            EXPECT_EQ(run.pieces, piecesBefore(text, way.plan.pieceSize, "five"));
        });
}

// Whether the pieces are the start of `input` up to part of the stretch of x, and no further.
bool endInTheRefusedItem(const std::vector<std::string>& pieces, std::string_view input) {
    const std::string all = joined(pieces);
    return !pieces.empty() && pieces.back().ends_with("xxxxxxxxxx") &&
           all.size() < input.find("\nnever") && input.starts_with(all);
}

TEST(Read, StopsReadingAnItemThatIsRefusedAlready) {
    const std::string input = "ok\n" + std::string(1000, 'x') + "\nnever read\n";
    testsupport::checkEachWayUntilAFault(testsupport::manyWaysOfReading(),
                                         [&](const testsupport::ReadingWay& way) {
                                             const auto run = piecesOf(input, way);
                                             EXPECT_EQ(run.failure, std::nullopt);
                                             EXPECT_TRUE(endInTheRefusedItem(run.pieces, input));
                                         });
}

// Lines, one of which needs the memory of the run to itself.
std::string linesWithOneBig() {
    std::string all;
    for (int line = 0; line < 400; ++line) {
        all += line == 200 ? "big\n" : "line\n";
    }
    return all;
}

TEST(Read, RunsAPieceAgainAloneWhereItRanOutOfMemoryWhileTheWorkWasShared) {
    const std::string input = linesWithOneBig();
    for (const unsigned threads : {1U, 2U, 8U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const testsupport::ReadingWay way{std::string::npos, {.pieceSize = 64, .threads = threads}};
        const auto run = piecesOf(input, way, {.needsMemoryAlone = "big"});
        EXPECT_EQ(run.failure, std::nullopt);
        EXPECT_EQ(joined(run.pieces), input);
    }
}

TEST(Read, GivesOutOfMemoryWhereAPieceRunsOutAlone) {
    const std::string input = linesWithOneBig();
    for (const unsigned threads : {1U, 2U, 8U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const testsupport::ReadingWay way{std::string::npos, {.pieceSize = 64, .threads = threads}};
        const auto run =
            piecesOf(input, way, {.needsMemoryAlone = "big", .alwaysOutOfMemory = true});
        EXPECT_TRUE(run.ranOutOfMemory());
        EXPECT_EQ(run.pieces, piecesBefore(input, 64, "big"));
    }
}

TEST(Read, GivesOutOfMemoryAfterThePiecesBeforeWhereAPieceCannotBeHeld) {
    const Trouble outOfMemory{.readsOutOfMemoryFrom = 12};
    testsupport::checkEachWayUntilAFault(
        testsupport::manyWaysOfReading(), [&](const testsupport::ReadingWay& way) {
            const auto run = piecesOf(text, way, outOfMemory);
            EXPECT_TRUE(run.ranOutOfMemory());
            EXPECT_TRUE(text.substr(0, 12).starts_with(joined(run.pieces)));
            EXPECT_TRUE(run.pieces.empty() || run.pieces.back().ends_with('\n'));
            const testsupport::ReadingWay oneThread{way.chunkSize, {way.plan.pieceSize, 1}};
            EXPECT_EQ(run.pieces, piecesOf(text, oneThread, outOfMemory).pieces);
        });
}

}  // namespace
}  // namespace reader
