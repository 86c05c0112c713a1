#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace text {

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `c` is white space of the C locale: the space, or a byte from tab to carriage return.
constexpr bool isSpace(char c) {
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// Whether `start` shows that what begins there cannot be read as a number: a byte that is neither
// a sign nor a digit, or a sign and then no digit. False where `start` does not tell yet.
inline bool cannotStartNumber(std::string_view start) {
    if (start.empty()) {
        return false;
    }
    const bool hasSign = start.front() == '+' || start.front() == '-';
    if (hasSign && start.size() == 1) {
        return false;
    }
    return !isDigit(start[hasSign ? 1 : 0]);
}

// The value of the decimal digits that begin `bytes`, eight bytes read as one little-endian
// word, at most eight, and how many there are, with no branch for each digit. This is SWAR (SIMD
// within a register): the eight bytes are checked and combined at once in one 64-bit integer.
struct LeadingDigits {
    std::uint32_t value;
    unsigned count;
};

inline LeadingDigits leadingDigitsOf(std::uint64_t bytes) {
    // Each byte less '0'. A byte below '0' borrows from the bytes after it, never from those
    // before, so the digits before the first other byte stay as they are.
    const std::uint64_t values = bytes - 0x3030303030303030U;
    // A top bit for each byte that is below '0' (it wrapped) or above '9' (adding 0x76 carries).
    const std::uint64_t others = (values | (values + 0x7676767676767676U)) & 0x8080808080808080U;
    const auto count = static_cast<unsigned>(std::countr_zero(others)) / 8;
    if (count == 0) {
        return {0, 0};
    }
    // The digits moved to the top bytes, the first digit the lowest of them, with zeros below as
    // leading zeros; then pairs of digits, pairs of pairs and the two halves are joined.
    std::uint64_t digits = values << (8 * (8 - count));
    digits = (digits * 10 + (digits >> 8U)) & 0x00ff00ff00ff00ffU;
    digits = (digits * 100 + (digits >> 16U)) & 0x0000ffff0000ffffU;
    digits = (digits * 10000 + (digits >> 32U)) & 0xffffffffU;
    return {static_cast<std::uint32_t>(digits), count};
}

// Reads an optional sign and the decimal digits after it, up to the first other character, as
// the C library's conversions and formatted stream extraction do. The result points past the
// digits, or at `first` when there are none. The bytes from `readable` (at or before `first`)
// to `last` may be read: where eight of them end at or after the digits, up to eight digits are
// read as one word, those of a number near `last` too. It is the programs' hottest code, and
// inlined wherever it is called: where a file calls it from two functions, GCC would otherwise
// inline it into each less well, with some tenth more instructions for each number read.
[[gnu::always_inline]] inline std::from_chars_result readInt32(const char* first, const char* last,
                                                               std::int32_t& number,
                                                               const char* readable) {
    const bool hasSign = first != last && (*first == '+' || *first == '-');
    const bool negative = hasSign && *first == '-';
    const char* const digits = hasSign ? first + 1 : first;
    std::uint32_t magnitude = 0;
    const char* at = digits;
    if (std::endian::native == std::endian::little && last - readable >= 8 && digits != last) {
        // The eight bytes from the digits, or, near the end, the eight that end at `last`,
        // shifted so that the digits come first and zeros follow them.
        const auto before = 8 - std::min<std::ptrdiff_t>(last - digits, 8);
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, digits - before, sizeof bytes);
        const auto [value, count] = leadingDigitsOf(bytes >> (8 * before));
        if (count == 0) {
            return {first, std::errc::invalid_argument};
        }
        // Fewer than eight digits end at a byte that is no digit, or at `last`: the number is
        // whole, and in range.
        if (count < 8) {
            const auto whole = static_cast<std::int32_t>(value);
            number = negative ? -whole : whole;
            return {digits + count, std::errc{}};
        }
        magnitude = value;
        at += count;
    }
    // Nine digits always fit in 32 bits, so a short number needs no range check; a longer one is
    // left to the exact conversion of the standard library.
    const char* const quickEnd = last - digits > 9 ? digits + 9 : last;
    for (; at != quickEnd && isDigit(*at); ++at) {
        magnitude = magnitude * 10 + static_cast<std::uint32_t>(*at - '0');
    }
    if (at == digits) {
        return {first, std::errc::invalid_argument};
    }
    if (at != last && isDigit(*at)) {
        return std::from_chars(*first == '+' ? digits : first, last, number);
    }
    const auto value = static_cast<std::int32_t>(magnitude);
    number = negative ? -value : value;
    return {at, std::errc{}};
}

// Whether readInt32 fails with `error` on every input that begins with the bytes `start` it was
// given: a number out of range only grows with more digits, and what cannot start a number never
// will. Only no bytes yet, or a sign alone, may still be followed by digits.
inline bool failsWhateverFollows(std::string_view start, std::errc error) {
    return error == std::errc::result_out_of_range || cannotStartNumber(start);
}

// How many bytes of the input a quote shows at most.
inline constexpr std::size_t longestQuote = 40;

// Whether the quote of a token is known from `tokenStart`, its first bytes, though more may follow
// them: once there are more than a quote shows, it shows the first of them and the dots.
inline bool quoteKnown(std::string_view tokenStart) {
    return tokenStart.size() > longestQuote;
}

// Quotes input for an error message, with long input cut short. A control or non-ASCII byte is
// written as a backslash and three octal digits, which no character after it can extend.
inline std::string quote(std::string_view input) {
    std::string quoted = "\"";
    for (const char c : input.substr(0, longestQuote)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            quoted += '\\';
            quoted += static_cast<char>('0' + (byte >> 6U));
            quoted += static_cast<char>('0' + ((byte >> 3U) & 7U));
            quoted += static_cast<char>('0' + (byte & 7U));
        } else {
            quoted += c;
        }
    }
    quoted += input.size() > longestQuote ? "\"..." : "\"";
    return quoted;
}

}  // namespace text
