#pragma once

#include <atomic>
#include <utility>

namespace reader {

// Counts itself in `alive` while it lives, a moved-from one not: a worker that holds one shows
// how many workers are alive.
class Counted {
  public:
    explicit Counted(std::atomic<int>& alive) : alive_(&alive) { ++*alive_; }
    Counted(Counted&& other) noexcept : alive_(std::exchange(other.alive_, nullptr)) {}
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    Counted& operator=(Counted&&) = delete;
    ~Counted() {
        if (alive_ != nullptr) {
            --*alive_;
        }
    }

  private:
    std::atomic<int>* alive_;
};

}  // namespace reader
