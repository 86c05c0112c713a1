#include <cstdint>
#include <iostream>
#include <string>

#include "arena.hpp"
#include "pair_reader.hpp"
#include "program_io.hpp"
#include "similarity.hpp"

namespace {

// The columns, the counts and the total live for the whole run. The columns' nodes are never
// freed one by one before the end, so they come from one arena that grows in large blocks.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
memory::Arena columnMemory;
IntegerList listOne = emptyListIn(columnMemory);
IntegerList listTwo = emptyListIn(columnMemory);
pairscore::CountMap listTwoMap;
std::int64_t simscore = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

int main() {
    pairscore::PairReader puzzle(listOne, listTwo);
    if (!io::readInputFile("pairscore", puzzle)) {
        return 1;
    }
    listTwoMap = pairscore::countNumbers(listTwo);
    if (!pairscore::scoreList(listOne, listTwoMap, simscore)) {
        std::cerr << "pairscore: input.txt: the total is outside the signed 64-bit range\n";
        return 1;
    }
    return io::printAnswer("pairscore", "total distance: " + std::to_string(simscore) + '\n');
}
