#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// Tasks handed over in order, worked out on several threads at once, and their results joined in
// the order the tasks were handed over, so that the outcome is that of working them out one after
// another on one thread.
namespace work {

// Works out tasks on up to `threads` threads. Each thread makes one worker with makeWorker() and
// calls it with each task it takes, so that a worker may keep what serves task after task, such
// as memory. Results are handed to `join` in task order, one call at a time, on any thread, up to
// the first that `join` refuses by returning false.
//
// With one thread, or where no other thread can be started, each task is worked out by the
// thread that hands it over. Otherwise threads are started as tasks wait for them, and fewer run
// where no more can be started.
//
// A task whose worker throws std::bad_alloc while other tasks are worked out at the same time is
// worked out again once fewer threads share the memory, down to one; only a task that runs out of
// memory alone gives its exception. Whatever a task throws is rethrown by hand() or finish() once
// every task before it has been joined, and no task after it is joined.
template <class Task, class MakeWorker, class Join>
class Crew {
  public:
    using Worker = std::invoke_result_t<MakeWorker&>;

    // At most `capacity` tasks are handed over and not yet joined at any time.
    Crew(unsigned threads, std::size_t capacity, MakeWorker& makeWorker, Join& join)
        : wanted_(std::max(1U, threads)),
          allowed_(wanted_),
          makeWorker_(makeWorker),
          join_(join),
          slots_(std::max<std::size_t>(1, capacity)),
          capacity_(slots_.size()) {}

    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    Crew(Crew&&) = delete;
    Crew& operator=(Crew&&) = delete;

