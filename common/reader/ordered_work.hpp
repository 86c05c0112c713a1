#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "pool.hpp"

namespace reader {

// Runs tasks on up to `threads` threads, as a Pool does, and hands their results to `join` in
// the order in which the tasks were submitted, on the submitting thread, up to the first that
// `join` refuses by returning false: the outcome is that of running them one after another on one
// thread, limits on memory included. What a task or `join` throws is rethrown in its turn, once
// every task before it has been joined.
//
// Running out of memory follows one rule, for every step of the work: a task, a join, or a step
// of the caller's own that it runs through attempt(), such as reading the next task. Where memory
// runs out while other threads share the work, the work goes on alone: every thread finishes the
// task it runs and stops, and everything its worker holds goes back with it; the finished tasks
// let go of their input; this thread then runs and joins every pending task, in order, one that
// threw included, up to a result that `join` refuses; and the step that ran out is run again.
// From there on the work is that of one thread, and running out of memory is thrown as
// std::bad_alloc.
template <class Task, class MakeWorker, class Join>
class OrderedWork {
  public:
    // At most `capacity` tasks are pending at a time, submitted and not yet joined.
    OrderedWork(unsigned threads, std::size_t capacity, MakeWorker makeWorker, Join join)
        : makeWorker_(std::move(makeWorker)),
          join_(std::move(join)),
          pool_(threads, capacity, makeWorker_) {
        spent_.reserve(std::max<std::size_t>(1, capacity));
    }

    // Whether `join` refused a result, after which no task is joined or run any more.
    [[nodiscard]] bool refused() const { return refused_; }

    // Runs `step` by the rule above, and returns what it returns.
    template <class Step>
    decltype(auto) attempt(Step&& step) {
        while (true) {
            try {
                return step();
            } catch (const std::bad_alloc&) {
                if (!pool_.shared()) {
                    throw;
                }
            }
            pool_.runAlone();
            spent_.clear();
            while (!refused_ && pool_.pending() != 0) {
                collectAndJoin();
            }
        }
    }

    // Joins the oldest pending tasks while no other can be submitted, or while `most` or more are
    // pending, and then those that have finished already, so that what they hold may serve the
    // next tasks.
    void joinReady(std::size_t most = static_cast<std::size_t>(-1)) {
        while (!refused_ && (pool_.full() || pool_.pending() >= most || pool_.oldestFinished())) {
            joinOldest();
        }
    }

    // The tasks submitted and not yet joined.
    [[nodiscard]] std::size_t pending() const { return pool_.pending(); }

    // A task that has been joined, for what it holds to serve again, or nothing. The work keeps
    // as many as may be pending, and one where it is alone: it lets go of the others as it goes
    // on alone.
    std::optional<Task> takeSpent() {
        if (spent_.empty()) {
            return std::nullopt;
        }
        std::optional<Task> task(std::move(spent_.back()));
        spent_.pop_back();
        return task;
    }

    // Submits `task`, after joinReady(), unless `join` has refused a result.
    void submit(Task task) {
        attempt([&] {
            if (!refused_) {
                pool_.submit(std::move(task));
            }
        });
    }

    // Joins every pending task.
    void finish() {
        while (!refused_ && pool_.pending() != 0) {
            joinOldest();
        }
    }

  private:
    void joinOldest() {
        attempt([&] {
            // Where the work went on alone meanwhile, every pending task has been joined.
            if (!refused_ && pool_.pending() != 0) {
                collectAndJoin();
            }
        });
    }

    // Room for the spent tasks was made at the start, so keeping one allocates nothing.
    void collectAndJoin() {
        Task task = pool_.collect([this](auto& result) { refused_ = !join_(result); });
        if (spent_.size() < (pool_.shared() ? spent_.capacity() : 1)) {
            spent_.push_back(std::move(task));
        }
    }

    MakeWorker makeWorker_;
    Join join_;
    bool refused_ = false;
    std::vector<Task> spent_;
    Pool<Task, MakeWorker> pool_;  // last, so that its threads stop before the rest goes
};

}  // namespace reader
