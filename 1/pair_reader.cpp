#include "pair_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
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

// Makes room for one more, growing as push_back would.
void makeRoomForOneMore(std::vector<SpreadNumbers>& spreads) {
    if (spreads.size() == spreads.capacity()) {
        spreads.reserve(std::max<std::size_t>(16, 2 * spreads.capacity()));
    }
}

}  // namespace

bool tokenStartRefused(std::string_view tokenStart) {
    const char* at = tokenStart.data();
    const char* const last = at + tokenStart.size();
    // The numbers that the token begins with, each ended by a byte that cannot continue it, up
    // to the first that fails.
    while (at != last) {
        std::int32_t number = 0;
        const auto [end, error] = text::readInt32(at, last, number);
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
    PieceNumbers numbers(pool_);
    const char* const last = piece.data() + piece.size();
    // The list whose turn it is, and the other: swapped after each number. The counts are kept
    // here, where they stay in registers, and handed over at the end.
    IntegerList* list = &numbers.first;
    IntegerList* otherList = &numbers.second;
    std::int64_t lineEnds = 0;
    std::int64_t lastNumberLine = 0;
    for (const char* at = piece.data(); at != last;) {
        if (text::isSpace(*at)) {
            lineEnds += *at == '\n' ? 1 : 0;
            ++at;
            continue;
        }
        std::int32_t number = 0;
        const auto [end, error] = text::readInt32(at, last, number);
        if (error != std::errc{}) {
            const std::string_view rest(at, static_cast<std::size_t>(last - at));
            const auto token = rest.substr(0, rest.find_first_of(text::spaces));
            numbers.failure = Failure{lineEnds + 1, describeBadToken(token, error)};
            return numbers;
        }
        list->push_back(number);
        std::swap(list, otherList);
        lastNumberLine = lineEnds + 1;
        at = end;
    }
    numbers.lineEnds = lineEnds;
    numbers.lastNumberLine = lastNumberLine;
    numbers.firstSpread.emplace(numbers.first, partitions_, numbers.firstMemory.arena(), few_);
    numbers.secondSpread.emplace(numbers.second, partitions_, numbers.secondMemory.arena(), few_);
    return numbers;
}

void ColumnBuilder::add(PieceNumbers& piece) {
    // Only room for the spreads may run out of memory, and it is made first, so that a piece is
    // added whole or not at all.
    makeRoomForOneMore(listOneSpread_);
    makeRoomForOneMore(listTwoSpread_);
    // A piece whose first number is a right one began inside a pair.
    const bool startsInsidePair = numbers_ % 2 != 0;
    IntegerList& left = startsInsidePair ? piece.second : piece.first;
    IntegerList& right = startsInsidePair ? piece.first : piece.second;
    listOneSpread_.push_back(
        std::move(*(startsInsidePair ? piece.secondSpread : piece.firstSpread)));
    listTwoSpread_.push_back(
        std::move(*(startsInsidePair ? piece.firstSpread : piece.secondSpread)));
    numbers_ += left.size() + right.size();
    if (!piece.first.empty()) {
        lastNumberLine_ = lineEnds_ + piece.lastNumberLine;
    }
    lineEnds_ += piece.lineEnds;
    listOne_.splice(listOne_.end(), left);
    listTwo_.splice(listTwo_.end(), right);
    piece.firstMemory.keep();
    piece.secondMemory.keep();
}

std::optional<Failure> ColumnBuilder::finish() const {
    if (numbers_ % 2 == 0) {
        return std::nullopt;
    }
    // The numbers so far make whole pairs but the last, which went to the left column.
    return Failure{lastNumberLine_, std::to_string(listOne_.back()) + " has no partner"};
}

std::optional<Failure> readColumns(pieces::Source& source, const pieces::Plan& plan,
                                   memory::ArenaPool& pool, ColumnBuilder& columns) {
    const auto makeWorker = [&pool, partitions = partitionCount(plan.threads)] {
        return PieceReader(pool, partitions);
    };
    auto failure = io::readInPieces(source, plan, wholeNumbers, makeWorker, columns);
    return failure ? failure : columns.finish();
}

}  // namespace pairscore
