// Feeds arbitrary bytes to the report counter and checks what must hold for any input:
// - where the chunks end does not change the outcome;
// - a file whose lines end in CR LF gives the same outcome as the same file with LF alone;
// - no more reports are safe than lines were read.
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

Outcome countInChunksOf(std::string_view input, std::size_t chunkSize) {
    reportsafe::ReportCounter counter;
    Outcome outcome;
    outcome.failure = io::feedInChunks(counter, input, chunkSize);
    outcome.linesRead = counter.linesRead();
    outcome.safeReports = counter.safeReports();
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
    const auto whole = countInChunksOf(input, input.size() + 1);
    check(whole.failure || whole.safeReports <= whole.linesRead);
    const std::size_t chunkSize = fuzzing::chunkSizeFor(input);
    check(countInChunksOf(input, chunkSize) == whole);

    const auto lf = withoutCarriageReturns(input);
    check(countInChunksOf(withCrLf(lf), chunkSize) == countInChunksOf(lf, lf.size() + 1));
    return 0;
}
