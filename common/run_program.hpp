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
// "PROGRAM: ...", with status 1. Running out of memory where no line applies is such a failure,
// from the very start of the run: it holds a little memory in reserve, and sets a new-handler
// that gives it back, so that the first allocation that fails can throw std::bad_alloc even
// where the runtime has no memory left to make the exception of.
int runProgram(std::string_view program, const std::function<Outcome()>& body);

}  // namespace io
