// Feeds arbitrary bytes to the pair reader and the scorer and checks what must hold for any input:
// - where the chunks end does not change the outcome;
// - other white space that keeps the line ends gives the very same outcome;
// - breaking every gap into a line end gives the same total, or the same complaint.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "pair_reader.hpp"
#include "similarity.hpp"

namespace {

struct Outcome {
    std::optional<std::int64_t> total;
    std::optional<pairscore::Failure> failure;
};

Outcome scoreInChunksOf(std::string_view text, std::size_t chunkSize) {
    memory::Arena arena;
    pairscore::IntegerList listOne{memory::ArenaAllocator<std::int32_t>(arena)};
    pairscore::IntegerList listTwo{memory::ArenaAllocator<std::int32_t>(arena)};
    pairscore::PairReader reader(listOne, listTwo);
    Outcome outcome;
    for (std::size_t at = 0; at < text.size() && !outcome.failure; at += chunkSize) {
        outcome.failure = reader.feed(text.substr(at, chunkSize));
    }
    if (!outcome.failure) {
        outcome.failure = reader.finish();
    }
    if (!outcome.failure) {
        outcome.total = pairscore::scoreList(listOne, pairscore::countNumbers(listTwo));
    }
    return outcome;
}

bool sameResult(const Outcome& a, const Outcome& b, bool sameLine) {
    if (a.failure.has_value() != b.failure.has_value()) {
        return false;
    }
    if (a.failure) {
        return a.failure->what == b.failure->what &&
               (!sameLine || a.failure->line == b.failure->line);
    }
    return a.total == b.total;
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Swaps each kind of white space for another, but keeps every line end where it is.
std::string respaced(std::string_view text) {
    std::string changed(text);
    for (char& c : changed) {
        if (isWhiteSpace(c) && c != '\n') {
            c = c == ' ' ? '\t' : ' ';
        }
    }
    return changed;
}

std::string brokenIntoLines(std::string_view text) {
    std::string changed(text);
    for (char& c : changed) {
        if (isWhiteSpace(c)) {
            c = '\n';
        }
    }
    return changed;
}

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands over bytes.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto whole = scoreInChunksOf(text, text.size() + 1);
    const std::size_t chunkSize = size == 0 ? 1 : 1 + data[0] % 16;
    check(sameResult(scoreInChunksOf(text, chunkSize), whole, true));
    check(sameResult(scoreInChunksOf(respaced(text), chunkSize), whole, true));
    check(sameResult(scoreInChunksOf(brokenIntoLines(text), chunkSize), whole, false));
    return 0;
}
