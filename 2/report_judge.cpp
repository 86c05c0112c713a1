#include "report_judge.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace reportsafe {
namespace {

constexpr std::int64_t maxGap = 3;

// Removes the level that stands `position` steps from the front; a position past the end
// names no level and removes nothing. Positions count from 0, so they are never negative.
void dropAt(IntegerList& levels, std::int32_t position) {
    if (static_cast<std::size_t>(position) < levels.size()) {
        levels.removeAt(static_cast<std::size_t>(position));
    }
}

// True when at least two levels remain and every neighbouring pair lies at most 3 apart.
bool passesGapCheck(const IntegerList& levels) {
    const auto tooFarApart = [](std::int64_t a, std::int64_t b) {
        return std::abs(a - b) > maxGap;
    };
    return levels.size() >= 2 &&
           std::adjacent_find(levels.begin(), levels.end(), tooFarApart) == levels.end();
}

// The report's differences between neighbouring levels, and where each kind of step occurs.
// Positions name the later level of a pair and are inserted at the front, so each position list
// holds them in descending order.
struct Differences {
    Differences(IntegerArray& positions, DifferenceStore& differences)
        : diffs(differences), increaseAt(positions), decreaseAt(positions), zeroAt(positions) {}

    DifferenceList diffs;
    IntegerList increaseAt;
    IntegerList decreaseAt;
    IntegerList zeroAt;
    std::int64_t diffSum = 0;
};

Differences classifyDifferences(const IntegerList& levels, DifferenceStore& differences) {
    Differences found(levels.store(), differences);
    if (levels.empty()) {
        return found;
    }
    // The positions and the levels share a store of at most 2^32 - 1 nodes, so a position fits
    // in 32 bits.
    std::size_t position = 1;
    auto current = levels.begin();
    std::int64_t previous = *current;
    for (++current; current != levels.end(); ++current, ++position) {
        const std::int64_t d = *current - previous;
        previous = *current;
        found.diffSum += d;
        found.diffs.push_back(d);
        const auto at = static_cast<std::int32_t>(position);
        if (d > 0) {
            found.increaseAt.push_front(at);
        } else if (d < 0) {
            found.decreaseAt.push_front(at);
        } else {
            found.zeroAt.push_front(at);
        }
    }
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
                    DifferenceStore& differences) {
    Differences found = classifyDifferences(levels, differences);
    updateDirection(found.diffSum, direction);
    const bool increasing = direction == Direction::Increasing;
    const bool decreasing = direction == Direction::Decreasing;
    bool removed = false;

    // Only an increasing report forgives a bad first step by dropping its first level.
    if (increasing && !found.diffs.empty() && found.diffs.front() < 0) {
        levels.pop_front();
        found.decreaseAt.pop_front();
        removed = true;
    }

    if ((increasing && found.decreaseAt.size() > 1) ||
        (decreasing && found.increaseAt.size() > 1)) {
        return false;
    }

    if (found.zeroAt.size() > 1) {
        return false;
    }
    if (found.zeroAt.size() == 1) {
        dropAt(levels, found.zeroAt.front());
        removed = true;
    }

    if (removed &&
        ((decreasing && !found.increaseAt.empty()) || (increasing && !found.decreaseAt.empty()))) {
        return false;
    }

    // An empty report has no level to start the gap check from.
    if (levels.empty()) {
        return false;
    }
    if (increasing && found.decreaseAt.size() == 1) {
        dropAt(levels, found.decreaseAt.front());
    } else if (decreasing && found.increaseAt.size() == 1) {
        dropAt(levels, found.increaseAt.front());
    }
    return passesGapCheck(levels);
}

Steps stepsOf(const IntegerList& levels) {
    Steps steps;
    if (levels.empty()) {
        return steps;
    }
    for (auto previous = levels.begin(), current = std::next(previous); current != levels.end();
         ++previous, ++current) {
        if (*current > *previous) {
            ++steps.rises;
        } else if (*current < *previous) {
            ++steps.falls;
        } else {
            ++steps.flats;
        }
    }
    return steps;
}

bool maySaveUnder(const Steps& steps, const std::optional<Direction>& direction) {
    // Whatever the direction: more than one flat step rejects a report; and one with no step that
    // rises or falls has fewer than two levels, or two equal ones, of which the flat-step drop
    // leaves one.
    if (steps.rises + steps.falls == 0 || steps.flats > 1) {
        return false;
    }
    // More than one step against the direction rejects a report, and where the leading drop (when
    // increasing) took one of two away, the one left is a second fault after a drop.
    if (direction == Direction::Increasing) {
        return steps.falls < 2;
    }
    if (direction == Direction::Decreasing) {
        return steps.rises < 2;
    }
    return true;
}

}  // namespace reportsafe
