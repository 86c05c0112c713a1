#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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

// A chunk size of 1 to 16 bytes that the input itself chooses, so that the fuzzer also explores
// where the chunks end.
inline std::size_t chunkSizeFor(std::string_view text) {
    return text.empty() ? 1 : 1 + static_cast<unsigned char>(text.front()) % 16U;
}

}  // namespace fuzzing
