#include "pair_reader.hpp"

#include <cstddef>

#include "text.hpp"

namespace pairscore {
namespace {

std::string describeBadToken(std::string_view token, std::errc error) {
    if (error == std::errc::result_out_of_range) {
        return text::quote(token) + " is outside the 32-bit range";
    }
    return text::quote(token) + " is not a number";
}

}  // namespace

std::optional<Failure> PairReader::feed(std::string_view chunk) {
    const auto lastSpace = chunk.find_last_of(text::spaces);
    if (lastSpace == std::string_view::npos) {
        partialToken_.append(chunk);
        return std::nullopt;
    }
    auto complete = chunk.substr(0, lastSpace + 1);
    if (!partialToken_.empty()) {
        const auto tokenEnd = complete.find_first_of(text::spaces);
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

std::optional<Failure> PairReader::readNumbers(std::string_view segment) {
    const char* const last = segment.data() + segment.size();
    for (const char* at = segment.data(); at != last;) {
        if (text::isSpace(*at)) {
            line_ += *at == '\n' ? 1 : 0;
            ++at;
            continue;
        }
        std::int32_t number = 0;
        const auto [end, error] = text::readInt32(at, last, number);
        if (error != std::errc{}) {
            const std::string_view rest(at, static_cast<std::size_t>(last - at));
            return Failure{
                line_, describeBadToken(rest.substr(0, rest.find_first_of(text::spaces)), error)};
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
