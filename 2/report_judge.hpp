#pragma once

#include <optional>

#include "integer_list.hpp"

namespace reportsafe {

enum class Direction { Increasing = 0, Decreasing = 1 };

// Judges one report. `direction` belongs to the caller for the whole run: it is empty until a
// report's differences have a non-zero sum, and each such report sets it for the reports after.
// May drop levels from `levels`; the caller discards the list afterwards. The judge's own lists
// take their nodes from the arena of `levels`.
bool evaluateReport(IntegerList& levels, std::optional<Direction>& direction);

}  // namespace reportsafe
