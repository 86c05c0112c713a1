#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "columns.hpp"
#include "integer_list.hpp"
#include "pieces.hpp"
#include "program_io.hpp"
#include "text.hpp"

namespace pairscore {

using io::Failure;

// Whether the first bytes of a token already show that it cannot start a number, with the whole
// quote of the message about it.
bool tokenRefused(std::string_view tokenStart);

// Numbers are read in pieces that end in white space, so that no number is cut.
inline constexpr pieces::Items wholeNumbers = {
    .endsItem = text::isSpace,
    .refusedAlready = tokenRefused,
};

// The numbers of one piece of the file, in order, taken in turn into two lists. Whether the first
// of them is a left or a right number depends on how many came before, which only the pieces
// before know.
struct PieceNumbers {
    PieceNumbers(memory::Arena& firstArena, memory::Arena& secondArena)
        : first(emptyListIn(firstArena)), second(emptyListIn(secondArena)) {}

    IntegerList first;   // the piece's 1st, 3rd, 5th ... numbers
    IntegerList second;  // its 2nd, 4th ... numbers
    std::int64_t lineEnds = 0;
    std::int64_t lastNumberLine = 0;  // the line of its last number, counted in the piece
    // What is wrong with the first token that is no 32-bit number, its line counted in the piece.
    std::optional<Failure> failure;
};

// Reads the white-space-separated integers of `piece`. Each of the two lists takes its nodes from
// an arena of its own in `pool`, so that a column's nodes lie together in one run, which is
// walked at the speed of memory, and the arena takes just what the piece's numbers need, however
// many threads read. Throws io::OutOfMemoryOnLine where the numbers cannot be held.
PieceNumbers readPiece(std::string_view piece, memory::ArenaPool& pool);

// Takes the numbers of the pieces of a file, in file order, into two columns: the first of each
// pair into `listOne`, the second into `listTwo`. The lists' nodes move over from the pieces'
// lists, so all their arenas must be of one pool.
class ColumnBuilder {
  public:
    ColumnBuilder(IntegerList& listOne, IntegerList& listTwo)
        : listOne_(listOne), listTwo_(listTwo) {}

    // Adds the next piece, and returns its failure with the line counted in the file.
    std::optional<Failure> add(PieceNumbers&& piece);
    // Ends the input: a number left without a partner is refused.
    [[nodiscard]] std::optional<Failure> finish() const;

    // The line that reading has reached.
    [[nodiscard]] std::int64_t lineReached() const { return lineEnds_ + 1; }

    // The columns cut into at most `parts` stretches each, for threads to work through.
    [[nodiscard]] std::vector<Stretch> stretchesOfListOne(unsigned parts) const {
        return listOneMarks_.stretches(listOne_, parts);
    }
    [[nodiscard]] std::vector<Stretch> stretchesOfListTwo(unsigned parts) const {
        return listTwoMarks_.stretches(listTwo_, parts);
    }

  private:
    IntegerList& listOne_;
    IntegerList& listTwo_;
    PieceMarks listOneMarks_;
    PieceMarks listTwoMarks_;
    std::uint64_t numbers_ = 0;
    std::int64_t lineEnds_ = 0;
    std::int64_t lastNumberLine_ = 0;
};

// How input.txt is read on this machine: in pieces of a megabyte.
inline pieces::Plan plan() {
    return pieces::planForThisMachine(std::size_t{1} << 20U);
}

// Reads all of `source` into the columns, in pieces worked out on the threads of `plan`, whose
// lists take their nodes from arenas of `pool`. Returns the first failure in file order.
std::optional<Failure> readColumns(pieces::Source& source, const pieces::Plan& plan,
                                   memory::ArenaPool& pool, ColumnBuilder& columns);

}  // namespace pairscore
