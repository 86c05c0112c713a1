#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "pieces.hpp"

namespace io {

// Why input.txt was refused, on which line (counted from 1) where one applies.
struct Failure {
    std::optional<std::int64_t> line;
    std::string what;

    bool operator==(const Failure&) const = default;
};

// What went wrong while reading: `error` is an errno value, ENOMEM when what was read could not be
// held; `lineReached` is the line that was being read.
Failure readingFailure(int error, std::int64_t lineReached);

// Thrown by the work on a piece that runs out of memory on the given line, counted from 1 in the
// piece.
struct OutOfMemoryOnLine : std::bad_alloc {
    explicit OutOfMemoryOnLine(std::int64_t lineInPiece) : line(lineInPiece) {}
    std::int64_t line;
};

// Reads all of `source` in pieces, worked out on the threads of `plan`, and hands what the pieces
// give, in file order, to `joiner`: its add(result) returns the failure of a piece, with the line
// counted in the file, and its lineReached() the line that reading has reached. Returns the first
// failure in file order, trouble in reading the input and running out of memory among them:
// wherever memory runs out while reading, the failure names a line.
template <class MakeWorker, class Joiner>
std::optional<Failure> readInPieces(pieces::Source& source, const pieces::Plan& plan,
                                    pieces::Items items, MakeWorker makeWorker, Joiner& joiner) {
    std::optional<Failure> failure;
    try {
        const int error =
            pieces::forEachPiece(source, plan, items, std::move(makeWorker), [&](auto&& piece) {
                failure = joiner.add(std::forward<decltype(piece)>(piece));
                return !failure;
            });
        if (!failure && error != 0) {
            failure = readingFailure(error, joiner.lineReached());
        }
    } catch (const OutOfMemoryOnLine& outOfMemory) {
        // Every piece before the one that ran out of memory has been joined.
        failure = readingFailure(ENOMEM, joiner.lineReached() - 1 + outOfMemory.line);
    } catch (const std::bad_alloc&) {
        // Memory ran out where no line is named: in making a worker, in the bookkeeping of the
        // pieces, or in joining one. Reading had reached the first piece not joined.
        failure = readingFailure(ENOMEM, joiner.lineReached());
    }
    return failure;
}

// What a run ends with: the answer to print, or why there is none.
using Outcome = std::variant<std::string, Failure>;

// Runs `body` and returns the exit status. An answer goes to standard output; a failure, or an
// answer that cannot be written, is told on standard error as "PROGRAM: input.txt:LINE: ..." or
// "PROGRAM: ...", with status 1. Running out of memory where no line applies is such a failure.
int runProgram(std::string_view program, const std::function<Outcome()>& body);

}  // namespace io
