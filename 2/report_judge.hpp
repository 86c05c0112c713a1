#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "integer_list.hpp"

namespace reportsafe {

enum class Direction { Increasing = 0, Decreasing = 1 };

// The differences between neighbouring levels, in 64 bits so that no pair of 32-bit levels wraps.
using DifferenceStore = lists::NodeArray<std::int64_t>;
using DifferenceList = lists::LinkedList<std::int64_t, DifferenceStore>;

// Judges one report. `direction` belongs to the caller for the whole run: it is empty until a
// report's differences have a non-zero sum, and each such report sets it for the reports after.
// May drop levels from `levels`; the caller discards the list afterwards. The judge's lists of
// positions take their nodes from the store of `levels`, its differences from `differences`.
bool evaluateReport(IntegerList& levels, std::optional<Direction>& direction,
                    DifferenceStore& differences);

// How many of the steps between neighbouring levels of a report rise, fall and are flat.
struct Steps {
    std::size_t rises = 0;
    std::size_t falls = 0;
    std::size_t flats = 0;
};

Steps stepsOf(const IntegerList& levels);

// Whether evaluateReport may find a report of these steps safe when it judges it under
// `direction`, the direction after the report's own sum: false where its rules reject every such
// report.
bool maySaveUnder(const Steps& steps, const std::optional<Direction>& direction);

}  // namespace reportsafe
