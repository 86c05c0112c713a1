#include "report_judge.hpp"

#include <cstdlib>
#include <iterator>

namespace reportsafe {
namespace {

constexpr std::int64_t maxGap = 3;

// Differences are held in 64 bits so that no pair of 32-bit levels wraps.
using DifferenceList = std::list<std::int64_t, memory::ArenaAllocator<std::int64_t>>;

// Removes the level that stands `position` steps from the front; a position past the end
// names no level and removes nothing. Positions count from 0, so they are never negative.
void dropAt(IntegerList& levels, std::int32_t position) {
    if (static_cast<std::size_t>(position) >= levels.size()) {
        return;
    }
    levels.erase(std::next(levels.begin(), position));
}

// True when at least two levels remain and every neighbouring pair lies at most 3 apart.
// Consumes the levels from the front.
bool passesGapCheck(IntegerList& levels) {
    const auto startCount = levels.size();
    std::int64_t a = levels.front();
    levels.pop_front();
    std::size_t popped = 1;
    while (!levels.empty()) {
        const std::int64_t b = levels.front();
        if (std::abs(a - b) > maxGap) {
            return false;
        }
        levels.pop_front();
        ++popped;
        a = b;
        if (popped == startCount) {
            return true;
        }
    }
    return false;
}

// The report's differences between neighbouring levels, and where each kind of step occurs.
// Positions name the later level of a pair and are inserted at the front, so each position list
// holds them in descending order.
struct Differences {
    explicit Differences(const IntegerList::allocator_type& allocator)
        : diffs(allocator), increaseAt(allocator), decreaseAt(allocator), zeroAt(allocator) {}

    DifferenceList diffs;
    IntegerList increaseAt;
    IntegerList decreaseAt;
    IntegerList zeroAt;
    std::int64_t diffSum = 0;
};

Differences classifyDifferences(const IntegerList& levels) {
    Differences found(levels.get_allocator());
    if (levels.empty()) {
        return found;
    }
    std::int32_t position = 1;
    for (auto previous = levels.begin(), current = std::next(previous); current != levels.end();
         ++previous, ++current, ++position) {
        const std::int64_t d = std::int64_t{*current} - *previous;
        found.diffSum += d;
        found.diffs.push_back(d);
        if (d > 0) {
            found.increaseAt.push_front(position);
        } else if (d < 0) {
            found.decreaseAt.push_front(position);
        } else {
            found.zeroAt.push_front(position);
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

bool evaluateReport(IntegerList& levels, std::optional<Direction>& direction) {
    Differences found = classifyDifferences(levels);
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
