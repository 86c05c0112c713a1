#include "reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "piecewise_input.hpp"
#include "soft_limit.hpp"

namespace reader {
namespace {

// Lines, each piece run into its text, with a failure for a line that says "bad".
const Items lines = {
    .endsItem = [](char c) { return c == '\n'; },
    .start = [](std::string_view /*start*/) { return ItemStart::readOn; },
};

struct PieceText {
    std::string text;
    std::optional<PieceFailure> failure;
};

// Where memory runs out: nowhere, in a worker's reading of the piece that holds "three", in
// preparing to join it, in making a worker, or in reading it; or in preparing to join it only the
// first time, as where the work of other threads held the memory.
enum class Where { nowhere, worker, join, makingAWorker, reading, firstJoin };

// Joins pieces of lines, and runs out of memory preparing for the piece that holds "three" where
// asked.
class LineJoiner {
  public:
    explicit LineJoiner(Where where) : where_(where) {}

    std::optional<std::string> prepare(const PieceText& piece) {
        if (piece.text.find("three") != std::string::npos &&
            (where_ == Where::join || std::exchange(firstJoin_, false))) {
            throw std::bad_alloc();
        }
        return std::nullopt;
    }
    void add(const PieceText& piece) noexcept {
        lineEnds_ += std::count(piece.text.begin(), piece.text.end(), '\n');
    }
    [[nodiscard]] std::int64_t lineReached() const { return lineEnds_ + 1; }

  private:
    Where where_;
    bool firstJoin_ = where_ == Where::firstJoin;
    std::int64_t lineEnds_ = 0;
};

// A source that runs out of memory once it reaches "three".
class SourceShortOfMemory : public Source {
  public:
    SourceShortOfMemory(std::string_view text, const testsupport::ReadingWay& way, Where where)
        : text_(text), source_(text, way), where_(where) {}

    ReadResult read(std::span<char> into) override {
        const std::size_t three = text_.find("three");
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

struct Outcome {
    std::optional<Failure> failure;
    std::int64_t lineReached = 0;

    bool operator==(const Outcome&) const = default;
};

Outcome readLines(std::string_view text, Where where, unsigned threads) {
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
                const auto line = std::count(piece.begin(), piece.begin() + bad, '\n') + 1;
                result.failure = PieceFailure{line, "bad line"};
            }
            return result;
        };
    };
    LineJoiner joiner(where);
    const auto failure = read(source, way.plan, lines, makeWorker, joiner);
    return {failure, joiner.lineReached()};
}

// Pieces of 12 bytes: "one\ntwo\n", "nine\nthree\n", ...
const std::string text = "one\ntwo\nnine\nthree\nfour\nfive\nsix\nseven\n";

TEST(Read, NamesTheLineOfAFailureInTheFile) {
    for (const unsigned threads : {1U, 2U, 8U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        EXPECT_EQ(readLines(text, Where::nowhere, threads), (Outcome{std::nullopt, 9}));
        EXPECT_EQ(readLines(text + "eight\nnine bad\nten\n", Where::nowhere, threads).failure,
                  (Failure{10, "bad line"}));
    }
}

TEST(Read, JoinsAPieceOnceWhereMemoryRanOutInPreparingToJoinIt) {
    for (const unsigned threads : {1U, 2U, 8U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        // Alone from the start, a run has no other threads to stop, and the memory runs out.
        const Outcome alone{Failure{3, "out of memory while reading this line"}, 3};
        // On several threads, the work goes on alone and prepares the piece again.
        const Outcome shared{std::nullopt, 9};
        EXPECT_EQ(readLines(text, Where::firstJoin, threads), (threads == 1 ? alone : shared));
    }
}

TEST(Read, NamesTheLineReadWhereverTheMemoryRunsOut) {
    struct Case {
        const char* why;
        Where where;
        std::int64_t line;
    };
    const std::vector<Case> cases = {
        {"running the piece", Where::worker, 3},
        {"preparing to join the piece", Where::join, 3},
        {"making a worker", Where::makingAWorker, 1},
        {"reading the piece", Where::reading, 3},
    };
    for (const auto& [why, where, line] : cases) {
        for (const unsigned threads : {1U, 2U, 8U}) {
            SCOPED_TRACE(testing::Message() << why << ", " << threads << " threads");
            EXPECT_EQ(readLines(text, where, threads).failure,
                      (Failure{line, "out of memory while reading this line"}));
        }
    }
}

#ifdef __linux__
// Pieces of one line each, which gives how many have been cut before each read, and how many are
// out: cut and not yet joined.
class PiecesOut {
  public:
    static constexpr std::size_t lineBytes = 12;

    explicit PiecesOut(std::size_t count) : text_(linesOf(count)), source_(text_, way_) {}

    std::size_t most(unsigned threads) {
        struct Joiner {
            PiecesOut* counts;
            static std::optional<std::string> prepare(const PieceText& /*piece*/) {
                return std::nullopt;
            }
            void add(const PieceText& /*piece*/) const noexcept { ++counts->joined_; }
            [[nodiscard]] std::int64_t lineReached() const {
                return static_cast<std::int64_t>(counts->joined_) + 1;
            }
        } joiner{this};
        // The workers take their time, so that the reading runs ahead of them where it may.
        const auto makeWorker = [] {
            return [](std::string_view piece) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return PieceText{std::string(piece), std::nullopt};
            };
        };
        Counting counting(*this);
        EXPECT_EQ(
            read(counting, {.pieceSize = lineBytes, .threads = threads}, lines, makeWorker, joiner),
            std::nullopt);
        return most_;
    }

  private:
    static std::string linesOf(std::size_t count) {
        std::string all;
        for (std::size_t line = 0; line < count; ++line) {
            all += "eleven char\n";
        }
        return all;
    }

    struct Counting : Source {
        explicit Counting(PiecesOut& counts) : counts_(counts) {}
        ReadResult read(std::span<char> into) override {
            // The pieces before the one being read have all been cut.
            const std::size_t cut = counts_.given_ / lineBytes;
            counts_.most_ = std::max(counts_.most_, cut - counts_.joined_);
            const auto result = counts_.source_.read(into.first(std::min(into.size(), lineBytes)));
            counts_.given_ += result.size;
            return result;
        }
        PiecesOut& counts_;
    };

    std::string text_;
    testsupport::ReadingWay way_{lineBytes, {.pieceSize = lineBytes, .threads = 1}};
    testsupport::StringSource source_;
    std::size_t given_ = 0;
    std::size_t joined_ = 0;
    std::size_t most_ = 0;
};

TEST(Read, ReadsAPieceForEachThreadAndOneMoreAheadUnderALimitOnMemory) {
    const testsupport::SoftLimit limit(RLIMIT_DATA, testsupport::beyondAnyMemory);
    if (!limit.held()) {
        GTEST_SKIP() << "this system keeps no such limit, as an emulator of another may not";
    }
    for (const unsigned threads : {2U, 4U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        EXPECT_LE(PiecesOut(64).most(threads), threads + 1);
    }
}
#endif

}  // namespace
}  // namespace reader
