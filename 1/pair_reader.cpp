/*
 * Turns text into two columns of numbers, piece by piece. Workers split each piece's numbers by
 * odd and even place without knowing what came before; the builder, taking pieces in file order,
 * uses the parity of its running total to decide which half goes to which column. For each piece,
 * prepare must come before add, and finish follows the last one.
 */
#include "pair_reader.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace pairscore {

namespace {

std::string describeBadToken(std::string_view token, std::errc error) {
    if (error == std::errc::result_out_of_range) {
        return text::quote(token) + " is outside the 32-bit range";
    }
    return text::quote(token) + " is not a number";
}

}  // namespace

std::optional<reader::PieceFailure> refusalOf(std::string_view rest, std::errc error, InputEnd end,
                                              std::int64_t line) {
    // The quote shows no more of the token than its first bytes, and only they are looked at:
    // what is in view may be long.
    const auto shown = rest.substr(0, text::longestQuote + 1);
    const auto token =
        shown.substr(0, static_cast<std::size_t>(
                            std::find_if(shown.begin(), shown.end(), isSeparator) - shown.begin()));
    // A token shorter than the shown bytes met a separator, so it is complete even if the input
    // goes on.
    if (end == InputEnd::inView || token.size() < shown.size() ||
        (text::failsWhateverFollows(rest, error) && text::quoteKnown(rest))) {
        return reader::PieceFailure{line, describeBadToken(token, error)};
    }
    return std::nullopt;
}

PieceNumbers PieceReader::operator()(std::string_view piece) {
    PieceNumbers numbers(memory_);
    odd_.clear();
    even_.clear();
    // The list whose turn it is, and the other: swapped after each number.
    std::vector<std::int32_t>* inTurn = &odd_;
    std::vector<std::int32_t>* other = &even_;
    auto read = readNumbers(piece, InputEnd::inView, [&](std::int32_t number) {
        inTurn->push_back(number);
        std::swap(inTurn, other);
    });
    // A failed piece carries only its failure: its lists stay empty and its line counts zero.
    if (read.failure) {
        numbers.failure = std::move(read.failure);
        return numbers;
    }
    numbers.lineEnds = read.lineEnds;
    numbers.lastNumberLine = read.lastNumberLine;
    numbers.odd = placeByPartition(odd_, partitions_, numbers.memory, placing_, oddChoice_);
    numbers.even = placeByPartition(even_, partitions_, numbers.memory, placing_, evenChoice_);
    return numbers;
}

// Both columns are checked before either reserves, so a refusal changes neither. Reserving here is
// what lets add be noexcept.
std::optional<std::string> ColumnBuilder::prepare(const PieceNumbers& piece) {
    const PieceColumn& one = listOneOf(piece);
    const PieceColumn& two = listTwoOf(piece);
    if (!columnOne_.hasRoomFor(one) || !columnTwo_.hasRoomFor(two)) {
        return "more numbers than a column can hold";
    }
    columnOne_.reserveFor(one);
    columnTwo_.reserveFor(two);
    return std::nullopt;
}

void ColumnBuilder::add(PieceNumbers& piece) noexcept {
    PieceColumn& one = listOneOf(piece);
    PieceColumn& two = listTwoOf(piece);
    // The lists are chosen above, before this changes the parity. After 3 numbers, a piece holding
    // 4 and 5 has 4 in odd, which goes to listTwo to complete the pair.
    numbers_ += one.list.size() + two.list.size();
    if (!piece.odd.list.empty()) {
        lastNumberLine_ = lineEnds_ + piece.lastNumberLine;
    }
    lineEnds_ += piece.lineEnds;
    columnOne_.append(one);
    columnTwo_.append(two);
    piece.memory.keep();
}

std::optional<Failure> ColumnBuilder::finish() const {
    if (numbers_ % 2 == 0) {
        return std::nullopt;
    }
    // The numbers so far make whole pairs but the last, which went to listOne.
    return Failure{lastNumberLine_, std::to_string(columnOne_.list().back()) + " has no partner"};
}

std::optional<Failure> readColumns(reader::Source& source, const reader::Plan& plan,
                                   NodeMemory& memory, ColumnBuilder& columns) {
    CountingChoice oddChoice;
    CountingChoice evenChoice;
    const auto makeWorker = [&, partitions = partitionCount(plan.threads)] {
        return PieceReader(memory, partitions, oddChoice, evenChoice);
    };
    auto failure = reader::read(source, plan, wholeNumbers, makeWorker, columns);
    // A leftover number is looked for only once reading has succeeded.
    return failure ? failure : columns.finish();
}

}  // namespace pairscore
