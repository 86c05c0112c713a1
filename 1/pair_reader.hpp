#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "column.hpp"
#include "failure.hpp"
#include "node_memory.hpp"
#include "pieces.hpp"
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

// The numbers of one piece of the file, in order, taken in turn into two lists. Whether the first
// of them is a left or a right number depends on how many came before, which only the pieces
// before know. The nodes of both lie in memory that goes back with the piece unless the piece
// is joined into the columns.
struct PieceNumbers {
    explicit PieceNumbers(NodeMemory& nodeMemory) : memory(nodeMemory) {}

    NodeLease memory;
    PieceColumn first;   // the piece's 1st, 3rd, 5th ... numbers
    PieceColumn second;  // its 2nd, 4th ... numbers
    std::int64_t lineEnds = 0;
    std::int64_t lastNumberLine = 0;  // the line of its last number, counted in the piece
    // What is wrong with the first token that is no 32-bit number, its line counted in the piece.
    std::optional<Failure> failure;
};

// Reads pieces of the file on one thread.
class PieceReader {
  public:
    // Each piece's nodes lie in `memory`, spread over `partitions` partitions.
    PieceReader(NodeMemory& memory, std::size_t partitions)
        : memory_(memory), partitions_(partitions) {}

    // Reads the white-space-separated integers of `piece`, in turn into its two lists.
    PieceNumbers operator()(std::string_view piece);

  private:
    NodeMemory& memory_;
    std::size_t partitions_;
    // The numbers of a piece in turn, before they are placed, and what placing them takes: kept
    // from piece to piece.
    std::vector<std::int32_t> first_;
    std::vector<std::int32_t> second_;
    Placing placing_;
};

// Takes the numbers of the pieces of a file, in file order, into two columns: the first of each
// pair into `listOne`, the second into `listTwo`, each piece's nodes moving into the lists'
// stores.
class ColumnBuilder {
  public:
    ColumnBuilder(ColumnList& listOne, ColumnList& listTwo)
        : listOne_(listOne), listTwo_(listTwo) {}

    // Adds the next piece, which has no failure, and keeps its memory for the columns; or, where
    // a column has no room for its numbers, adds nothing and says so.
    [[nodiscard]] std::optional<Failure> add(PieceNumbers& piece);
    // Ends the input: a number left without a partner is refused.
    [[nodiscard]] std::optional<Failure> finish() const;

    // The line that reading has reached.
    [[nodiscard]] std::int64_t lineReached() const { return lineEnds_ + 1; }

    [[nodiscard]] const Column& listOne() const { return listOne_; }
    [[nodiscard]] const Column& listTwo() const { return listTwo_; }

  private:
    Column listOne_;
    Column listTwo_;
    std::uint64_t numbers_ = 0;
    std::int64_t lineEnds_ = 0;
    std::int64_t lastNumberLine_ = 0;
};

// How input.txt is read on this machine: in pieces of a megabyte.
inline pieces::Plan plan() {
    return pieces::planForThisMachine(std::size_t{1} << 20U);
}

// Reads all of `source` into the columns, in pieces worked out on the threads of `plan`, whose
// nodes lie in `memory`, spread over the partitions for the threads of `plan`. Returns the first
// failure in file order.
std::optional<Failure> readColumns(pieces::Source& source, const pieces::Plan& plan,
                                   NodeMemory& memory, ColumnBuilder& columns);

}  // namespace pairscore
