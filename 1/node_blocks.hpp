#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "integer_list.hpp"

namespace lists {

// Nodes in blocks of 2^BlockBits positions, in memory of the owner's that outlives the store,
// for lists built apart and joined: a list's nodes move into another store with their blocks,
// never one by one.
template <class Value, unsigned BlockBits = 12>
class NodeBlocks {
  public:
    static constexpr std::size_t blockNodes = std::size_t{1} << BlockBits;

    explicit NodeBlocks(Position capacity = mostPositions) : capacity_(capacity) {}
    NodeBlocks(const NodeBlocks&) = delete;
    NodeBlocks& operator=(const NodeBlocks&) = delete;
    NodeBlocks(NodeBlocks&&) = delete;
    NodeBlocks& operator=(NodeBlocks&&) = delete;
    ~NodeBlocks() = default;

    Node<Value>& operator[](Position at) { return blocks_[at >> BlockBits][at & mask]; }
    const Node<Value>& operator[](Position at) const { return blocks_[at >> BlockBits][at & mask]; }

    // Takes `nodes` (at most blockNodes) as the next block, and returns its first position. The
    // block's positions past the nodes are never used. Throws std::bad_alloc where the
    // store's capacity leaves no room for them.
    Position place(std::span<Node<Value>> nodes) {
        const Position first = end_;
        if (std::uint64_t{first} + nodes.size() > capacity_) {
            throw std::bad_alloc();
        }
        blocks_.push_back(nodes.data());
        end_ = static_cast<Position>(
            std::min<std::uint64_t>(std::uint64_t{first} + blockNodes, capacity_));
        return first;
    }

    // Hands `take` the nodes from position `from` up to `to`, in order, in runs that lie
    // together in memory.
    template <class Take>
    void forEachRun(Position from, Position to, Take take) const {
        while (from != to) {
            const Position runEnd = std::min<Position>(to, (from | mask) + 1);
            take(std::span<const Node<Value>>(&(*this)[from], runEnd - from));
            from = runEnd;
        }
    }

    // Whether adopt(other) finds room here for every node of `other`.
    [[nodiscard]] bool hasRoomFor(const NodeBlocks& other) const {
        return std::uint64_t{end_} + other.end_ <= capacity_;
    }

    // Makes room to adopt `other`, so that adopt(other) then throws nothing where
    // hasRoomFor(other). Throws std::bad_alloc.
    void reserveFor(const NodeBlocks& other) {
        blocks_.reserve(blocks_.size() + other.blocks_.size());
    }

    // Takes every node of `other`, all of them the same number of positions on, which it
    // returns, and leaves `other` empty: its lists then belong here, their positions that far
    // on. Throws std::bad_alloc where hasRoomFor(other) is false.
    Position adopt(NodeBlocks& other) {
        if (!hasRoomFor(other)) {
            throw std::bad_alloc();
        }
        reserveFor(other);
        blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
        const Position offset = end_;
        end_ += other.end_;
        other.blocks_.clear();
        other.end_ = 0;
        return offset;
    }

  private:
    static constexpr Position mask = (Position{1} << BlockBits) - 1;

    Position capacity_;
    std::vector<Node<Value>*> blocks_;  // by position / blockNodes
    Position end_ = 0;                  // where the next block begins
};

}  // namespace lists
