#include <string>

#include "reader.hpp"
#include "report_counter.hpp"
#include "run_program.hpp"

int main() {
    return io::runProgram("reportsafe", []() -> io::Outcome {
        // Read input.txt and judge its reports, the pieces of the file spread over the cores.
        reportsafe::ReportJoiner joiner;
        reader::InputFile input;
        if (auto failure = reportsafe::countReports(input, reportsafe::plan(), joiner)) {
            return *failure;
        }
        // Print the counts.
        return "lines read in: " + std::to_string(joiner.linesRead()) +
               "\nsafe Reports: " + std::to_string(joiner.safeReports());
    });
}
