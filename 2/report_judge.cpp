#include "report_judge.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace reportsafe {
namespace {

constexpr std::int64_t maxGap = 3;

// Whether a step between neighbouring levels is wider than maxGap.
bool isWide(std::int64_t difference) {
    return std::abs(difference) > maxGap;
}

// Removes the level that stands `position` steps from the front; a position past the end
// names no level and removes nothing. Positions count from 0, so they are never negative.
// `wideGaps`, the count of neighbouring pairs more than maxGap apart, is kept true: the pairs
// on either side of the level give way to the pair that its removal makes.
void dropAt(IntegerList& levels, std::int32_t position, std::size_t& wideGaps) {
    const auto index = static_cast<std::size_t>(position);
    if (index >= levels.size()) {
        return;
    }
    const auto at = std::next(levels.begin(), position);
    const std::int64_t level = *at;
    const bool first = index == 0;
    const bool last = index + 1 == levels.size();
    const std::int64_t before = first ? 0 : *std::prev(at);
    const std::int64_t after = last ? 0 : *std::next(at);
    if (!first) {
        wideGaps -= isWide(level - before) ? 1 : 0;
    }
    if (!last) {
        wideGaps -= isWide(after - level) ? 1 : 0;
    }
    if (!first && !last) {
        wideGaps += isWide(after - before) ? 1 : 0;
    }
    levels.erase(at);
}

// The kinds of step between neighbouring levels.
enum class StepKind { rise, fall, flat };

StepKind kindOf(std::int64_t difference) {
    if (difference > 0) {
        return StepKind::rise;
    }
    return difference < 0 ? StepKind::fall : StepKind::flat;
}

// The report's differences between neighbouring levels, and where each kind of step occurs.
// Positions name the later level of a pair and are inserted at the front, so each position list
// holds them in descending order.
struct Differences {
    Differences(IntegerArray& positions, DifferenceArray& differences)
        : diffs(differences), increaseAt(positions), decreaseAt(positions), zeroAt(positions) {}

    [[nodiscard]] Steps steps() const {
        return {increaseAt.size(), decreaseAt.size(), zeroAt.size(),
                !diffs.empty() && diffs.front() < 0};
    }

    DifferenceList diffs;
    IntegerList increaseAt;
    IntegerList decreaseAt;
    IntegerList zeroAt;
    std::int64_t diffSum = 0;
    // How many neighbouring pairs lie more than maxGap apart.
    std::size_t wideGaps = 0;
};

Differences classifyDifferences(const IntegerList& levels, DifferenceArray& differences) {
    Differences found(levels.store(), differences);
    // A report of fewer than two levels has no steps.
    if (levels.size() < 2) {
        return found;
    }
    const std::size_t steps = levels.size() - 1;
    // The differences are written straight into a batch of nodes, one for each step.
    lists::Node<std::int64_t>* diff = differences.roomFor(steps);
    // The positions and the levels share a store of at most 2^32 - 1 nodes, so a position fits
    // in 32 bits.
    std::size_t position = 1;
    auto current = levels.begin();
    std::int64_t previous = *current;
    for (++current; current != levels.end(); ++current, ++position) {
        const std::int64_t d = *current - previous;
        previous = *current;
        found.diffSum += d;
        found.wideGaps += isWide(d) ? 1 : 0;
        *diff++ = lists::nodeInBatch(d);
        const auto at = static_cast<std::int32_t>(position);
        switch (kindOf(d)) {
            case StepKind::rise:
                found.increaseAt.push_front(at);
                break;
            case StepKind::fall:
                found.decreaseAt.push_front(at);
                break;
            case StepKind::flat:
                found.zeroAt.push_front(at);
                break;
        }
    }
    found.diffs.appendBatch(steps);
    return found;
}

void updateDirection(std::int64_t diffSum, std::optional<Direction>& direction) {
    if (diffSum > 0) {
        direction = Direction::Increasing;
    } else if (diffSum < 0) {
        direction = Direction::Decreasing;
    }
}

}  // namespace

bool evaluateReport(IntegerList& levels, std::optional<Direction>& direction,
                    DifferenceArray& differences) {
    Differences found = classifyDifferences(levels, differences);
    updateDirection(found.diffSum, direction);
    const Faults faults = faultsOf(found.steps(), direction);
    if (faults.rejected) {
        return false;
    }
    // The gap check needs no walk of the levels left: the count of wide gaps that the
    // differences show is kept true through each drop.
    std::size_t wideGaps = found.wideGaps;
    if (faults.dropFirst) {
        wideGaps -= isWide(found.diffs.front()) ? 1 : 0;
        levels.pop_front();
        found.decreaseAt.pop_front();
    }
    if (faults.dropFlat) {
        dropAt(levels, found.zeroAt.front(), wideGaps);
    }

    // An empty report has no level to start the gap check from.
    if (levels.empty()) {
        return false;
    }
    if (direction == Direction::Increasing && found.decreaseAt.size() == 1) {
        dropAt(levels, found.decreaseAt.front(), wideGaps);
    } else if (direction == Direction::Decreasing && found.increaseAt.size() == 1) {
        dropAt(levels, found.increaseAt.front(), wideGaps);
    }
    // At least two levels remain, and no neighbouring pair lies more than maxGap apart.
    return levels.size() >= 2 && wideGaps == 0;
}

Steps stepsOf(const IntegerList& levels) {
    Steps steps;
    if (levels.empty()) {
        return steps;
    }
    for (auto previous = levels.begin(), current = std::next(previous); current != levels.end();
         ++previous, ++current) {
        switch (kindOf(std::int64_t{*current} - *previous)) {
            case StepKind::rise:
                ++steps.rises;
                break;
            case StepKind::fall:
                steps.firstFalls = steps.firstFalls || previous == levels.begin();
                ++steps.falls;
                break;
            case StepKind::flat:
                ++steps.flats;
                break;
        }
    }
    return steps;
}

}  // namespace reportsafe