    ~Crew() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
            stopped_ = true;
        }
        forThreads_.notify_all();
    }

    // Hands over the next task, once fewer than `capacity` are waiting to be joined, and takes
    // back into `spent` a task that has been joined, if there is one, for its memory to serve the
    // next. Returns false when the results so far end the work: `join` refused one, or a task
    // failed (then finish() rethrows); hand over no more then.
    bool hand(Task task, std::optional<Task>& spent) {
        std::unique_lock lock(mutex_);
        forRoom_.wait(lock, [this] { return handed_ - joined_ < capacity_ || stopped_; });
        if (stopped_) {
            return false;
        }
        const std::size_t index = handed_++;
        slot(index).task = std::move(task);
        waiting_.push_back(index);
        if (wanted_ == 1) {
            workOne(lock, ownWorker());
        } else if (handed_ > 1) {
            // A single task, as a small input gives, is not worth a thread.
            startThreadIfNeeded(lock);
            forThreads_.notify_one();
        }
        if (!spent_.empty()) {
            spent.emplace(std::move(spent_.back()));
            spent_.pop_back();
        }
        return !stopped_;
    }

    // Waits until every task handed over has been joined, or the work has ended, and lets go of
    // the spent tasks, so that their memory is free. Where no thread was started, this thread
    // works out the tasks that wait.
    void drain() {
        std::unique_lock lock(mutex_);
        workOutWaitingIfAlone(lock);
        forRoom_.wait(lock, [this] { return handed_ == joined_ || stopped_; });
        spent_.clear();
    }

    // Whether tasks are handed over and not yet joined.
    [[nodiscard]] bool busy() {
        const std::lock_guard lock(mutex_);
        return handed_ != joined_ && !stopped_;
    }

    // Waits until every task handed over has been joined, then rethrows what a task threw.
    void finish() {
        {
            std::unique_lock lock(mutex_);
            closed_ = true;
            forThreads_.notify_all();
            workOutWaitingIfAlone(lock);
            forRoom_.wait(lock, [this] { return handed_ == joined_ || stopped_; });
            stopped_ = true;
        }
        forThreads_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
        threads_.clear();
        if (thrown_) {
            std::rethrow_exception(thrown_);
        }
    }

  private:
    struct Slot {
        std::optional<Task> task;
        std::optional<std::invoke_result_t<Worker&, Task&>> result;
        std::exception_ptr thrown;
        bool done = false;
    };

    Slot& slot(std::size_t index) { return slots_[index % slots_.size()]; }

    Worker& ownWorker() {
        if (!ownWorker_) {
            ownWorker_.emplace(makeWorker_());
        }
        return *ownWorker_;
    }

    // Called with the lock held.
    void startThreadIfNeeded(std::unique_lock<std::mutex>& lock) {
        if (threads_.size() >= wanted_ || waiting_.size() <= idle_) {
            return;
        }
        // The worker is made here, so that a thread that runs has one.
        try {
            threads_.emplace_back([this, worker = makeWorker_()]() mutable { serve(worker); });
        } catch (const std::system_error&) {
            noMoreThreads(lock);
        } catch (const std::bad_alloc&) {
            noMoreThreads(lock);
        }
    }

    // The threads that run are all there will be; with none, this thread works the tasks out.
    void noMoreThreads(std::unique_lock<std::mutex>& lock) {
        wanted_ = std::max(1U, static_cast<unsigned>(threads_.size()));
        allowed_ = std::min(allowed_, wanted_);
        workOutWaitingIfAlone(lock);
    }

    // Where no thread was started, no other thread works out the tasks that wait: this one does.
    void workOutWaitingIfAlone(std::unique_lock<std::mutex>& lock) {
        if (!threads_.empty()) {
            return;
        }
        while (!waiting_.empty() && !stopped_) {
            workOne(lock, ownWorker());
        }
    }

    // What each started thread does until the work ends.
    void serve(Worker& worker) {
        std::unique_lock lock(mutex_);
        while (true) {
            ++idle_;
            forThreads_.wait(lock, [this] {
                return stopped_ || (closed_ && waiting_.empty()) ||
                       (!waiting_.empty() && busy_ < allowed_);
            });
            --idle_;
            if (stopped_ || waiting_.empty()) {
                return;
            }
            workOne(lock, worker);
        }
    }

    // Takes the first waiting task, works it out without holding the lock, and joins what can be.
    void workOne(std::unique_lock<std::mutex>& lock, Worker& worker) {
        const std::size_t index = waiting_.front();
        waiting_.pop_front();
        const bool alone = busy_ == 0 && allowed_ == 1;
        ++busy_;
        Slot& done = slot(index);
        lock.unlock();
        std::optional<std::invoke_result_t<Worker&, Task&>> result;
        std::exception_ptr thrown;
        bool tryAgain = false;
        try {
            result.emplace(worker(*done.task));
        } catch (const std::bad_alloc&) {
            tryAgain = !alone;
            thrown = std::current_exception();
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        --busy_;
        // A thread held back while fewer tasks are allowed at once may go on.
        if (allowed_ < wanted_ && !waiting_.empty()) {
            forThreads_.notify_one();
        }
        if (tryAgain) {
            // Fewer tasks at once, and fewer out, take less memory; spent tasks take none.
            allowed_ = std::max(1U, allowed_ / 2);
            capacity_ = std::min(capacity_, std::size_t{2} * allowed_);
            spent_.clear();
            waiting_.push_front(index);
            forThreads_.notify_all();
            return;
        }
        done.result = std::move(result);
        done.thrown = thrown;
        done.done = true;
        joinInOrder();
    }

    // Joins the tasks that are done and follow the last joined, in order. Called with the lock
    // held.
    void joinInOrder() {
        while (joined_ != handed_ && slot(joined_).done && !stopped_) {
            Slot& next = slot(joined_);
            if (next.thrown) {
                fail(next.thrown);
                return;
            }
            try {
                stopped_ = !join_(std::move(*next.result));
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            spent_.push_back(std::move(*next.task));
            next = Slot{};
            ++joined_;
        }
        forRoom_.notify_all();
        if (stopped_) {
            forThreads_.notify_all();
        }
    }

    void fail(std::exception_ptr thrown) {
        thrown_ = std::move(thrown);
        stopped_ = true;
        forRoom_.notify_all();
        forThreads_.notify_all();
    }

    unsigned wanted_;   // the threads that work tasks out; with 1, the one that hands them over
    unsigned allowed_;  // how many tasks may be worked out at once
    MakeWorker& makeWorker_;
    Join& join_;
    std::optional<Worker> ownWorker_;  // this thread's, where it works tasks out itself

    std::mutex mutex_;
    std::condition_variable forThreads_;  // a task waits, or the work ends
    std::condition_variable forRoom_;     // a task was joined, or the work ends
    std::vector<Slot> slots_;             // the tasks handed over and not joined, by index
    std::size_t capacity_;                // how many tasks may be out at once
    std::deque<std::size_t> waiting_;     // the tasks that no thread works on yet, in order
    std::vector<Task> spent_;             // joined tasks, for their memory to be used again
    std::size_t handed_ = 0;
    std::size_t joined_ = 0;
    unsigned busy_ = 0;
    unsigned idle_ = 0;
    bool closed_ = false;   // no more tasks will come
    bool stopped_ = false;  // the work has ended
    std::exception_ptr thrown_;
    std::vector<std::jthread> threads_;
};

// Works out worker(0) to worker(count - 1) on up to `threads` threads, this one among them, each
// with a worker of its own from makeWorker(), and hands the results to `join` in index order, as
// a Crew does.
template <class MakeWorker, class Join>
void forEachIndex(std::size_t count, unsigned threads, MakeWorker makeWorker, Join join) {
    auto makeIndexWorker = [&makeWorker] {
        return [worker = makeWorker()](std::size_t& index) mutable { return worker(index); };
    };
    auto joinAll = [&join](auto&& result) {
        join(std::forward<decltype(result)>(result));
        return true;
    };
    Crew<std::size_t, decltype(makeIndexWorker), decltype(joinAll)> crew(
        threads, std::max<std::size_t>(1, count), makeIndexWorker, joinAll);
    std::optional<std::size_t> spent;
    for (std::size_t index = 0; index < count && crew.hand(index, spent); ++index) {
    }
    crew.finish();
}

}  // namespace work
