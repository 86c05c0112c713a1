// Feeds arbitrary bytes to the pair reader and the scorer and checks what must hold for any input:
// - neither where reads and pieces end nor the number of threads changes the outcome;
// - other white space that keeps the line ends gives the very same outcome;
// - breaking every gap into a line end gives the same total, or the same complaint.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "pair_reader.hpp"
#include "similarity.hpp"
#include "text.hpp"

namespace {

struct Outcome {
    std::optional<std::int64_t> total;
    std::optional<pairscore::Failure> failure;
};

Outcome scoreIn(std::string_view input, const testsupport::ReadingWay& way) {
    testsupport::StringSource source(input, way);
    pairscore::NodeMemory memory;
    pairscore::ColumnNodes listOneNodes;
    pairscore::ColumnNodes listTwoNodes;
    pairscore::ColumnList listOne(listOneNodes);
    pairscore::ColumnList listTwo(listTwoNodes);
    pairscore::ColumnBuilder columns(listOne, listTwo);
    Outcome outcome;
    outcome.failure = pairscore::readColumns(source, way.plan, memory, columns);
    if (!outcome.failure) {
        outcome.total =
            pairscore::simscoreOf(columns.columnOne(), columns.columnTwo(), way.plan.threads);
    }
    return outcome;
}

bool sameResult(const Outcome& a, const Outcome& b, bool sameLine) {
    if (sameLine || !a.failure || !b.failure) {
        return a.failure == b.failure && a.total == b.total;
    }
    return a.failure->what == b.failure->what;
}

// Swaps each separator for another, but keeps every line end where it is.
std::string respaced(std::string_view input) {
    std::string changed(input);
    for (char& c : changed) {
        if (pairscore::isSeparator(c) && c != '\n') {
            c = c == ' ' ? '\t' : ' ';
        }
    }
    return changed;
}

std::string brokenIntoLines(std::string_view input) {
    std::string changed(input);
    for (char& c : changed) {
        if (pairscore::isSeparator(c)) {
            c = '\n';
        }
    }
    return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzzing::check;
    const auto input = fuzzing::asText(data, size);
    const auto whole = scoreIn(input, testsupport::wholeAtOnce);
    const auto way = fuzzing::wayFor(input);
    check(sameResult(scoreIn(input, way), whole, true));
    check(sameResult(scoreIn(respaced(input), way), whole, true));
    check(sameResult(scoreIn(brokenIntoLines(input), way), whole, false));
    return 0;
}
