#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace text {

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The white space of the C locale, which separates and precedes numbers.
inline constexpr std::string_view spaces = " \t\n\v\f\r";

// Whether `c` is one of `spaces`: the space, or a byte from tab to carriage return.
inline bool isSpace(char c) {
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

// Reads an optional sign and the decimal digits after it, up to the first other character, as
// the C library's conversions and formatted stream extraction do. The result points past the
// digits, or at `first` when there are none.
inline std::from_chars_result readInt32(const char* first, const char* last, std::int32_t& number) {
    const bool hasSign = first != last && (*first == '+' || *first == '-');
    const char* const digits = hasSign ? first + 1 : first;
    // Nine digits always fit in 32 bits, so a short number needs no range check; a longer one is
    // left to the exact conversion of the standard library.
    const char* const quickEnd = last - digits > 9 ? digits + 9 : last;
    std::uint32_t magnitude = 0;
    const char* at = digits;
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
    number = *first == '-' ? -value : value;
    return {at, std::errc{}};
}

// How many bytes of the input a quote shows at most.
inline constexpr std::size_t longestQuote = 40;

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
