#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "integer_list.hpp"

namespace lists {

// Nodes in chunks of 2^ChunkBits positions, in memory of the owner's that outlives the store,
// for lists built apart and joined: a list's nodes move into another store with their chunks,
// never one by one.
template <class Value, unsigned ChunkBits = 12>
class NodeChunks {
  public:
    static constexpr std::size_t chunkNodes = std::size_t{1} << ChunkBits;

    explicit NodeChunks(Position capacity = mostPositions) : capacity_(capacity) {}
    NodeChunks(const NodeChunks&) = delete;
    NodeChunks& operator=(const NodeChunks&) = delete;
    NodeChunks(NodeChunks&&) = delete;
    NodeChunks& operator=(NodeChunks&&) = delete;
    ~NodeChunks() = default;

    Node<Value>& operator[](Position at) {
        assert(at < end_);
        return chunks_[at >> ChunkBits][at & mask];
    }
    const Node<Value>& operator[](Position at) const {
        assert(at < end_);
        return chunks_[at >> ChunkBits][at & mask];
    }

    // Takes `nodes` (at most chunkNodes) as the next chunk, and returns its first position. The
    // chunk's positions past the nodes are never used. Throws std::bad_alloc where the
    // store's capacity leaves no room for them.
    Position place(std::span<Node<Value>> nodes) {
        assert(nodes.size() <= chunkNodes);
        const Position first = end_;
        if (std::uint64_t{first} + nodes.size() > capacity_) {
            throw std::bad_alloc();
        }
        chunks_.push_back(nodes.data());
        end_ = static_cast<Position>(
            std::min<std::uint64_t>(std::uint64_t{first} + chunkNodes, capacity_));
        return first;
    }

    // Hands `take` the nodes from position `from` up to `to`, in order, in spans that lie
    // together in memory.
    template <class Take>
    void forEachSpan(Position from, Position to, Take take) const {
        while (from != to) {
            const Position runEnd = std::min<Position>(to, (from | mask) + 1);
            take(std::span<const Node<Value>>(&(*this)[from], runEnd - from));
            from = runEnd;
        }
    }

    // Whether adopt(other) finds room here for every node of `other`.
    [[nodiscard]] bool hasRoomFor(const NodeChunks& other) const {
        return std::uint64_t{end_} + other.end_ <= capacity_;
    }

    // Makes room to adopt `other`, so that adopt(other) then throws nothing where
    // hasRoomFor(other). Throws std::bad_alloc.
    void reserveFor(const NodeChunks& other) {
        chunks_.reserve(chunks_.size() + other.chunks_.size());
    }

    // Takes every node of `other`, all of them the same number of positions on, which it
    // returns, and leaves `other` empty: its lists then belong here, their positions that far
    // on. Throws std::bad_alloc where hasRoomFor(other) is false.
    Position adopt(NodeChunks& other) {
        if (!hasRoomFor(other)) {
            throw std::bad_alloc();
        }
        reserveFor(other);
        chunks_.insert(chunks_.end(), other.chunks_.begin(), other.chunks_.end());
        const Position offset = end_;
        end_ += other.end_;
        other.chunks_.clear();
        other.end_ = 0;
        return offset;
    }

  private:
    static constexpr Position mask = (Position{1} << ChunkBits) - 1;

    Position capacity_;
    std::vector<Node<Value>*> chunks_;  // by position / chunkNodes
    Position end_ = 0;                  // where the next chunk begins
};

}  // namespace lists
