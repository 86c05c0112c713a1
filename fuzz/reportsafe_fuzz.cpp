// Feeds arbitrary bytes to the report counter and checks what must hold for any input:
// - neither where reads and pieces end nor the number of threads changes the outcome;
// - a file whose lines end in CR LF gives the same outcome as the same file with LF alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "report_counter.hpp"

namespace {

struct Outcome {
    std::int64_t linesRead = 0;
    std::int64_t safeReports = 0;
    std::optional<reportsafe::Failure> failure;

    // The counts made before a failure do not matter, only the failure does.
    bool operator==(const Outcome& other) const {
        return failure == other.failure &&
               (failure || (linesRead == other.linesRead && safeReports == other.safeReports));
    }
};

Outcome countIn(std::string_view input, const testsupport::ReadingWay& way) {
    testsupport::StringSource source(input, way);
    reportsafe::ReportJoiner joiner;
    Outcome outcome;
    outcome.failure = reportsafe::countReports(source, way.plan, joiner);
    outcome.linesRead = joiner.linesRead();
    outcome.safeReports = joiner.safeReports();
    return outcome;
}

std::string withoutCarriageReturns(std::string_view input) {
    std::string plain;
    for (const char c : input) {
        if (c != '\r') {
            plain += c;
        }
    }
    return plain;
}

std::string withCrLf(std::string_view input) {
    std::string crlf;
    for (const char c : input) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzzing::check;
    const auto input = fuzzing::asText(data, size);
    const auto way = fuzzing::wayFor(input);
    check(countIn(input, way) == countIn(input, testsupport::wholeAtOnce));

    const auto lf = withoutCarriageReturns(input);
    check(countIn(withCrLf(lf), way) == countIn(lf, testsupport::wholeAtOnce));
    return 0;
}
