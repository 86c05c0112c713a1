#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <utility>

// Every sequence of numbers in both programs is a doubly linked list whose nodes live in a store,
// found by 32-bit positions: a node of a 32-bit value is 12 bytes, and emptying every list of a
// store at once is one step, not a walk. Each program has the stores that its lists need.
namespace lists {

// Where a node stands in its store.
using Position = std::uint32_t;

// The most positions a store may have: the one value beyond them means no position at all.
inline constexpr Position mostPositions = std::numeric_limits<Position>::max();

// A node's links are the steps, modulo 2^32, from its own position to its neighbours'
// (self-relative links, not pointers nor absolute positions), 0 where it has none, so that they
// stay true when all the nodes of a store move the same number of positions on, into another store.
template <class Value>
struct Node {
    Value value;
    Position previous;
    Position next;
};

// A node of a batch that a store adds one after another: linked a position back (modulo 2^32) and a
// position on. appendBatch() links the batch's ends to nothing.
template <class Value>
constexpr Node<Value> nodeInBatch(Value value) {
    return {value, std::numeric_limits<Position>::max(), 1};
}

// A doubly linked list of `Value`, whose nodes live in a store that outlives it. It offers what
// the programs do with a sequence: insertion at the front and at the back (of one value, or of a
// batch), removal at the front and at a given position, a count, emptying, iteration both ways,
// and joining.
template <class Value, class Store>
class LinkedList {
  public:
    class Iterator {
      public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Value;
        using difference_type = std::ptrdiff_t;
        using pointer = const Value*;
        using reference = const Value&;

        Iterator() = default;

        const Value& operator*() const { return (*store_)[at_].value; }

        Iterator& operator++() {
            const Position step = (*store_)[at_].next;
            // Nodes added one after another stand one after another: a branch that predicts so
            // lets a walk go on before each link has loaded.
            if (step == 1) [[likely]] {
                ++at_;
            } else {
                at_ = step == 0 ? none : at_ + step;
            }
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        Iterator& operator--() {
            at_ = at_ == none ? tail_ : at_ + (*store_)[at_].previous;
            return *this;
        }
        Iterator operator--(int) {
            Iterator before = *this;
            --*this;
            return before;
        }

        bool operator==(const Iterator& other) const { return at_ == other.at_; }

      private:
        friend class LinkedList;
        Iterator(const Store* store, Position at, Position tail)
            : store_(store), at_(at), tail_(tail) {}

        const Store* store_ = nullptr;
        Position at_ = none;
        Position tail_ = none;  // of the list, where -- steps back from its end
    };

    explicit LinkedList(Store& store) : store_(&store) {}
    template <class Iter>
    LinkedList(Iter first, Iter last, Store& store) : store_(&store) {
        for (; first != last; ++first) {
            push_back(*first);
        }
    }
    // A copy has nodes of its own, in the same store.
    LinkedList(const LinkedList& other) : LinkedList(other.begin(), other.end(), *other.store_) {}
    LinkedList(LinkedList&& other) noexcept
        : store_(other.store_),
          head_(other.head_),
          tail_(other.tail_),
          size_(std::exchange(other.size_, 0)) {}
    LinkedList& operator=(const LinkedList&) = delete;
    LinkedList& operator=(LinkedList&& other) noexcept {
        store_ = other.store_;
        head_ = other.head_;
        tail_ = other.tail_;
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    ~LinkedList() = default;

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] Store& store() const { return *store_; }

    [[nodiscard]] Iterator begin() const { return {store_, empty() ? none : head_, tail_}; }
    [[nodiscard]] Iterator end() const { return {store_, none, tail_}; }

    [[nodiscard]] const Value& front() const {
        assert(!empty());
        return (*store_)[head_].value;
    }
    [[nodiscard]] const Value& back() const {
        assert(!empty());
        return (*store_)[tail_].value;
    }

    void push_back(Value value) {
        const Position at = store_->next();
        if (empty()) {
            store_->add({value, 0, 0});
            head_ = at;
        } else {
            store_->add({value, tail_ - at, 0});
            (*store_)[tail_].next = at - tail_;
        }
        tail_ = at;
        ++size_;
    }

