#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "pieces.hpp"

namespace io {

// The file that both programs read, in the working directory.
inline constexpr const char* inputName = "input.txt";

// Why input.txt was refused, on which line (counted from 1) where one applies.
struct Failure {
    std::optional<std::int64_t> line;
    std::string what;

    bool operator==(const Failure&) const = default;
};

// What went wrong while reading: `error` is an errno value, ENOMEM when what was read could not be
// held; `lineReached` is the line that was being read.
Failure readingFailure(int error, std::int64_t lineReached);

// Reads all of `source` in pieces spread over the workers of `plan`, and adds what the pieces give,
// in file order, to `tally`: its add(result) returns the failure of a piece, with the line counted
// in the file, and its lineReached() the line that reading has reached. Returns the first failure
// in file order, trouble in reading the input among them.
template <class MakeWorker, class Tally>
std::optional<Failure> readInPieces(pieces::Source& source, const pieces::Plan& plan,
                                    pieces::PieceEnd endsPiece, MakeWorker makeWorker,
                                    Tally& tally) {
    std::optional<Failure> failure;
    const int error =
        pieces::forEachPiece(source, plan, endsPiece, std::move(makeWorker), [&](auto&& piece) {
            failure = tally.add(std::forward<decltype(piece)>(piece));
            return !failure;
        });
    if (!failure && error != 0) {
        failure = readingFailure(error, tally.lineReached());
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
