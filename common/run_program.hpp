#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "reader.hpp"

namespace io {

// What a run ends with: the answer to print, or why there is none.
using Outcome = std::variant<std::string, reader::Failure>;

// Runs `body` and returns the exit status. An answer goes to standard output; a failure, or an
// answer that cannot be written, is told on standard error as "PROGRAM: input.txt:LINE: ..." or
// "PROGRAM: ...", with status 1. Running out of memory where no line applies is such a failure.
int runProgram(std::string_view program, const std::function<Outcome()>& body);

}  // namespace io
