#include "integer_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using lists::LinkedList;
using Value = std::int64_t;
using Model = std::list<Value>;
using Array = lists::NodeArray<Value>;
using ArrayList = LinkedList<Value, Array>;
// Blocks of four nodes, so that a few numbers fill blocks and take more.
using Blocks = lists::NodeBlocks<Value, 2>;
using BlockList = LinkedList<Value, Blocks>;
using Node = lists::Node<Value>;

// The values of `list` from the front, or from the back, but no more than `most` of them, so
// that a list whose links go wrong shows it rather than going round for ever.
template <class List>
std::vector<Value> valuesOf(const List& list, std::size_t most, bool fromTheBack = false) {
    std::vector<Value> values;
    if (fromTheBack) {
        for (auto at = list.end(); at != list.begin() && values.size() < most;) {
            values.push_back(*--at);
        }
    } else {
        for (auto at = list.begin(); at != list.end() && values.size() < most; ++at) {
            values.push_back(*at);
        }
    }
    return values;
}

template <class List>
void expectSame(const List& list, const Model& model) {
    ASSERT_EQ(list.size(), model.size());
    EXPECT_EQ(list.empty(), model.empty());
    EXPECT_EQ(valuesOf(list, model.size() + 1), std::vector(model.begin(), model.end()));
    EXPECT_EQ(valuesOf(list, model.size() + 1, true), std::vector(model.rbegin(), model.rend()));
    if (!model.empty()) {
        EXPECT_EQ(list.front(), model.front());
        EXPECT_EQ(list.back(), model.back());
    }
}

// Removes the front, or the value at a random place, from both.
template <class List>
void removeOne(List& list, Model& model, std::mt19937& random) {
    if (model.empty()) {
        return;
    }
    if (random() % 2 == 0) {
        list.pop_front();
        model.pop_front();
        return;
    }
    const std::size_t index = random() % model.size();
    list.removeAt(index);
    model.erase(std::next(model.begin(), static_cast<std::ptrdiff_t>(index)));
}

// Two lists in one array of nodes, beside their models, changed by random operations; where
// `resetEvery` is not 0, the array is reset that often, emptying both lists at once, and fills
// again from its start.
void changeListsOfAnArray(std::uint32_t seed, int operations, int resetEvery) {
    std::mt19937 random(seed);
    Array nodes;
    std::array<ArrayList, 2> lists{ArrayList(nodes), ArrayList(nodes)};
    std::array<Model, 2> models;
    for (int step = 1; step <= operations; ++step) {
        const auto which = random() % 2;
        ArrayList& list = lists[which];
        Model& model = models[which];
        const auto value = static_cast<Value>(random()) - (Value{1} << 31U);
        switch (random() % 6) {
            case 0:
                list.push_front(value);
                model.push_front(value);
                break;
            case 1:
                list.push_back(value);
                model.push_back(value);
                break;
            case 2:
            case 3:
                removeOne(list, model, random);
                break;
            case 4:
                // Copies that join the other list, but not so often that lists grow without end.
                if (model.size() < 40) {
                    ArrayList copy(list);
                    lists[1 - which].splice(copy);
                    models[1 - which].insert(models[1 - which].end(), model.begin(), model.end());
                }
                break;
            default:
                if (random() % 8 == 0) {
                    list.clear();
                    model.clear();
                }
                break;
        }
        if (resetEvery != 0 && step % resetEvery == 0) {
            for (std::size_t index = 0; index < lists.size(); ++index) {
                lists[index].clear();
                models[index].clear();
            }
            nodes.reset();
        }
        for (std::size_t index = 0; index < lists.size(); ++index) {
            expectSame(lists[index], models[index]);
        }
        if (testing::Test::HasFailure()) {
            FAIL() << "after step " << step;
        }
    }
}

// Pieces of random lengths, built as a program builds a piece of a column: their nodes placed
// in blocks in an order of their own, each linked in turn at the back; each piece then joined
// to the end of one list in one store, which random removals change meanwhile.
void joinPiecesOfBlocks(std::uint32_t seed, int pieces) {
    std::mt19937 random(seed);
    std::vector<std::unique_ptr<Node[]>> memory;  // NOLINT(*-avoid-c-arrays)
    Blocks nodes;
    BlockList list(nodes);
    Model model;
    for (int piece = 0; piece < pieces; ++piece) {
        const std::size_t count = random() % 23;
        Blocks pieceNodes;
        for (std::size_t placed = 0; placed < count; placed += Blocks::blockNodes) {
            const std::size_t size = std::min(Blocks::blockNodes, count - placed);
            memory.push_back(std::make_unique<Node[]>(size));  // NOLINT(*-avoid-c-arrays)
            pieceNodes.place({memory.back().get(), size});
        }
        std::vector<lists::Position> order(count);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        BlockList pieceList(pieceNodes);
        for (const lists::Position at : order) {
            const auto value = static_cast<Value>(random() % 1000);
            pieceList.linkBack(at, value);
            model.push_back(value);
        }
        ASSERT_TRUE(nodes.hasRoomFor(pieceNodes));
        list.takeOver(pieceList);
        expectSame(pieceList, {});
        for (auto removals = random() % 4; removals != 0; --removals) {
            removeOne(list, model, random);
        }
        expectSame(list, model);
        if (testing::Test::HasFailure()) {
            FAIL() << "after piece " << piece;
        }
    }
}

TEST(LinkedList, DoesWhatAStandardListDoesWhateverItsStoreAndItsBlocks) {
    struct Case {
        const char* why;
        std::uint32_t seed;
        int operations;
        int resetEvery;
    };
    const std::vector<Case> table = {
        {"long lists, the array growing many times", 1, 3000, 0},
        {"the array filled again after each reset", 2, 3000, 37},
        {"a reset after every few operations", 3, 2000, 3},
    };
    for (const auto& [why, seed, operations, resetEvery] : table) {
        SCOPED_TRACE(why);
        changeListsOfAnArray(seed, operations, resetEvery);
    }
    for (const std::uint32_t seed : {4U, 5U}) {
        SCOPED_TRACE(testing::Message() << "pieces joined, seed " << seed);
        joinPiecesOfBlocks(seed, 300);
    }
}

TEST(NodeBlocks, RefusesToGoPastItsCapacity) {
    // Ten positions in blocks of four: two blocks and half of a third.
    std::array<Node, 4> memory{};
    Blocks nodes(10);
    nodes.place(memory);
    nodes.place(memory);
    EXPECT_THROW(nodes.place(memory), std::length_error);
    EXPECT_NO_THROW(nodes.place(std::span(memory).first(2)));

    // Another store's nodes begin at a block's start: 4 + 4 positions fit, 4 + 5 do not.
    Blocks joined(8);
    BlockList into(joined);
    into.linkBack(joined.place(std::span(memory).first(1)), 1);
    Blocks fits;
    BlockList fitting(fits);
    fitting.linkBack(fits.place(std::span(memory).subspan(1, 3)), 2);
    ASSERT_TRUE(joined.hasRoomFor(fits));
    into.takeOver(fitting);
    expectSame(into, {1, 2});
    Blocks tooMany;
    tooMany.place(memory);
    tooMany.place(std::span(memory).first(1));
    EXPECT_FALSE(joined.hasRoomFor(tooMany));
    EXPECT_THROW(joined.adopt(tooMany), std::length_error);
    expectSame(into, {1, 2});
}

}  // namespace
