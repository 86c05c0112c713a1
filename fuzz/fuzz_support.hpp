#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "piecewise_input.hpp"

namespace fuzzing {

// A property that fails is a finding: libFuzzer keeps the input that made it fail.
inline void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands over bytes.
    return {reinterpret_cast<const char*>(data), size};
}

// A way of reading that the input itself chooses from its first bytes (reads of 1 to 16 bytes,
// pieces of 1 to 16 bytes, and 1 to 4 threads), so that the fuzzer also explores where the reads
// and the pieces end and how many threads share them. Threads are slow to start under the
// sanitizers, so half the inputs run on this thread alone.
inline testsupport::ReadingWay wayFor(std::string_view text) {
    const auto byte = [text](std::size_t at) {
        return at < text.size() ? static_cast<unsigned char>(text[at]) : 0U;
    };
    const unsigned threads = byte(2) % 2U == 0 ? 1 : 2 + byte(2) / 2U % 3U;
    return {1 + byte(0) % 16U, {.pieceSize = 1 + byte(1) % 16U, .threads = threads}};
}

}  // namespace fuzzing
