#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "program_io.hpp"
#include "report_judge.hpp"

namespace reportsafe {

using io::Failure;

// Converts the space-separated pieces of one line into levels, appended to `levels`. Returns
// what is wrong with the first piece that holds no 32-bit number.
std::optional<std::string> parseLevels(std::string_view line, IntegerList& levels);

// Counts the lines of a report file and the reports among them that are judged safe. The
// bytes come in chunks of any size; a line may span any number of them.
class ReportCounter {
  public:
    std::optional<Failure> feed(std::string_view chunk);
    // Ends the input: a last line without a line end still counts.
    std::optional<Failure> finish();

    [[nodiscard]] std::int64_t linesRead() const { return linesRead_; }
    [[nodiscard]] std::int64_t safeReports() const { return safeReports_; }

  private:
    std::optional<Failure> takeLine(std::string_view line);

    std::int64_t linesRead_ = 0;
    std::int64_t safeReports_ = 0;
    std::optional<Direction> direction_;
    std::string partialLine_;
    memory::Arena arena_;
};

}  // namespace reportsafe
