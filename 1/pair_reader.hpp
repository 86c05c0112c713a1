#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "column.hpp"
#include "node_memory.hpp"
#include "reader.hpp"
#include "text.hpp"

namespace pairscore {

using reader::Failure;

// What separates numbers: the white space of the C locale. The one rule for where a token ends,
// which the parser, the quote of a refused token and the cutting of the input into pieces follow.
constexpr bool isSeparator(char c) {
    return text::isSpace(c);
}

// Whether the bytes in view are all there is to read, or the input goes on beyond them.
enum class InputEnd { inView, beyond };

// What the parser read: the line ends, the line of the last number (0 where there is none),
// and what is wrong with the first token that holds no 32-bit number.
struct NumbersRead {
    std::int64_t lineEnds = 0;
    std::int64_t lastNumberLine = 0;
    std::optional<reader::PieceFailure> failure;
};

// What is wrong with the token that `rest` begins with, on `line`, which readInt32 refused with
// `error`; nothing where the input goes on beyond `rest` and what follows might still change the
// refusal or its message.
std::optional<reader::PieceFailure> refusalOf(std::string_view rest, std::errc error, InputEnd end,
                                              std::int64_t line);

// How many bytes readQuickNumber may read.
inline constexpr std::ptrdiff_t quickNumberBytes = 12;

// A number as most are written, an optional minus sign and at most ten digits, read from the
// bytes at `at`, of which quickNumberBytes may be read; `end` points past its digits. `end` is
// null where the number is not so or is out of range: the general conversion then reads it.
struct QuickNumber {
    std::int32_t value;
    const char* end;
};

// The digits at `digits` as a number of that sign.
inline QuickNumber readQuickMagnitude(const char* digits, bool negative) {
    std::uint64_t word = 0;
    std::memcpy(&word, digits, sizeof word);
    const auto [value, count] = text::leadingDigitsOf(word);
    if (count == 0) {
        return {0, nullptr};
    }
    std::int64_t magnitude = value;
    const char* end = digits + count;
    if (count == 8) {
        // Two more digits may follow in range, a third never.
        for (int more = 0; more != 2 && text::isDigit(*end); ++more, ++end) {
            magnitude = magnitude * 10 + (*end - '0');
        }
        const std::int64_t largest =
            negative ? std::int64_t{1} << 31U : (std::int64_t{1} << 31U) - 1;
        if (text::isDigit(*end) || magnitude > largest) {
            return {0, nullptr};
        }
    }
    return {static_cast<std::int32_t>(negative ? -magnitude : magnitude), end};
}

inline QuickNumber readQuickNumber(const char* at) {
    // A branch, not a select, so that a number with no sign loads its digits from `at` itself,
    // with no wait for its first byte.
    if (*at == '-') [[unlikely]] {
        return readQuickMagnitude(at + 1, true);
    }
    return readQuickMagnitude(at, false);
}

// The parser of the input. Hands take(number) each integer of `bytes`, in order: numbers are
// separated by white space, and a token may hold several, each ended by a byte that cannot
// continue it, such as 1-2. Where the input goes on beyond `bytes`, so may the last token in
// view: what is wrong with it is told only where the bytes in view decide it, whatever follows,
// and all that the message says; nothing is told otherwise.
template <class Take>
NumbersRead readNumbers(std::string_view bytes, InputEnd end, Take take) {
    NumbersRead read;
    const char* const last = bytes.data() + bytes.size();
    // The counts are kept here, where they stay in registers, and returned at the end.
    std::int64_t lineEnds = 0;
    std::int64_t lastNumberLine = 0;
    for (const char* at = bytes.data(); at != last;) {
        if (last - at >= quickNumberBytes) {
            if (const auto [number, numberEnd] = readQuickNumber(at); numberEnd != nullptr) {
                take(number);
                lastNumberLine = lineEnds + 1;
                // A branch, not arithmetic, steps over the space or line feed that most often
                // follows: where it predicts right, the next number's bytes load before this
                // number's end is known.
                static_assert(isSeparator(' ') && isSeparator('\n'));
                at = numberEnd;
                if (*at == ' ') {
                    ++at;
                } else if (*at == '\n') {
                    ++lineEnds;
                    ++at;
                }
                continue;
            }
        }
        if (isSeparator(*at)) {
            lineEnds += *at == '\n' ? 1 : 0;
            ++at;
            continue;
        }
        std::int32_t number = 0;
        const auto [numberEnd, error] = text::readInt32(at, last, number, bytes.data());
        if (error != std::errc{}) [[unlikely]] {
            read.failure = refusalOf(std::string_view(at, static_cast<std::size_t>(last - at)),
                                     error, end, lineEnds + 1);
            break;
        }
        take(number);
        lastNumberLine = lineEnds + 1;
        at = numberEnd;
    }
    read.lineEnds = lineEnds;
    read.lastNumberLine = lastNumberLine;
    return read;
}

// Numbers are read in pieces that end in white space, so that no number is cut. A token whose
// first bytes decide that it is refused is not read further.
inline constexpr reader::Items wholeNumbers = {
    .endsItem = isSeparator,
    .start =
        [](std::string_view tokenStart) {
            return readNumbers(tokenStart, InputEnd::beyond, [](std::int32_t /*number*/) {}).failure
                       ? reader::ItemStart::refused
                       : reader::ItemStart::readOn;
        },
};

// The numbers of one piece of the file, in order, taken in turn into two lists. Whether the first
// of them goes to listOne or to listTwo depends on how many came before, which only the pieces
// before know. The nodes of both lie in memory that goes back with the piece unless the piece
// is joined into the columns.
struct PieceNumbers {
    explicit PieceNumbers(NodeMemory& nodeMemory) : memory(nodeMemory) {}

