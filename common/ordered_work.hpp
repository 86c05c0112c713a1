#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "crew.hpp"

// Tasks handed over in order, worked out on several threads at once, and their results joined in
// the order the tasks were handed over, so that the outcome is that of working them out one after
// another on one thread, limits on memory included.
namespace work {

// Works out tasks on up to `threads` threads, as a Crew does, and hands the results to `join` in
// task order, on the thread that hands the tasks over, up to the first that `join` refuses by
// returning false. What a task's work or `join` throws is rethrown in its turn, once every task
// before it has been joined.
//
// Running out of memory follows one rule, for every step of the work: a task, a join, or a step
// of the caller's own that it runs through attempt(), such as reading the next task. Where memory
// runs out while other threads share the work, the work goes on alone: every thread finishes the
// task it is on and stops, and everything its worker holds goes back with it; the tasks already
// worked out let go of their input; this thread then works out and joins every task out, in
// order, a task whose work failed included; and the step that ran out is run again. From there on
// the work is that of one thread, and running out of memory is thrown as std::bad_alloc.
template <class Task, class MakeWorker, class Join>
class OrderedWork {
  public:
    // At most `capacity` tasks are out at a time, handed over and not yet joined.
    OrderedWork(unsigned threads, std::size_t capacity, MakeWorker makeWorker, Join join)
        : makeWorker_(std::move(makeWorker)),
          join_(std::move(join)),
          crew_(threads, capacity, makeWorker_) {
        spent_.reserve(std::max<std::size_t>(1, capacity));
    }

    // Whether `join` refused a result, after which no task is joined or worked out any more.
    [[nodiscard]] bool refused() const { return refused_; }

    // Runs `step` by the rule above, and returns what it returns.
    template <class Step>
    decltype(auto) attempt(Step&& step) {
        while (true) {
            try {
                return step();
            } catch (const std::bad_alloc&) {
                if (!crew_.shared()) {
                    throw;
                }
            }
            crew_.goAlone();
            spent_.clear();
            while (!refused_ && crew_.out() != 0) {
                takeBackAndJoin();
            }
        }
    }

    // Joins the oldest tasks out while no other can be handed over, and then those that are
    // worked out already, so that what they hold may serve the next tasks.
    void makeRoom() {
        while (!refused_ && (crew_.full() || crew_.oldestDone())) {
            joinOldest();
        }
    }

    // A task that has been joined, for what it holds to serve again, or nothing. The work keeps
    // as many as may be out, and one where it is alone: it lets go of the others as it goes on
    // alone.
    std::optional<Task> takeSpent() {
        if (spent_.empty()) {
            return std::nullopt;
        }
        std::optional<Task> task(std::move(spent_.back()));
        spent_.pop_back();
        return task;
    }

    // Hands over `task`, after makeRoom(), unless `join` has refused a result.
    void hand(Task task) {
        attempt([&] {
            if (!refused_) {
                crew_.hand(std::move(task));
            }
        });
    }

    // Joins every task out.
    void finish() {
        while (!refused_ && crew_.out() != 0) {
            joinOldest();
        }
    }

  private:
    void joinOldest() {
        attempt([&] {
            // Where the work went on alone meanwhile, every task out has been joined.
            if (!refused_ && crew_.out() != 0) {
                takeBackAndJoin();
            }
        });
    }

    // Room for the spent tasks was made at the start, so keeping one allocates nothing.
    void takeBackAndJoin() {
        Task task = crew_.takeBack([this](auto& result) { refused_ = !join_(result); });
        if (spent_.size() < (crew_.shared() ? spent_.capacity() : 1)) {
            spent_.push_back(std::move(task));
        }
    }

    MakeWorker makeWorker_;
    Join join_;
    bool refused_ = false;
    std::vector<Task> spent_;
    Crew<Task, MakeWorker> crew_;  // last, so that its threads stop before the rest goes
};

// Works out worker(0) to worker(count - 1), each with a worker from makeWorker(), on up to
// `threads` threads besides this one, and hands the results to join(result) in index order, by
// the rule of OrderedWork.
template <class MakeWorker, class Join>
void forEachIndex(std::size_t count, unsigned threads, MakeWorker makeWorker, Join join) {
    auto makeIndexWorker = [&makeWorker] {
        return [worker = makeWorker()](std::size_t index) mutable { return worker(index); };
    };
    auto joinEvery = [&join](auto& result) {
        join(result);
        return true;
    };
    OrderedWork<std::size_t, decltype(makeIndexWorker), decltype(joinEvery)> work(
        threads, count, makeIndexWorker, joinEvery);
    for (std::size_t index = 0; index < count; ++index) {
        work.makeRoom();
        work.hand(index);
    }
    work.finish();
}

}  // namespace work
