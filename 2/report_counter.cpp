#include "report_counter.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

namespace reportsafe {
namespace {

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
