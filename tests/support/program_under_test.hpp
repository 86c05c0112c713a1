#pragma once

#include "run_program.hpp"

namespace testsupport {

// The program that this test binary checks, as its build names it (see add_program_tests).
inline Program programUnderTest() {
    return {PROGRAM_NAME, PROGRAM_PATH, PROGRAM_LAUNCHER, PROGRAM_LINE_END};
}

}  // namespace testsupport
