#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line_parser.hpp"
#include "reader.hpp"
#include "report_judge.hpp"

namespace reportsafe {

using reader::Failure;

// Counts of safe reports, one for each direction that may reach a report.
struct SafeReportsUnderEachDirection {
    std::int64_t withNoDirection = 0;
    std::int64_t whenIncreasing = 0;
    std::int64_t whenDecreasing = 0;

    [[nodiscard]] std::int64_t under(const std::optional<Direction>& incoming) const {
        if (!incoming) {
            return withNoDirection;
        }
        return *incoming == Direction::Increasing ? whenIncreasing : whenDecreasing;
    }
};

// What one piece of whole lines adds to the counts. The verdict on a report whose differences
// sum to zero depends on the direction that reaches it, and for the reports of a piece before
// the first that sets a direction, only the pieces before know that direction: so those are
// judged under each direction that may reach them, and the joiner picks the count for the one
// that does. This is the speculative parallel scan of a state machine: each piece is run from
// every state it may start in, and the states are chained in order afterwards.
struct PieceCount {
    std::int64_t lines = 0;
    // Safe reports from the first that sets the direction on.
    std::int64_t safeReports = 0;
    // Safe reports before it, under each direction that may reach the piece.
    SafeReportsUnderEachDirection leadingSafeReports;
    // The direction that the piece leaves, when a report of it sets one.
    std::optional<Direction> direction;
    // What is wrong with the first line that holds no report.
    std::optional<reader::PieceFailure> failure;
};

// Where the lists of the report being judged keep their nodes, on one thread: its levels and the
// positions of its steps, and its differences. All of them go at once, report after report.
struct ReportMemory {
    IntegerArray integers;
    DifferenceArray differences;

    void reset() noexcept {
        integers.reset();
        differences.reset();
    }
};

// Counts the lines of `piece` and judges their reports, whose lists keep their nodes in
// `memory`. The last line may lack a line end.
PieceCount countPiece(std::string_view piece, ReportMemory& memory);

// Adds up, in file order, what the pieces of a file add to the counts.
class ReportJoiner {
  public:
    // Adding a piece needs nothing to be made ready, and no piece is refused.
    [[nodiscard]] static std::optional<std::string> prepare(const PieceCount& /*piece*/) {
        return std::nullopt;
    }
    // Adds the next piece, which has no failure.
    void add(const PieceCount& piece) noexcept;

    [[nodiscard]] std::int64_t linesRead() const { return linesRead_; }
    // The line that reading has reached.
    [[nodiscard]] std::int64_t lineReached() const { return linesRead_ + 1; }
    [[nodiscard]] std::int64_t safeReports() const { return safeReports_; }

  private:
    std::int64_t linesRead_ = 0;
    std::int64_t safeReports_ = 0;
    std::optional<Direction> direction_;
};

// How input.txt is read on this machine. Pieces of a quarter of a megabyte keep each thread's
// bytes in its own cache and share the work out evenly.
inline reader::Plan plan() {
    return reader::planForThisMachine(std::size_t{256} << 10U);
}

// Reads all of `source` in pieces read on the threads of `plan`, joining them in
// `joiner`, and returns the first failure in file order.
std::optional<Failure> countReports(reader::Source& source, const reader::Plan& plan,
                                    ReportJoiner& joiner);

}  // namespace reportsafe
