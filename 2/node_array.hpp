#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>
#include <new>

#include "integer_list.hpp"
#include "memory_compat.hpp"

namespace lists {

// Nodes in one array that grows as they are added, for lists that come and go together: reset()
// forgets them all at once.
template <class Value>
class NodeArray {
  public:
    // Up to this many nodes' room is kept by reset(); a larger array goes.
    static constexpr std::size_t keptNodes = 4096;

    Node<Value>& operator[](Position at) {
        assert(at < size_);
        return nodes_[at];
    }
    const Node<Value>& operator[](Position at) const {
        assert(at < size_);
        return nodes_[at];
    }

    // Where the next node added will be.
    [[nodiscard]] Position next() const { return static_cast<Position>(size_); }

    // Adds `node` at next(). Throws std::bad_alloc where no position is left.
    void add(const Node<Value>& node) {
        if (size_ == capacity_) [[unlikely]] {
            grow();
        }
        nodes_[size_++] = node;
    }

    // The room for `count` nodes from next() on, for the caller to write before commit() adds
    // them; adding any other node may move it. Throws std::bad_alloc where fewer positions are
    // left.
    Node<Value>* roomFor(std::size_t count) {
        while (capacity_ - size_ < count) {
            if (count > mostPositions - size_) {
                throw std::bad_alloc();
            }
            grow();
        }
        return nodes_.get() + size_;
    }

    // Adds the `count` nodes written in the room from next() on.
    void commit(std::size_t count) {
        assert(count <= capacity_ - size_);
        size_ += count;
    }

    void reset() noexcept {
        if (capacity_ > keptNodes) {
            nodes_.reset();
            capacity_ = 0;
        }
        size_ = 0;
    }

  private:
    // Twice the room, the nodes moved over.
    void grow() {
        if (size_ == mostPositions) {
            throw std::bad_alloc();
        }
        const std::size_t room =
            std::min<std::size_t>(std::max<std::size_t>(64, 2 * capacity_), mostPositions);
        auto grown =
            compat::make_unique_for_overwrite<Node<Value>[]>(room);  // NOLINT(*-avoid-c-arrays)
        std::copy_n(nodes_.get(), size_, grown.get());
        nodes_ = std::move(grown);
        capacity_ = room;
    }

    // The room past the nodes is left unset, which no standard container does.
    std::unique_ptr<Node<Value>[]> nodes_;  // NOLINT(*-avoid-c-arrays)
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace lists
