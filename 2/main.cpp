#include <string>

#include "program_io.hpp"
#include "report_counter.hpp"

int main() {
    reportsafe::ReportCounter counter;
    if (!io::readInputFile("reportsafe", counter)) {
        return 1;
    }
    return io::printAnswer("reportsafe",
                           "lines read in: " + std::to_string(counter.linesRead()) +
                               "\nsafe Reports: " + std::to_string(counter.safeReports()));
}
