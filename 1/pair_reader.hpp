#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "arena.hpp"
#include "failure.hpp"
#include "integer_list.hpp"
#include "pieces.hpp"
#include "spread.hpp"
#include "text.hpp"

namespace pairscore {

using io::Failure;

// Whether the first bytes of a white-space-free token that goes on after them already decide that
// it is refused, whatever follows, with the whole message about it. A token may hold several
// numbers, each ended by a byte that cannot continue it, such as 1-2 or 12abc.
bool tokenStartRefused(std::string_view tokenStart);

// Numbers are read in pieces that end in white space, so that no number is cut.
inline constexpr pieces::Items wholeNumbers = {
    .endsItem = text::isSpace,
    .refusedAlready = tokenStartRefused,
};

// The numbers of one piece of the file, in order, taken in turn into two lists, and each list
// spread over the partitions that count them. Whether the first of them is a left or a right
// number depends on how many came before, which only the pieces before know. Each list takes its
// nodes, and its spread its numbers, from an arena of its own, which goes back to the pool with
// the piece unless the piece is joined into the columns.
struct PieceNumbers {
    explicit PieceNumbers(memory::ArenaPool& pool)
        : firstMemory(pool),
          secondMemory(pool),
          first(emptyListIn(firstMemory.arena())),
          second(emptyListIn(secondMemory.arena())) {}

    memory::ArenaLease firstMemory;
    memory::ArenaLease secondMemory;
    IntegerList first;   // the piece's 1st, 3rd, 5th ... numbers
    IntegerList second;  // its 2nd, 4th ... numbers
    std::optional<SpreadNumbers> firstSpread;
    std::optional<SpreadNumbers> secondSpread;
    std::int64_t lineEnds = 0;
    std::int64_t lastNumberLine = 0;  // the line of its last number, counted in the piece
    // What is wrong with the first token that is no 32-bit number, its line counted in the piece.
    std::optional<Failure> failure;
};

// Reads pieces of the file on one thread.
class PieceReader {
  public:
    // Each piece's lists take their nodes from arenas of `pool`, and are spread over
    // `partitions` partitions.
    PieceReader(memory::ArenaPool& pool, std::size_t partitions)
        : pool_(pool), partitions_(partitions) {}

    // Reads the white-space-separated integers of `piece`, and spreads each list over the
    // partitions. A list's nodes lie together, in runs that are walked at the speed of memory,
    // and its arena takes little more than the piece's numbers need, however many threads read.
    PieceNumbers operator()(std::string_view piece);

  private:
    memory::ArenaPool& pool_;
    std::size_t partitions_;
    FewCounts few_;
};

// Takes the numbers of the pieces of a file, in file order, into two columns: the first of each
// pair into `listOne`, the second into `listTwo`. The lists' nodes move over from the pieces'
// lists, so all their arenas must be of one pool.
class ColumnBuilder {
  public:
    ColumnBuilder(IntegerList& listOne, IntegerList& listTwo)
        : listOne_(listOne), listTwo_(listTwo) {}

    // Adds the next piece, which has no failure, and keeps its memory for the columns.
    void add(PieceNumbers& piece);
    // Ends the input: a number left without a partner is refused.
    [[nodiscard]] std::optional<Failure> finish() const;

    // The line that reading has reached.
    [[nodiscard]] std::int64_t lineReached() const { return lineEnds_ + 1; }

    // The columns as the counting takes them: spread over its partitions, a piece at a time.
    [[nodiscard]] SpreadColumn spreadOfListOne() const { return listOneSpread_; }
    [[nodiscard]] SpreadColumn spreadOfListTwo() const { return listTwoSpread_; }

  private:
    IntegerList& listOne_;
    IntegerList& listTwo_;
    std::vector<SpreadNumbers> listOneSpread_;
    std::vector<SpreadNumbers> listTwoSpread_;
    std::uint64_t numbers_ = 0;
    std::int64_t lineEnds_ = 0;
    std::int64_t lastNumberLine_ = 0;
};

// How input.txt is read on this machine: in pieces of a megabyte.
inline pieces::Plan plan() {
    return pieces::planForThisMachine(std::size_t{1} << 20U);
}

// Reads all of `source` into the columns, in pieces worked out on the threads of `plan`, whose
// lists take their nodes from arenas of `pool`, spread over the partitions for the threads of
// `plan`. Returns the first failure in file order.
std::optional<Failure> readColumns(pieces::Source& source, const pieces::Plan& plan,
                                   memory::ArenaPool& pool, ColumnBuilder& columns);

}  // namespace pairscore
