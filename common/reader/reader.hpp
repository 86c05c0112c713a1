#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "cutter.hpp"
#include "failure.hpp"
#include "input_file.hpp"
#include "ordered_work.hpp"
#include "platform.hpp"
#include "source.hpp"

// Reading input from start to end, cut into pieces of whole items (lines, numbers) that several
// threads work on at once, their results joined in input order, so that the outcome is that of
// one thread reading the input from start to end. This header is what a program includes of it.
namespace reader {

// Pieces of `pieceSize` bytes, and a thread for each CPU that this process may run on.
inline Plan planForThisMachine(std::size_t pieceSize) {
    return {.pieceSize = pieceSize, .threads = platform::usableCpuCount()};
}

// What a worker gives for a piece: its failure, if it has one, on a line of the piece.
template <class Result>
concept PieceResult = requires(const Result& result) {
    { result.failure } -> std::convertible_to<const std::optional<PieceFailure>&>;
};

// What joins the results of the pieces of a file, in file order. prepare(result) makes ready to
// add a result that has no failure, or refuses it, saying why, on the line that reading has
// reached; add(result) then adds it, and cannot fail: so a result is added whole or not at all,
// however memory runs short. lineReached() is the line that reading has reached, the first of
// the pieces not yet added.
template <class Joiner, class Result>
concept JoinerOf = PieceResult<Result> && requires(Joiner& joiner, Result& result) {
    { joiner.prepare(result) } -> std::same_as<std::optional<std::string>>;
    requires noexcept(joiner.add(result));
    { joiner.lineReached() } -> std::same_as<std::int64_t>;
};

// Reads all of `source` in pieces cut by `items`, which the threads of `plan` work on, each with
// a worker of its own from makeWorker(), called with the bytes of each piece it takes; and hands
// their results to `joiner`, in file order, up to the first failure. Returns that failure: a
// piece's, with its line counted in the file; the joiner's refusal; trouble in reading the input;
// or running out of memory, which names the line that reading had reached, wherever it happens.
// A few pieces at most are read and not yet joined at any time, so memory depends on the size of
// a piece and of the longest item, not on the size of the input.
template <class MakeWorker, class Joiner,
          class Result = std::invoke_result_t<std::invoke_result_t<MakeWorker&>&, std::string_view>>
requires JoinerOf<Joiner, Result> std::optional<Failure> read(Source& source, const Plan& plan,
                                                              Items items, MakeWorker makeWorker,
                                                              Joiner& joiner) {
    std::optional<Failure> failure;
    const auto join = [&failure, &joiner](Result& result) {
        if (result.failure) {
            failure =
                Failure{joiner.lineReached() - 1 + result.failure->line, result.failure->what};
        } else if (auto refusal = joiner.prepare(result)) {
            failure = Failure{joiner.lineReached(), std::move(*refusal)};
        } else {
            joiner.add(result);
        }
        return !failure;
    };
    auto makePieceWorker = [makeWorker = std::move(makeWorker)] {
        return [worker = makeWorker()](Piece& piece) mutable { return worker(piece.bytes); };
    };
    try {
        // Before the work, which holds the pieces, so that it outlives them.
        PieceMemory slots(plan.pieceSize);
        OrderedWork<Piece, decltype(makePieceWorker), decltype(join)> work(
            plan.threads, piecesOut(plan), std::move(makePieceWorker), join);
        Cutter cutter(source, plan.pieceSize, items, slots);
        // Under a limit on memory, a piece for each thread and one more are out at most: the
        // pieces read ahead of the work stay held while the run goes on alone where memory runs
        // short, and that many hold no more than the allowance of the other cores. The limit is
        // asked once that many are out, which a small input never reaches, of the pieces' memory,
        // which asks the system for both.
        std::size_t mostOut = piecesOut(plan);
        bool limitAsked = false;
        int error = 0;
        while (error == 0) {
            if (!limitAsked && work.pending() > plan.threads) {
                if (work.attempt([&slots] { return slots.underALimit(); })) {
                    mostOut = std::min<std::size_t>(mostOut, plan.threads + 1);
                }
                limitAsked = true;
            }
            work.joinReady(mostOut);
            Piece piece = reusable(work.takeSpent(), plan.pieceSize);
            if (!work.attempt([&] { return !work.refused() && cutter.next(piece); })) {
                break;
            }
            error = piece.error;
            work.submit(std::move(piece));
        }
        work.finish();
        if (!failure && error != 0) {
            failure = Failure{std::nullopt, std::strerror(error)};
        }
    } catch (const std::bad_alloc&) {
        // Every piece before the one being read, run or joined has been joined.
        failure = Failure{joiner.lineReached(), "out of memory while reading this line"};
    }
    return failure;
}

}  // namespace reader
