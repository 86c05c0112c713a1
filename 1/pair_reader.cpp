#include "pair_reader.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>

namespace pairscore {
namespace {

constexpr std::string_view whiteSpace = " \t\n\v\f\r";
constexpr std::size_t longestQuote = 40;
constexpr std::string_view hexDigits = "0123456789abcdef";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Quotes a token for an error message, with control bytes escaped and long tokens cut short.
std::string quote(std::string_view token) {
    std::string quoted = "\"";
    for (const char c : token.substr(0, longestQuote)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            quoted += "\\x";
            quoted += hexDigits[byte >> 4U];
            quoted += hexDigits[byte & 0xfU];
        } else {
            quoted += c;
        }
    }
    quoted += token.size() > longestQuote ? "\"..." : "\"";
    return quoted;
}

// Reads a number as formatted stream extraction does: an optional sign, then decimal digits up
// to the first other character, which starts the next token.
std::from_chars_result readNumber(const char* first, const char* last, std::int32_t& number) {
    const bool hasSign = *first == '+' || *first == '-';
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

std::string describeBadToken(std::string_view token, std::errc error) {
    if (error == std::errc::result_out_of_range) {
        return quote(token) + " is outside the 32-bit range";
    }
    return quote(token) + " is not a number";
}

}  // namespace

std::optional<Failure> PairReader::feed(std::string_view chunk) {
    const auto lastSpace = chunk.find_last_of(whiteSpace);
    if (lastSpace == std::string_view::npos) {
        partialToken_.append(chunk);
        return std::nullopt;
    }
    auto complete = chunk.substr(0, lastSpace + 1);
    if (!partialToken_.empty()) {
        const auto tokenEnd = complete.find_first_of(whiteSpace);
        partialToken_.append(complete.substr(0, tokenEnd));
        complete.remove_prefix(tokenEnd);
        if (auto failure = readNumbers(partialToken_)) {
            return failure;
        }
    }
    partialToken_.assign(chunk.substr(lastSpace + 1));
    return readNumbers(complete);
}

std::optional<Failure> PairReader::finish() {
    if (auto failure = readNumbers(partialToken_)) {
        return failure;
    }
    partialToken_.clear();
    if (tempOne_) {
        return Failure{tempOneLine_, std::to_string(*tempOne_) + " has no partner"};
    }
    return std::nullopt;
}

std::optional<Failure> PairReader::readNumbers(std::string_view text) {
    const char* const last = text.data() + text.size();
    for (const char* at = text.data(); at != last;) {
        if (isWhiteSpace(*at)) {
            line_ += *at == '\n' ? 1 : 0;
            ++at;
            continue;
        }
        std::int32_t number = 0;
        const auto [end, error] = readNumber(at, last, number);
        if (error != std::errc{}) {
            const std::string_view rest(at, static_cast<std::size_t>(last - at));
            return Failure{line_,
                           describeBadToken(rest.substr(0, rest.find_first_of(whiteSpace)), error)};
        }
        take(number);
        at = end;
    }
    return std::nullopt;
}

void PairReader::take(std::int32_t number) {
    if (!tempOne_) {
        tempOne_ = number;
        tempOneLine_ = line_;
        return;
    }
    const std::int32_t tempTwo = number;
    listOne_.push_back(*tempOne_);
    listTwo_.push_back(tempTwo);
    tempOne_.reset();
}

}  // namespace pairscore
