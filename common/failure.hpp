#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace io {

// Why input.txt was refused, on which line (counted from 1) where one applies.
struct Failure {
    std::optional<std::int64_t> line;
    std::string what;

    bool operator==(const Failure&) const = default;
};

}  // namespace io
