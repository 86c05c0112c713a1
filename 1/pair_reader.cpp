#include "pair_reader.hpp"

#include <string>
#include <system_error>
#include <utility>

#include "read_in_pieces.hpp"

namespace pairscore {
namespace {

std::string describeBadToken(std::string_view token, std::errc error) {
    if (error == std::errc::result_out_of_range) {
        return text::quote(token) + " is outside the 32-bit range";
    }
    return text::quote(token) + " is not a number";
}

}  // namespace

bool tokenStartRefused(std::string_view tokenStart) {
    const char* at = tokenStart.data();
    const char* const last = at + tokenStart.size();
    // The numbers that the token begins with, each ended by a byte that cannot continue it, up
    // to the first that fails.
    while (at != last) {
        std::int32_t number = 0;
        const auto [end, error] = text::readInt32(at, last, number, tokenStart.data());
        if (error == std::errc{}) {
            at = end;
            continue;
        }
        const std::string_view rest(at, static_cast<std::size_t>(last - at));
        return text::failsWhateverFollows(rest, error) && text::quoteKnown(rest);
    }
    return false;
}

PieceNumbers PieceReader::operator()(std::string_view piece) {
    PieceNumbers numbers(memory_);
    first_.clear();
    second_.clear();
    const char* const last = piece.data() + piece.size();
    // The list whose turn it is, and the other: swapped after each number. The counts are kept
    // here, where they stay in registers, and handed over at the end.
    std::vector<std::int32_t>* inTurn = &first_;
    std::vector<std::int32_t>* other = &second_;
    std::int64_t lineEnds = 0;
    std::int64_t lastNumberLine = 0;
    for (const char* at = piece.data(); at != last;) {
        if (text::isSpace(*at)) {
            lineEnds += *at == '\n' ? 1 : 0;
            ++at;
            continue;
        }
        std::int32_t number = 0;
        const auto [end, error] = text::readInt32(at, last, number, piece.data());
        if (error != std::errc{}) {
            const std::string_view rest(at, static_cast<std::size_t>(last - at));
            const auto token = rest.substr(0, rest.find_first_of(text::spaces));
            numbers.failure = Failure{lineEnds + 1, describeBadToken(token, error)};
            return numbers;
        }
        inTurn->push_back(number);
        std::swap(inTurn, other);
        lastNumberLine = lineEnds + 1;
        at = end;
    }
    numbers.lineEnds = lineEnds;
    numbers.lastNumberLine = lastNumberLine;
    numbers.first = placeByPartition(first_, partitions_, numbers.memory, placing_);
    numbers.second = placeByPartition(second_, partitions_, numbers.memory, placing_);
    return numbers;
}

std::optional<Failure> ColumnBuilder::add(PieceNumbers& piece) {
    // A piece whose first number is a right one began inside a pair.
    const bool startsInsidePair = numbers_ % 2 != 0;
    PieceColumn& left = startsInsidePair ? piece.second : piece.first;
    PieceColumn& right = startsInsidePair ? piece.first : piece.second;
    if (!listOne_.hasRoomFor(left) || !listTwo_.hasRoomFor(right)) {
        return Failure{lineReached(), "more numbers than a column can hold"};
    }
    // Only making room may run out of memory, and it is done first, so that a piece is added
    // whole or not at all.
    listOne_.reserveFor(left);
    listTwo_.reserveFor(right);
    numbers_ += left.list.size() + right.list.size();
    if (!piece.first.list.empty()) {
        lastNumberLine_ = lineEnds_ + piece.lastNumberLine;
    }
    lineEnds_ += piece.lineEnds;
    listOne_.append(left);
    listTwo_.append(right);
    piece.memory.keep();
    return std::nullopt;
}

std::optional<Failure> ColumnBuilder::finish() const {
    if (numbers_ % 2 == 0) {
        return std::nullopt;
    }
    // The numbers so far make whole pairs but the last, which went to the left column.
    return Failure{lastNumberLine_, std::to_string(listOne_.list().back()) + " has no partner"};
}

std::optional<Failure> readColumns(pieces::Source& source, const pieces::Plan& plan,
                                   NodeMemory& memory, ColumnBuilder& columns) {
    const auto makeWorker = [&memory, partitions = partitionCount(plan.threads)] {
        return PieceReader(memory, partitions);
    };
    auto failure = io::readInPieces(source, plan, wholeNumbers, makeWorker, columns);
    return failure ? failure : columns.finish();
}

}  // namespace pairscore
