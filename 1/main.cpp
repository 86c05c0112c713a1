#include <cstdint>
#include <optional>
#include <string>

#include "arena.hpp"
#include "input_file.hpp"
#include "integer_list.hpp"
#include "pair_reader.hpp"
#include "run_program.hpp"
#include "similarity.hpp"

namespace {

// The columns and the total live for the whole run. The columns' nodes are never freed one by
// one before the end, so they come from arenas that grow in large blocks: two for each piece of
// the file, all of one pool, so that the pieces' lists can be joined.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
memory::ArenaPool columnMemory;
IntegerList listOne = emptyListIn(columnMemory.newArena());
IntegerList listTwo = emptyListIn(columnMemory.newArena());
std::int64_t simscore = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

int main() {
    return io::runProgram("pairscore", []() -> io::Outcome {
        const auto plan = pairscore::plan();
        // Read input.txt into the two columns, the pieces of the file worked out on every core.
        pairscore::ColumnBuilder columns(listOne, listTwo);
        {
            // The input, input.txt: this block closes it as soon as reading ends.
            io::InputFile puzzle;
            if (auto failure = pairscore::readColumns(puzzle, plan, columnMemory, columns)) {
                return *failure;
            }
        }
        // Count the right column and score the left, partition by partition on every core.
        const auto total =
            pairscore::totalOf(columns.spreadOfListOne(), columns.spreadOfListTwo(), plan.threads);
        if (!total) {
            return io::Failure{std::nullopt, "the total is outside the signed 64-bit range"};
        }
        simscore = *total;
        // Print the total.
        return "total distance: " + std::to_string(simscore) + "\n";
    });
}
