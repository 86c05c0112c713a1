#include "report_counter.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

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

// A token of a line and the level at its start.
struct LevelToken {
    std::string_view bytes;
    const char* numberStart;  // after the leading white space
    std::int32_t level;
    std::errc error;
};

// A level of one or two digits, as most are, and the length of its token: zero where the token
// is not so. A token ends at a space, or at the line feed that ends its line.
struct ShortLevel {
    std::int32_t level;
    std::size_t length;
};

// Whether a byte ends a token: a space, or the line feed that ends the line.
bool endsToken(char c) {
    return c == ' ' || c == '\n';
}

// Reads the token at `at`, of which three bytes are in view.
ShortLevel shortLevelAt(const char* at) {
    const auto first = static_cast<unsigned>(at[0] - '0');
    const auto second = static_cast<unsigned>(at[1] - '0');
    const bool oneEnds = endsToken(at[1]);
    const bool twoEnds = endsToken(at[2]);
    const bool one = first <= 9 && oneEnds;
    const bool two = first <= 9 && second <= 9 && twoEnds;
    const auto level = static_cast<std::int32_t>(two ? first * 10 + second : first);
    return {level, two ? std::size_t{2} : one ? std::size_t{1} : std::size_t{0}};
}

// Hands the tokens of a line to `take` in order, until it returns false. A token runs from where
// it starts to the next space or the end of the line, and its level is read as a C-library
// integer conversion does: leading white space, an optional sign, then decimal digits up to the
// first other character, which ends it. Whatever follows the number in its token is ignored.
template <class Take>
void forEachToken(std::string_view line, Take take) {
    const char* at = line.data();
    const char* const end = at + line.size();
    while (at != end) {
        if (end - at >= 3) {
            const ShortLevel level = shortLevelAt(at);
            if (level.length != 0) {
                if (!take(LevelToken{{at, level.length}, at, level.level, std::errc{}})) {
                    return;
                }
                at += level.length + 1;
                continue;
            }
        }
        const char* const numberStart = skipBlanks(at, end);
        std::int32_t level = 0;
        const auto [numberEnd, error] = text::readInt32(numberStart, end, level, line.data());
        const char* const tokenEnd =
            numberEnd == end || *numberEnd == ' ' ? numberEnd : std::find(numberEnd, end, ' ');
        if (!take(LevelToken{
                {at, static_cast<std::size_t>(tokenEnd - at)}, numberStart, level, error})) {
            return;
        }
        at = tokenEnd == end ? end : tokenEnd + 1;
    }
}

// Adds levels to a list a batch at a time, written in place in the room past the store's last
// node, which costs less than an insertion each; or drops them where there is no list. Nothing
// else may add to the store while it lives, for that would move the room.
class LevelBatches {
  public:
    explicit LevelBatches(IntegerList* levels) : levels_(levels) {
        if (levels_ != nullptr) {
            makeRoom();
        }
    }

    void add(std::int32_t level) {
        if (levels_ == nullptr) {
            return;
        }
        *batchEnd_++ = lists::nodeInBatch(level);
        if (batchEnd_ == batchStart_ + batchLength) {
            flush();
            makeRoom();
        }
    }

    // Adds the levels of the batch so far.
    void flush() {
        if (levels_ != nullptr && batchEnd_ != batchStart_) {
            levels_->appendBatch(static_cast<std::size_t>(batchEnd_ - batchStart_));
            batchStart_ = batchEnd_;
        }
    }

  private:
    static constexpr std::size_t batchLength = 64;

    void makeRoom() { batchStart_ = batchEnd_ = levels_->store().roomFor(batchLength); }

    IntegerList* levels_;
    lists::Node<std::int32_t>* batchStart_ = nullptr;
    lists::Node<std::int32_t>* batchEnd_ = nullptr;
};

