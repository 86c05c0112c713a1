#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace reader {

// Why input.txt was refused, on which line of the file (counted from 1) where one applies.
struct Failure {
    std::optional<std::int64_t> line;
    std::string what;

    bool operator==(const Failure&) const = default;
};

// What a worker found wrong with its piece, on which line of the piece (counted from 1); the
// reader names the line in the file.
struct PieceFailure {
    std::int64_t line;
    std::string what;

    bool operator==(const PieceFailure&) const = default;
};

}  // namespace reader
