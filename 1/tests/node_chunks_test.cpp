#include "node_chunks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <span>
#include <vector>

#include "list_model.hpp"

namespace {

using testsupport::expectSame;
using testsupport::Model;
using testsupport::removeOne;
using Value = testsupport::ModelValue;
// Chunks of four nodes, so that a few numbers fill chunks and take more.
using Chunks = lists::NodeChunks<Value, 2>;
using ChunkList = lists::LinkedList<Value, Chunks>;
using Node = lists::Node<Value>;

// Pieces of random lengths, built as a program builds a piece of a column: their nodes placed
// in chunks in an order of their own, and linked in turn at the back; each piece then joined
// to the end of one list in one store, which random removals change meanwhile.
void joinPiecesOfChunks(std::uint32_t seed, int pieces) {
    std::mt19937 random(seed);
    std::vector<std::unique_ptr<Node[]>> memory;  // NOLINT(*-avoid-c-arrays)
    Chunks nodes;
    ChunkList list(nodes);
    Model model;
    for (int piece = 0; piece < pieces; ++piece) {
        const std::size_t count = random() % 23;
        Chunks pieceNodes;
        for (std::size_t placed = 0; placed < count; placed += Chunks::chunkNodes) {
            const std::size_t size = std::min(Chunks::chunkNodes, count - placed);
            memory.push_back(std::make_unique<Node[]>(size));  // NOLINT(*-avoid-c-arrays)
            pieceNodes.place({memory.back().get(), size});
        }
        std::vector<lists::Position> order(count);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        std::vector<Value> values(count);
        for (Value& value : values) {
            value = static_cast<Value>(random() % 1000);
            model.push_back(value);
        }
        // In two runs, the second appended to the first, either of them maybe empty.
        const std::size_t split = random() % (count + 1);
        ChunkList pieceList(pieceNodes);
        pieceList.appendAt(std::span(values).first(split),
                           [&order](std::size_t index) { return order[index]; });
        pieceList.appendAt(std::span(values).subspan(split),
                           [&order, split](std::size_t index) { return order[split + index]; });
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

TEST(LinkedList, DoesWhatAStandardListDoesAsPiecesOfChunksJoin) {
    for (const std::uint32_t seed : {4U, 5U}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        joinPiecesOfChunks(seed, 300);
    }
}

TEST(NodeChunks, RefusesToGoPastItsCapacity) {
    // Ten positions in chunks of four: two chunks and half of a third.
    std::array<Node, 4> memory{};
    Chunks nodes(10);
    nodes.place(memory);
    nodes.place(memory);
    EXPECT_THROW(nodes.place(memory), std::bad_alloc);
    EXPECT_NO_THROW(nodes.place(std::span(memory).first(2)));

    // Another store's nodes begin at a chunk's start: 4 + 4 positions fit, 4 + 5 do not.
    Chunks joined(8);
    ChunkList into(joined);
    const std::array<Value, 2> values{1, 2};
    const lists::Position intoFirst = joined.place(std::span(memory).first(1));
    into.appendAt(std::span(values).first(1),
                  [intoFirst](std::size_t /*index*/) { return intoFirst; });
    Chunks fits;
    ChunkList fitting(fits);
    const lists::Position fitsFirst = fits.place(std::span(memory).subspan(1, 3));
    fitting.appendAt(std::span(values).last(1),
                     [fitsFirst](std::size_t /*index*/) { return fitsFirst; });
    ASSERT_TRUE(joined.hasRoomFor(fits));
    into.takeOver(fitting);
    expectSame(into, {1, 2});
    Chunks tooMany;
    tooMany.place(memory);
    tooMany.place(std::span(memory).first(1));
    EXPECT_FALSE(joined.hasRoomFor(tooMany));
    EXPECT_THROW(joined.adopt(tooMany), std::bad_alloc);
    expectSame(into, {1, 2});
}

}  // namespace
