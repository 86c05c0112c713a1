#pragma once

#include <cstdint>

#include "node_array.hpp"

namespace reportsafe {

// A report's levels, and the positions of its steps, in an array of nodes reset for each report.
using IntegerArray = lists::NodeArray<std::int32_t>;
using IntegerList = lists::LinkedList<std::int32_t, IntegerArray>;

// The differences between neighbouring levels, in 64 bits so that no pair of 32-bit levels wraps.
using DifferenceArray = lists::NodeArray<std::int64_t>;
using DifferenceList = lists::LinkedList<std::int64_t, DifferenceArray>;

}  // namespace reportsafe
