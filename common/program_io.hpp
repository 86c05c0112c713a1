#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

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

// What a run ends with: the answer to print, or why there is none.
using Outcome = std::variant<std::string, Failure>;

// Runs `body` and returns the exit status. An answer goes to standard output; a failure, or an
// answer that cannot be written, is told on standard error as "PROGRAM: input.txt:LINE: ..." or
// "PROGRAM: ...", with status 1. Running out of memory where no line applies is such a failure.
int runProgram(std::string_view program, const std::function<Outcome()>& body);

}  // namespace io
