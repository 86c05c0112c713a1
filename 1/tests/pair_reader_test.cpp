#include "pair_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pairscore {
namespace {

using Numbers = std::vector<std::int32_t>;

struct Outcome {
    Numbers listOne;
    Numbers listTwo;
    std::optional<Failure> failure;
};

Outcome readInChunksOf(std::string_view text, std::size_t chunkSize) {
    memory::Arena arena;
    auto listOne = emptyListIn(arena);
    auto listTwo = emptyListIn(arena);
    PairReader reader(listOne, listTwo);
    const auto failure = io::feedInChunks(reader, text, chunkSize);
    return {{listOne.begin(), listOne.end()}, {listTwo.begin(), listTwo.end()}, failure};
}

constexpr std::size_t wholeText = 1000;

TEST(PairReader, ReadsTheSamePairsWhereverTheChunksEnd) {
    const std::string text = "3   4\r\n4\t3\n\n  -2 +30 1-2\n2147483647 -2147483648";
    for (const std::size_t chunkSize :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, wholeText}) {
        SCOPED_TRACE(chunkSize);
        const auto outcome = readInChunksOf(text, chunkSize);
        EXPECT_FALSE(outcome.failure.has_value());
        EXPECT_EQ(outcome.listOne, (Numbers{3, 4, -2, 1, 2147483647}));
        EXPECT_EQ(outcome.listTwo, (Numbers{4, 3, 30, -2, -2147483648}));
    }
}

struct Refusal {
    std::string text;
    std::int64_t line;
    std::string what;
};

void expectRefusedInAnyChunks(const Refusal& refusal) {
    for (const std::size_t chunkSize : {std::size_t{1}, std::size_t{3}, wholeText}) {
        SCOPED_TRACE(refusal.text + " in chunks of " + std::to_string(chunkSize));
        const auto outcome = readInChunksOf(refusal.text, chunkSize);
        ASSERT_TRUE(outcome.failure.has_value());
        EXPECT_EQ(outcome.failure->line, refusal.line);
        EXPECT_EQ(outcome.failure->what, refusal.what);
    }
}

TEST(PairReader, NamesTheLineAndTokenOfWhatItRefuses) {
    const std::vector<Refusal> table = {
        {"1 2\n\n3 abc\n", 3, R"("abc" is not a number)"},
        {"1 2\n12abc 4\n", 2, R"("abc" is not a number)"},
        {"1 -\n", 1, R"("-" is not a number)"},
        {"1 +\n", 1, R"("+" is not a number)"},
        {"1 +-2\n", 1, R"("+-2" is not a number)"},
        {"1 2\n--3 4\n", 2, R"("--3" is not a number)"},
        {"1 2\r\n3 4\r\n2147483648 5\r\n", 3, R"("2147483648" is outside the 32-bit range)"},
        {"-2147483649 1", 1, R"("-2147483649" is outside the 32-bit range)"},
        {"1 2\n3\n\n", 2, "3 has no partner"},
        {"1 2 -7", 1, "-7 has no partner"},
    };
    for (const auto& refusal : table) {
        expectRefusedInAnyChunks(refusal);
    }
}

}  // namespace
}  // namespace pairscore
