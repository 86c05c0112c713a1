#include "report_counter.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <utility>

#include "read_in_pieces.hpp"
#include "text.hpp"

namespace reportsafe {
namespace {

// Skips the white space that may precede a level. A space never does: it ends the token.
const char* skipBlanks(const char* first, const char* last) {
    while (first != last && *first != ' ' && text::isSpace(*first)) {
        ++first;
    }
    return first;
}

// Reads the level at the start of a token as a C-library integer conversion does: leading white
// space, an optional sign, then decimal digits up to the first other character, which ends it.
std::from_chars_result readLevel(const char* first, const char* last, std::int32_t& level) {
    return text::readInt32(skipBlanks(first, last), last, level);
}

std::string describeBadLevel(std::string_view token, std::errc error) {
    if (token.empty()) {
        return "empty level (a leading space or two spaces in a row)";
    }
    if (error == std::errc::result_out_of_range) {
        return "level " + text::quote(token) + " is outside the 32-bit range";
    }
    return "level " + text::quote(token) + " is not a number";
}

// Whether the differences of a report sum to zero: the sum is its last level minus its first.
bool differencesSumToZero(const IntegerList& levels) {
    return levels.empty() || levels.front() == levels.back();
}

// Judges a report that comes before any report of its piece has set the direction, under each
// direction that may reach it. A report whose differences do not sum to zero sets the direction
// itself, gets the same verdict under all of them, and sets the piece's direction for the
// reports after it; only the others are copied, to be judged under each direction.
void judgeUnderEachDirection(IntegerList& levels, PieceCount& count) {
    if (!differencesSumToZero(levels)) {
        count.safeReports += evaluateReport(levels, count.direction) ? 1 : 0;
        return;
    }
    IntegerList underIncreasing(levels);
    IntegerList underDecreasing(levels);
    const bool safe = evaluateReport(levels, count.direction);
    std::optional<Direction> increasing = Direction::Increasing;
    std::optional<Direction> decreasing = Direction::Decreasing;
    count.leadingSafeReports.withNoDirection += safe ? 1 : 0;
    count.leadingSafeReports.whenIncreasing += evaluateReport(underIncreasing, increasing) ? 1 : 0;
    count.leadingSafeReports.whenDecreasing += evaluateReport(underDecreasing, decreasing) ? 1 : 0;
}

// Counts pieces on one thread, whose reports take their lists' memory from an arena of its own.
class PieceCounter {
  public:
    PieceCount operator()(std::string_view piece) { return countPiece(piece, *arena_); }

  private:
    std::unique_ptr<memory::Arena> arena_ = std::make_unique<memory::Arena>();
};

}  // namespace

std::optional<std::string> parseLevels(std::string_view line, IntegerList& levels) {
    const char* at = line.data();
    const char* const end = at + line.size();
    while (at != end) {
        std::int32_t level = 0;
        const auto [numberEnd, error] = readLevel(at, end, level);
        // A token runs to the next space; whatever follows its number is ignored.
        const char* const tokenEnd =
            numberEnd == end || *numberEnd == ' ' ? numberEnd : std::find(numberEnd, end, ' ');
        if (error != std::errc{}) {
            return describeBadLevel({at, tokenEnd}, error);
        }
        levels.push_back(level);
        at = tokenEnd == end ? end : tokenEnd + 1;
    }
    return std::nullopt;
}

bool firstLevelRefused(std::string_view lineStart) {
    // The message quotes the first token, which the line may not end before the quote does.
    if (lineStart.size() <= text::longestQuote && lineStart.find(' ') == std::string_view::npos) {
        return false;
    }
    const char* const end = lineStart.data() + lineStart.size();
    const char* const at = skipBlanks(lineStart.data(), end);
    return text::cannotStartNumber({at, static_cast<std::size_t>(end - at)});
}

PieceCount countPiece(std::string_view piece, memory::Arena& arena) {
    PieceCount count;
    while (!piece.empty()) {
        const std::size_t lineEnd = std::min(piece.find('\n'), piece.size());
        std::string_view line = piece.substr(0, lineEnd);
        // A carriage return right before a line feed belongs to the line end.
        if (lineEnd < piece.size() && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        piece.remove_prefix(std::min(lineEnd + 1, piece.size()));

        // The lists of the line before are gone; their memory serves this line's.
        arena.reset();
        auto levels = emptyListIn(arena);
        if (auto problem = parseLevels(line, levels)) {
            count.failure = Failure{count.lines + 1, std::move(*problem)};
            return count;
        }
        ++count.lines;
        if (count.direction) {
            count.safeReports += evaluateReport(levels, count.direction) ? 1 : 0;
        } else {
            judgeUnderEachDirection(levels, count);
        }
    }
    // A thread that waits for its next piece holds no long report's memory meanwhile.
    arena.reset();
    return count;
}

void ReportJoiner::add(const PieceCount& piece) {
    linesRead_ += piece.lines;
    safeReports_ += piece.leadingSafeReports.under(direction_) + piece.safeReports;
    if (piece.direction) {
        direction_ = piece.direction;
    }
}

std::optional<Failure> countReports(pieces::Source& source, const pieces::Plan& plan,
                                    ReportJoiner& joiner) {
    return io::readInPieces(
        source, plan, wholeLines, [] { return PieceCounter(); }, joiner);
}

}  // namespace reportsafe
