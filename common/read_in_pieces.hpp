#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "failure.hpp"
#include "pieces.hpp"

namespace io {

// What a worker gives for a piece: its `failure`, if it has one, names the line counted from 1
// in the piece.
template <class Result>
concept PieceResult = requires(const Result& result) {
    { result.failure } -> std::convertible_to<const std::optional<Failure>&>;
};

// What takes the results of the pieces of a file, in file order: add(result) each result that
// has no failure, or refuses it with a failure whose line is counted in the file; and
// lineReached() the line that reading has reached, the first of the pieces not yet added. Where
// add() throws or refuses, it has added nothing.
template <class Joiner, class Result>
concept JoinerOf = PieceResult<Result> && requires(Joiner& joiner, Result& result) {
    { joiner.add(result) } -> std::same_as<std::optional<Failure>>;
    { joiner.lineReached() } -> std::same_as<std::int64_t>;
};

// Reads all of `source` in pieces, worked out on the threads of `plan`, and hands what the pieces
// give to `joiner`, in file order, up to the first failure. Returns that failure: a piece's, with
// its line counted in the file; trouble in reading the input; or running out of memory, which
// names the line that reading had reached, wherever it happens.
template <class MakeWorker, class Joiner,
          class Result = std::invoke_result_t<std::invoke_result_t<MakeWorker&>&, std::string_view>>
requires JoinerOf<Joiner, Result> std::optional<Failure> readInPieces(pieces::Source& source,
                                                                      const pieces::Plan& plan,
                                                                      pieces::Items items,
                                                                      MakeWorker makeWorker,
                                                                      Joiner& joiner) {
    std::optional<Failure> failure;
    const auto join = [&failure, &joiner](Result& piece) {
        if (piece.failure) {
            failure = Failure{joiner.lineReached() - 1 + *piece.failure->line, piece.failure->what};
        } else {
            failure = joiner.add(piece);
        }
        return !failure;
    };
    try {
        const int error = pieces::forEachPiece(source, plan, items, std::move(makeWorker), join);
        if (!failure && error != 0) {
            failure = Failure{std::nullopt, std::strerror(error)};
        }
    } catch (const std::bad_alloc&) {
        // Every piece before the one being read, worked out or joined has been joined.
        failure = Failure{joiner.lineReached(), "out of memory while reading this line"};
    }
    return failure;
}

}  // namespace io