    NodeLease memory;
    PieceColumn odd;   // the piece's numbers at odd places: its 1st, 3rd, 5th ...
    PieceColumn even;  // and at even places: its 2nd, 4th ...
    std::int64_t lineEnds = 0;
    std::int64_t lastNumberLine = 0;  // the line of its last number, counted in the piece
    // What is wrong with the first token that is no 32-bit number.
    std::optional<reader::PieceFailure> failure;
};

// Reads pieces of the file on one thread.
class PieceReader {
  public:
    // Each piece's nodes lie in `memory`, spread over `partitions` partitions or counted where
    // the choices shared with the other readers find it worth trying.
    PieceReader(NodeMemory& memory, std::size_t partitions, CountingChoice& oddChoice,
                CountingChoice& evenChoice)
        : memory_(memory),
          partitions_(partitions),
          oddChoice_(oddChoice),
          evenChoice_(evenChoice) {}

    // Reads the white-space-separated integers of `piece`, in turn into its two lists.
    PieceNumbers operator()(std::string_view piece);

  private:
    NodeMemory& memory_;
    std::size_t partitions_;
    // The numbers of a piece in turn, before they are placed, and what placing them takes: kept
    // from piece to piece.
    std::vector<std::int32_t> odd_;
    std::vector<std::int32_t> even_;
    Placing placing_;
    // Whether the 1st, 3rd ... numbers of a piece, and its 2nd, 4th ..., are worth counting.
    CountingChoice& oddChoice_;
    CountingChoice& evenChoice_;
};

// Takes the numbers of the pieces of a file, in file order, into two columns: the first of each
// pair into `listOne`, the second into `listTwo`, each piece's nodes moving into the lists'
// stores.
class ColumnBuilder {
  public:
    ColumnBuilder(ColumnList& listOne, ColumnList& listTwo)
        : columnOne_(listOne), columnTwo_(listTwo) {}

    // Makes room to add the next piece, which has no failure; or refuses it, saying why, where a
    // column has no room for its numbers. Throws std::bad_alloc.
    [[nodiscard]] std::optional<std::string> prepare(const PieceNumbers& piece);
    // Adds the piece prepared, and keeps its memory for the columns.
    void add(PieceNumbers& piece) noexcept;
    // Ends the input: a number left without a partner is refused.
    [[nodiscard]] std::optional<Failure> finish() const;

    // The line that reading has reached.
    [[nodiscard]] std::int64_t lineReached() const { return lineEnds_ + 1; }

    [[nodiscard]] const Column& columnOne() const { return columnOne_; }
    [[nodiscard]] const Column& columnTwo() const { return columnTwo_; }

  private:
    // The numbers of a piece that go to listOne, and those that go to listTwo: a piece whose first
    // number goes to listTwo began inside a pair.
    template <class Numbers>
    [[nodiscard]] auto& listOneOf(Numbers& piece) const {
        return numbers_ % 2 != 0 ? piece.even : piece.odd;
    }
    template <class Numbers>
    [[nodiscard]] auto& listTwoOf(Numbers& piece) const {
        return numbers_ % 2 != 0 ? piece.odd : piece.even;
    }

    Column columnOne_;
    Column columnTwo_;
    std::uint64_t numbers_ = 0;
    std::int64_t lineEnds_ = 0;
    std::int64_t lastNumberLine_ = 0;
};

// How input.txt is read on this machine: in pieces of a megabyte.
inline reader::Plan plan() {
    return reader::planForThisMachine(std::size_t{1} << 20U);
}

// Reads all of `source` into the columns, in pieces read on the threads of `plan`, whose
// nodes lie in `memory`, spread over the partitions for the threads of `plan`. Returns the first
// failure in file order.
std::optional<Failure> readColumns(reader::Source& source, const reader::Plan& plan,
                                   NodeMemory& memory, ColumnBuilder& columns);

}  // namespace pairscore
