#include <cstdint>
#include <optional>
#include <string>

#include "column.hpp"
#include "node_memory.hpp"
#include "pair_reader.hpp"
#include "reader.hpp"
#include "run_program.hpp"
#include "similarity.hpp"

namespace {

// The columns and the total live for the whole run. The columns' nodes are never freed one by
// one before the end, so they lie in memory that is given back all at once, in large blocks.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
pairscore::NodeMemory columnMemory;
pairscore::ColumnNodes listOneNodes;
pairscore::ColumnNodes listTwoNodes;
pairscore::ColumnList listOne(listOneNodes);
pairscore::ColumnList listTwo(listTwoNodes);
std::int64_t simscore = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

int main() {
    return io::runProgram("pairscore", []() -> io::Outcome {
        const auto plan = pairscore::plan();
        // Read input.txt into the two columns, the pieces of the file read on every core.
        pairscore::ColumnBuilder columns(listOne, listTwo);
        {
            // The input, input.txt: this block closes it as soon as reading ends.
            reader::InputFile puzzle;
            if (auto failure = pairscore::readColumns(puzzle, plan, columnMemory, columns)) {
                return *failure;
            }
        }
        // Count listTwo and score listOne, partition by partition on every core.
        const auto total =
            pairscore::simscoreOf(columns.columnOne(), columns.columnTwo(), plan.threads);
        if (!total) {
            return reader::Failure{std::nullopt, "the total is outside the signed 64-bit range"};
        }
        simscore = *total;
        // Print the total.
        return "total distance: " + std::to_string(simscore) + "\n";
    });
}
