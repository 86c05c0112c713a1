#pragma once

#include <cstdint>
#include <list>
#include <optional>

#include "arena.hpp"

namespace reportsafe {

// Every sequence of numbers is one of these. All the lists of one report share the report's
// arena, which takes their memory back at once when the report is done.
using IntegerList = std::list<std::int32_t, memory::ArenaAllocator<std::int32_t>>;

enum class Direction { Increasing = 0, Decreasing = 1 };

// Judges one report. `direction` belongs to the caller for the whole run: it is empty until a
// report's differences have a non-zero sum, and each such report sets it for the reports after.
// May drop levels from `levels`; the caller discards the list afterwards.
bool evaluateReport(IntegerList& levels, std::optional<Direction>& direction);

}  // namespace reportsafe
