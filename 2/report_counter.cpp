#include "report_counter.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "text.hpp"

namespace reportsafe {
namespace {

// Reads the level at the start of a piece as a C-library integer conversion does: leading white
// space, an optional sign, then decimal digits up to the first other character, which ends it.
std::from_chars_result readLevel(const char* first, const char* last, std::int32_t& level) {
    // A space never starts a number here: it ends the piece.
    while (first != last && *first != ' ' && text::isSpace(*first)) {
        ++first;
    }
    return text::readInt32(first, last, level);
}

std::string describeBadLevel(std::string_view piece, std::errc error) {
    if (piece.empty()) {
        return "empty level (a leading space or two spaces in a row)";
    }
    if (error == std::errc::result_out_of_range) {
        return "level " + text::quote(piece) + " is outside the 32-bit range";
    }
    return "level " + text::quote(piece) + " is not a number";
}

}  // namespace

std::optional<std::string> parseLevels(std::string_view line, IntegerList& levels) {
    const char* at = line.data();
    const char* const end = at + line.size();
    while (at != end) {
        std::int32_t level = 0;
        const auto [numberEnd, error] = readLevel(at, end, level);
        // A piece runs to the next space; whatever follows its number is ignored.
        const char* const pieceEnd =
            numberEnd == end || *numberEnd == ' ' ? numberEnd : std::find(numberEnd, end, ' ');
        if (error != std::errc{}) {
            return describeBadLevel({at, pieceEnd}, error);
        }
        levels.push_back(level);
        at = pieceEnd == end ? end : pieceEnd + 1;
    }
    return std::nullopt;
}

std::optional<Failure> ReportCounter::feed(std::string_view chunk) {
    for (auto lineEnd = chunk.find('\n'); lineEnd != std::string_view::npos;
         lineEnd = chunk.find('\n')) {
        std::string_view line = chunk.substr(0, lineEnd);
        chunk.remove_prefix(lineEnd + 1);
        if (!partialLine_.empty()) {
            partialLine_.append(line);
            line = partialLine_;
        }
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        auto failure = takeLine(line);
        partialLine_.clear();
        if (failure) {
            return failure;
        }
    }
    partialLine_.append(chunk);
    return std::nullopt;
}

std::optional<Failure> ReportCounter::finish() {
    if (partialLine_.empty()) {
        return std::nullopt;
    }
    auto failure = takeLine(partialLine_);
    partialLine_.clear();
    return failure;
}

std::optional<Failure> ReportCounter::takeLine(std::string_view line) {
    // The lists of the line before are gone; their memory serves this line's.
    arena_.reset();
    auto levels = emptyListIn(arena_);
    if (auto problem = parseLevels(line, levels)) {
        return Failure{linesRead_ + 1, std::move(*problem)};
    }
    ++linesRead_;
    if (evaluateReport(levels, direction_)) {
        ++safeReports_;
    }
    return std::nullopt;
}

}  // namespace reportsafe
