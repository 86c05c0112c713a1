#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "piecewise_input.hpp"

namespace testsupport {

// How many failures the running test has had so far.
inline int failuresSoFar() {
    const testing::TestResult& result =
        *testing::UnitTest::GetInstance()->current_test_info()->result();
    int failures = 0;
    for (int part = 0; part < result.total_part_count(); ++part) {
        failures += result.GetTestPartResult(part).failed() ? 1 : 0;
    }
    return failures;
}

// Runs `check` for each of `ways` in turn, with the way named in what it finds, and stops after
// the first way in which it finds a fault: a fault mostly shows in many ways of reading, and one
// of them tells it.
template <class Check>
void checkEachWayUntilAFault(const std::vector<ReadingWay>& ways, const Check& check) {
    for (const auto& way : ways) {
        SCOPED_TRACE(testing::Message() << way);
        const int before = failuresSoFar();
        check(way);
        if (failuresSoFar() > before) {
            return;
        }
    }
}

// The plain way, then the many: a fault that shows in every way is told for the plain one.
inline std::vector<ReadingWay> plainWayThenMany() {
    std::vector<ReadingWay> ways{wholeAtOnce};
    const auto many = manyWaysOfReading();
    ways.insert(ways.end(), many.begin(), many.end());
    return ways;
}

}  // namespace testsupport
