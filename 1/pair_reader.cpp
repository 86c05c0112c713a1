#include "pair_reader.hpp"

#include <cerrno>
#include <cstddef>
#include <new>
#include <string>
#include <utility>

namespace pairscore {
namespace {

std::string describeBadToken(std::string_view token, std::errc error) {
    if (error == std::errc::result_out_of_range) {
        return text::quote(token) + " is outside the 32-bit range";
    }
    return text::quote(token) + " is not a number";
}

// The numbers of `piece` are at most as many as its runs of digits, since each has digits of its
// own, and as many where it holds nothing but numbers.
std::size_t mostNumbersIn(std::string_view piece) {
    std::size_t runs = 0;
    bool inDigits = false;
    for (const char c : piece) {
        const bool digit = text::isDigit(c);
        runs += digit && !inDigits ? 1 : 0;
        inDigits = digit;
    }
    return runs;
}

}  // namespace

bool tokenRefused(std::string_view tokenStart) {
    if (tokenStart.size() <= text::longestQuote) {
        return false;
    }
    const bool hasSign = tokenStart[0] == '+' || tokenStart[0] == '-';
    return !text::isDigit(tokenStart[hasSign ? 1 : 0]);
}

PieceNumbers readPiece(std::string_view piece, memory::ArenaPool& pool) {
    memory::Arena& firstArena = pool.newArena();
    memory::Arena& secondArena = pool.newArena();
    PieceNumbers numbers(firstArena, secondArena);
    IntegerList* next = &numbers.first;
    const char* const last = piece.data() + piece.size();
    try {
        const std::size_t most = mostNumbersIn(piece);
        firstArena.reserve((most + 1) / 2 * integerListNodeBytes);
        secondArena.reserve(most / 2 * integerListNodeBytes);
        for (const char* at = piece.data(); at != last;) {
            if (text::isSpace(*at)) {
                numbers.lineEnds += *at == '\n' ? 1 : 0;
                ++at;
                continue;
            }
            std::int32_t number = 0;
            const auto [end, error] = text::readInt32(at, last, number);
            if (error != std::errc{}) {
                const std::string_view rest(at, static_cast<std::size_t>(last - at));
                const auto token = rest.substr(0, rest.find_first_of(text::spaces));
                numbers.failure = Failure{numbers.lineEnds + 1, describeBadToken(token, error)};
                return numbers;
            }
            next->push_back(number);
            next = next == &numbers.first ? &numbers.second : &numbers.first;
            numbers.lastNumberLine = numbers.lineEnds + 1;
            at = end;
        }
    } catch (const std::bad_alloc&) {
        firstArena.reset();
        secondArena.reset();
        throw io::OutOfMemoryOnLine(numbers.lineEnds + 1);
    }
    return numbers;
}

std::optional<Failure> ColumnBuilder::add(PieceNumbers&& piece) {
    if (piece.failure) {
        return Failure{lineEnds_ + *piece.failure->line, piece.failure->what};
    }
    // A piece whose first number is a right one began inside a pair.
    const bool startsInsidePair = numbers_ % 2 != 0;
    IntegerList& left = startsInsidePair ? piece.second : piece.first;
    IntegerList& right = startsInsidePair ? piece.first : piece.second;
    numbers_ += left.size() + right.size();
    if (!piece.first.empty()) {
        lastNumberLine_ = lineEnds_ + piece.lastNumberLine;
    }
    lineEnds_ += piece.lineEnds;
    listOneMarks_.mark(left.begin(), left.size());
    listTwoMarks_.mark(right.begin(), right.size());
    listOne_.splice(listOne_.end(), left);
    listTwo_.splice(listTwo_.end(), right);
    return std::nullopt;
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
    const auto makeWorker = [&pool] {
        return [&pool](std::string_view piece) { return readPiece(piece, pool); };
    };
    auto failure = io::readInPieces(source, plan, wholeNumbers, makeWorker, columns);
    return failure ? failure : columns.finish();
}

}  // namespace pairscore
