#include "node_array.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "allocation_count.hpp"
#include "list_model.hpp"

namespace {

using testsupport::expectSame;
using testsupport::Model;
using testsupport::removeOne;
using Value = testsupport::ModelValue;
using Array = lists::NodeArray<Value>;
using ArrayList = lists::LinkedList<Value, Array>;

// Appends to both a batch of random values, written in place and added at once, at times more than
// the array has room for.
void appendABatch(ArrayList& list, Model& model, std::mt19937& random) {
    const std::size_t count = 1 + random() % 80;
    lists::Node<Value>* const room = list.store().roomFor(count);
    for (std::size_t index = 0; index != count; ++index) {
        const auto value = static_cast<Value>(random());
        room[index] = lists::nodeInBatch(value);
        model.push_back(value);
    }
    list.appendBatch(count);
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
        ArrayList& list = lists.at(which);
        Model& model = models.at(which);
        const auto value = static_cast<Value>(random()) - (Value{1} << 31U);
        switch (random() % 7) {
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
                    lists.at(1 - which).splice(copy);
                    Model& other = models.at(1 - which);
                    other.insert(other.end(), model.begin(), model.end());
                }
                break;
            case 5:
                if (model.size() < 200) {
                    appendABatch(list, model, random);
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
                lists.at(index).clear();
                models.at(index).clear();
            }
            nodes.reset();
        }
        for (std::size_t index = 0; index < lists.size(); ++index) {
            expectSame(lists.at(index), models.at(index));
        }
        if (testing::Test::HasFailure()) {
            FAIL() << "after step " << step;
        }
    }
}

TEST(LinkedList, DoesWhatAStandardListDoesInAnArrayThatGrowsAndIsReset) {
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
}

TEST(NodeArray, ForgetsItsNodesOnResetAndKeepsTheRoomOfASmallArrayOnly) {
    // Each array holds `count` nodes, is reset, and is filled to as many again: an array kept
    // whole fills from its start with no allocation, and a larger one grows again from nothing.
    for (const std::size_t count : {std::size_t{1}, std::size_t{100}, Array::keptNodes,
                                    Array::keptNodes + 1, 3 * Array::keptNodes}) {
        SCOPED_TRACE(testing::Message() << count << " nodes");
        Array nodes;
        const auto fill = [&nodes, count] {
            for (std::size_t index = 0; index != count; ++index) {
                nodes.add(lists::nodeInBatch(static_cast<Value>(index)));
            }
        };
        fill();
        nodes.reset();
        EXPECT_EQ(nodes.next(), 0U);
        const std::size_t allocations = testsupport::allocationsDuring(fill);
        EXPECT_EQ(nodes.next(), count);
        EXPECT_EQ(allocations == 0, count <= Array::keptNodes) << allocations << " allocations";
    }
}

TEST(NodeArray, RefusesRoomPastItsLastPositionWithoutAllocating) {
    Array nodes;
    nodes.add(lists::nodeInBatch(Value{1}));
    const std::size_t allocations = testsupport::allocationsDuring(
        [&nodes] { EXPECT_THROW(nodes.roomFor(lists::mostPositions), std::bad_alloc); });
    EXPECT_EQ(allocations, 0U);
    EXPECT_EQ(nodes.next(), 1U);
}

}  // namespace