// How many line feeds `bytes` starts with. A long stretch is read eight bytes at a time, for a loop
// over each byte costs as much as the rest of the program on a file of empty lines.
std::size_t lineFeedsAtStart(std::string_view bytes) {
    constexpr std::uint64_t eightLineFeeds = 0x0a0a0a0a0a0a0a0aU;
    std::size_t count = 0;
    for (std::uint64_t eight = 0; bytes.size() - count >= sizeof eight; count += sizeof eight) {
        std::memcpy(&eight, bytes.data() + count, sizeof eight);
        if (eight != eightLineFeeds) {
            break;
        }
    }
    while (count < bytes.size() && bytes[count] == '\n') {
        ++count;
    }
    return count;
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

// Whether the first bytes of a token that fails to convert, the last in view of a line that goes
// on beyond them, decide that it fails whatever follows, and the quote of its message.
bool decidedAlready(const LevelToken& token, std::string_view line) {
    const char* const end = line.data() + line.size();
    // A carriage return that ends what is in view may belong to the line end, and leave the
    // quoted token without it.
    std::string_view quoted = token.bytes;
    if (quoted.ends_with('\r')) {
        quoted.remove_suffix(1);
    }
    return text::failsWhateverFollows(
               {token.numberStart, static_cast<std::size_t>(end - token.numberStart)},
               token.error) &&
           text::quoteKnown(quoted);
}

// Reads the levels of the line that `piece` starts with into `levels`, takes the line and its
// line end off `piece`, and returns what is wrong with the line.
std::optional<std::string> readLine(std::string_view& piece, IntegerList& levels) {
    LevelBatches batches(&levels);
    const char* at = piece.data();
    const char* const end = at + piece.size();
    // Short levels are read where they stand in the piece, so that a line of them alone, as
    // most are, needs no search for its end.
    while (end - at >= 3) {
        const ShortLevel level = shortLevelAt(at);
        if (level.length == 0) {
            break;
        }
        batches.add(level.level);
        at += level.length + 1;
        if (at[-1] == '\n') {
            piece = {at, static_cast<std::size_t>(end - at)};
            batches.flush();
            return std::nullopt;
        }
    }
    // The rest of the line, from its first token that is not short.
    const std::string_view rest(at, static_cast<std::size_t>(end - at));
    const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, lineEnd);
    // A carriage return right before a line feed belongs to the line end.
    if (lineEnd < rest.size() && line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    piece = rest.substr(std::min(lineEnd + 1, rest.size()));
    batches.flush();
    return readLevels(line, LineEnd::inView, &levels);
}

// Whether the differences of a report sum to zero: the sum is its last level minus its first.
bool differencesSumToZero(const IntegerList& levels) {
    return levels.empty() || levels.front() == levels.back();
}

// Whether a report whose differences sum to zero is safe under `direction`, judged on a copy of
// its levels, unless the rules before the final stage reject it: a copy costs as much memory as
// the report, and most such reports are rejected there.
bool safeOnACopyUnder(const IntegerList& levels, const Steps& steps, Direction direction,
                      DifferenceArray& differences) {
    if (faultsOf(steps, direction).rejected) {
        return false;
    }
    IntegerList copy(levels);
    std::optional<Direction> under = direction;
    return evaluateReport(copy, under, differences);
}

// Judges a report that comes before any report of its piece has set the direction, under each
// direction that may reach it. A report whose differences do not sum to zero sets the direction
// itself, gets the same verdict under all of them, and sets the piece's direction for the
// reports after it. One whose differences sum to zero keeps the direction, and is judged under
// each of them where that may find it safe: its levels themselves serve the last judging.
void judgeUnderEachDirection(IntegerList& levels, PieceCount& count, DifferenceArray& differences) {
    if (!differencesSumToZero(levels)) {
        count.safeReports += evaluateReport(levels, count.direction, differences) ? 1 : 0;
        return;
    }
    const Steps steps = stepsOf(levels);
    SafeReportsUnderEachDirection& leading = count.leadingSafeReports;
    leading.whenIncreasing +=
        safeOnACopyUnder(levels, steps, Direction::Increasing, differences) ? 1 : 0;
    leading.whenDecreasing +=
        safeOnACopyUnder(levels, steps, Direction::Decreasing, differences) ? 1 : 0;
    // The judge builds its lists, as long as the report, before it asks the rules; the steps
    // already at hand spare a report that they reject those lists.
    const bool safe = !faultsOf(steps, std::nullopt).rejected &&
                      evaluateReport(levels, count.direction, differences);
    leading.withNoDirection += safe ? 1 : 0;
}

// Adds the verdict on one report to the counts of its piece.
void judge(IntegerList& levels, PieceCount& count, DifferenceArray& differences) {
    // A report of fewer than two levels is never safe, and has no differences whose sum could
    // change the direction, so judging it would change nothing.
    if (levels.size() < 2) {
        return;
    }
    if (count.direction) {
        count.safeReports += evaluateReport(levels, count.direction, differences) ? 1 : 0;
    } else {
        judgeUnderEachDirection(levels, count, differences);
    }
}

// Counts pieces on one thread, whose reports keep their lists in memory of its own.
class PieceCounter {
  public:
    PieceCount operator()(std::string_view piece) { return countPiece(piece, *memory_); }

  private:
    // A store does not move, and a counter must.
    std::unique_ptr<ReportMemory> memory_ = std::make_unique<ReportMemory>();
};

}  // namespace

std::optional<std::string> readLevels(std::string_view line, LineEnd end, IntegerList* levels) {
    LevelBatches batches(levels);
    std::optional<std::string> problem;
    forEachToken(line, [&](const LevelToken& token) {
        if (token.error == std::errc{}) {
            batches.add(token.level);
            return true;
        }
        // A space ends a token for good; only the last token in view of a line that goes on
        // beyond it may go on.
        if (end == LineEnd::inView || token.bytes.end() != line.end() ||
            decidedAlready(token, line)) {
            problem = describeBadLevel(token.bytes, token.error);
        }
        return false;
    });
    batches.flush();
    return problem;
}

PieceCount countPiece(std::string_view piece, ReportMemory& memory) {
    PieceCount count;
    while (!piece.empty()) {
        if (piece.front() == '\n') {
            // Empty lines are reports with no levels: never safe, and no sum to change the
            // direction. A stretch of them only counts.
            const std::size_t emptyLines = lineFeedsAtStart(piece);
            count.lines += static_cast<std::int64_t>(emptyLines);
            piece.remove_prefix(emptyLines);
            continue;
        }
        // The lists of the line before are gone; their memory serves this line's.
        memory.reset();
        IntegerList levels(memory.integers);
        if (auto problem = readLine(piece, levels)) {
            count.failure = reader::PieceFailure{count.lines + 1, std::move(*problem)};
            return count;
        }
        ++count.lines;
        judge(levels, count, memory.differences);
    }
    // A thread that waits for its next piece holds no long report's memory meanwhile.
    memory.reset();
    return count;
}

void ReportJoiner::add(const PieceCount& piece) noexcept {
    linesRead_ += piece.lines;
    safeReports_ += piece.leadingSafeReports.under(direction_) + piece.safeReports;
    if (piece.direction) {
        direction_ = piece.direction;
    }
}

std::optional<Failure> countReports(reader::Source& source, const reader::Plan& plan,
                                    ReportJoiner& joiner) {
    return reader::read(
        source, plan, wholeLines, [] { return PieceCounter(); }, joiner);
}

}  // namespace reportsafe