    // Appends the `count` nodes, one or more, that the caller has written, each a nodeInBatch(), in
    // the store's room past its last node (roomFor()), and adds them to the store: no bookkeeping
    // of the list's for each. For stores that add batches.
    void appendBatch(std::size_t count) {
        assert(count != 0);
        const Position first = store_->next();
        const Position last = first + static_cast<Position>(count - 1);
        store_->commit(count);
        (*store_)[first].previous = 0;
        (*store_)[last].next = 0;
        attach(first, last, count);
    }

    void push_front(Value value) {
        const Position at = store_->next();
        if (empty()) {
            store_->add({value, 0, 0});
            tail_ = at;
        } else {
            store_->add({value, 0, head_ - at});
            (*store_)[head_].previous = at - head_;
        }
        head_ = at;
        ++size_;
    }

    // Appends `values`, each in the node at the position that positionOf(index) returns, asked
    // once for each index, in order: nodes that the store holds and no list uses. Each node is
    // written once, with both its links.
    template <class PositionOf>
    void appendAt(std::span<const Value> values, PositionOf positionOf) {
        if (values.empty()) {
            return;
        }
        const Position first = positionOf(std::size_t{0});
        // The ends' links to themselves are the steps of 0 that mean no neighbour.
        Position previous = first;
        Position at = first;
        for (std::size_t index = 0; index != values.size(); ++index) {
            const Position following = index + 1 != values.size() ? positionOf(index + 1) : at;
            (*store_)[at] = {values[index], previous - at, following - at};
            previous = at;
            at = following;
        }
        attach(first, at, values.size());
    }

    void pop_front() {
        assert(!empty());
        const Position next = (*store_)[head_].next;
        if (next != 0) {
            head_ += next;
            (*store_)[head_].previous = 0;
        }
        --size_;
    }

    // Removes the value that stands `index` places from the front (fewer than size()).
    void removeAt(std::size_t index) {
        assert(index < size());
        erase(std::next(begin(), static_cast<std::ptrdiff_t>(index)));
    }

    // Removes the value at `at`, which is not end().
    void erase(Iterator at) { unlink(at.at_); }

    // Empties the list; its nodes stay in the store until the store forgets them.
    void clear() { size_ = 0; }

    // Moves the values of `other`, whose nodes are in the same store, to the end of this list.
    void splice(LinkedList& other) {
        if (other.empty()) {
            return;
        }
        attach(other.head_, other.tail_, other.size_);
        other.clear();
    }

    // Moves every node of the store of `other`, which holds no other list's, into this list's
    // store, and the values of `other` to the end of this list, in the time of moving the
    // store's chunks. Returns how many positions on the nodes now stand. Throws as the store's
    // adopt() does.
    Position takeOver(LinkedList& other) {
        const Position offset = store_->adopt(*other.store_);
        other.store_ = store_;
        other.head_ += offset;
        other.tail_ += offset;
        splice(other);
        return offset;
    }

  private:
    static constexpr Position none = mostPositions;

    // Links after the tail the `count` nodes from `first` to `last`, which are linked among
    // themselves and to no other.
    void attach(Position first, Position last, std::size_t count) {
        if (empty()) {
            head_ = first;
        } else {
            (*store_)[tail_].next = first - tail_;
            (*store_)[first].previous = tail_ - first;
        }
        tail_ = last;
        size_ += count;
    }

    void unlink(Position at) {
        const Position previous = (*store_)[at].previous;
        const Position next = (*store_)[at].next;
        if (previous == 0) {
            head_ = at + next;
        } else {
            (*store_)[at + previous].next = next == 0 ? 0 : next - previous;
        }
        if (next == 0) {
            tail_ = at + previous;
        } else {
            (*store_)[at + next].previous = previous == 0 ? 0 : previous - next;
        }
        --size_;
    }

    Store* store_;
    Position head_ = 0;
    Position tail_ = 0;
    std::size_t size_ = 0;
};

}  // namespace lists
