#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "report_lists.hpp"

namespace reportsafe {

enum class Direction { Increasing = 0, Decreasing = 1 };

// Judges one report. `direction` belongs to the caller for the whole run: it is empty until a
// report's differences have a non-zero sum, and each such report sets it for the reports after.
// May drop levels from `levels`; the caller discards the list afterwards. The judge's lists of
// positions take their nodes from the store of `levels`, its differences from `differences`.
bool evaluateReport(IntegerList& levels, std::optional<Direction>& direction,
                    DifferenceArray& differences);

// How many of the steps between neighbouring levels of a report rise, fall and are flat, and
// whether the first falls: all that the rules before the final stage look at.
struct Steps {
    std::size_t rises = 0;
    std::size_t falls = 0;
    std::size_t flats = 0;
    bool firstFalls = false;
};

Steps stepsOf(const IntegerList& levels);

// What the rules before the final stage make of a report of these steps judged under
// `direction`, which its own sum has set where it is not zero: whether they reject it, and
// whether they drop its first level, or the later level of its flat step. evaluateReport judges
// by them, so that a caller may ask before judging.
struct Faults {
    bool rejected = false;
    bool dropFirst = false;
    bool dropFlat = false;
};

// Inline, so that the judge's own test of it costs no call for each report.
inline Faults faultsOf(const Steps& steps, const std::optional<Direction>& direction) {
    const bool increasing = direction == Direction::Increasing;
    const bool decreasing = direction == Direction::Decreasing;
    Faults faults;
    // Only an increasing report forgives a bad first step, by dropping its first level; and one
    // flat step is forgiven by dropping the later level of its pair.
    faults.dropFirst = increasing && steps.firstFalls;
    faults.dropFlat = steps.flats == 1;
    const std::size_t fallsLeft = steps.falls - (faults.dropFirst ? 1 : 0);
    // More than one step against the direction, or more than one flat step, is rejected; and so
    // is a step against the direction left after a drop, a second fault.
    const bool oppositeSteps = (increasing && fallsLeft > 1) || (decreasing && steps.rises > 1);
    const bool secondFault = (faults.dropFirst || faults.dropFlat) &&
                             ((decreasing && steps.rises != 0) || (increasing && fallsLeft != 0));
    faults.rejected = oppositeSteps || steps.flats > 1 || secondFault;
    return faults;
}

}  // namespace reportsafe
