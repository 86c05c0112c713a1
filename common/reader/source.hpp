#pragma once

#include <cstddef>
#include <span>

namespace reader {

// What a read gave: `size` bytes at the start of the span; `ended` where the input ended with
// them; and `error`, an errno value, where something stopped the read.
struct ReadResult {
    std::size_t size = 0;
    bool ended = false;
    int error = 0;
};

// Where the bytes come from, in order.
class Source {
  public:
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    Source(Source&&) = delete;
    Source& operator=(Source&&) = delete;
    virtual ~Source() = default;

    // Reads the next bytes into `into`, from its start: at least one, unless the input ends or
    // the read fails. Not called again once a read has said that the input ended.
    virtual ReadResult read(std::span<char> into) = 0;
};

}  // namespace reader
