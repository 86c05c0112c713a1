#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace work {

// A pool of threads that works out tasks handed over in order and gives their outcomes back in
// the same order. It keeps order and nothing else: what a task's work throws is that task's
// outcome, given back in its turn.
//
// Threads are started as tasks wait for them, from the second task on, up to `threads`; the
// thread that hands the tasks over is not among them. Where no thread runs (`threads` is 1, none
// could be started, only one task was handed over, or after goAlone()), the handing thread works
// out each task itself as it takes it back. Each thread, the handing one included, makes one
// worker with makeWorker() as it begins its first task, and calls it with each task it works
// out, so that a worker may keep what serves task after task, such as memory.
//
// What the crew keeps of its tasks is allocated when it is made, so that a thread can throw only
// in a task's work, making its worker included.
template <class Task, class MakeWorker>
class Crew {
  public:
    using Worker = std::invoke_result_t<MakeWorker&>;
    using Result = std::invoke_result_t<Worker&, Task&>;

    // At most `capacity` tasks (at least one) are out at a time: handed over, and not yet taken
    // back.
    Crew(unsigned threads, std::size_t capacity, MakeWorker& makeWorker)
        : makeWorker_(makeWorker),
          slots_(std::max<std::size_t>(1, capacity)),
          startable_(threads > 1 ? threads : 0) {
        threads_.reserve(startable_);
    }

    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    Crew(Crew&&) = delete;
    Crew& operator=(Crew&&) = delete;

    // Each thread finishes the task it works on; the tasks that wait are dropped.
    ~Crew() { stopThreads(); }

    [[nodiscard]] std::size_t out() const { return handed_ - takenBack_; }

    // Whether another task must wait until one is taken back. Where the handing thread works out
    // every task and no thread will start, one task out is the most, as when one thread does it
    // all.
    [[nodiscard]] bool full() const {
        const bool oneThread = threads_.empty() && startable_ == 0;
        return out() >= (oneThread ? 1 : slots_.size());
    }

    // Whether the oldest task out is worked out, so that taking it back waits for nothing.
    [[nodiscard]] bool oldestDone() {
        const std::lock_guard lock(mutex_);
        return out() != 0 && slotOf(takenBack_).state == State::done;
    }

    // Whether other threads share the work: some run, or tasks out wait for those to come.
    [[nodiscard]] bool shared() {
        if (!threads_.empty()) {
            return true;
        }
        const std::lock_guard lock(mutex_);
        return startable_ != 0 && next_ != handed_;
    }

    // Hands over `task`; call it only where the crew is not full(). Where starting a thread for
    // it throws (other than for want of threads, which leaves fewer threads), the task is not
    // handed over, and stays the caller's.
    void hand(Task&& task) {
        startThreadsForWaitingTasks();
        {
            const std::lock_guard lock(mutex_);
            Slot& slot = slotOf(handed_);
            slot.task.emplace(std::move(task));
            slot.state = State::waiting;
            ++handed_;
        }
        forTasks_.notify_one();
    }

    // Waits for the outcome of the oldest task out and hands its result to use(result). Where the
    // task's work threw, rethrows that instead. Returns the task, for what it holds to serve
    // again; where use() or the work threw, the task stays out with its outcome.
    template <class Use>
    Task takeBack(Use&& use) {
        Slot& oldest = slotOf(takenBack_);
        {
            std::unique_lock lock(mutex_);
            if (oldest.state == State::waiting && threads_.empty()) {
                next_ = std::max(next_, takenBack_ + 1);
                lock.unlock();
                workOut(oldest, ownWorker_);
                lock.lock();
                oldest.state = State::done;
            }
            forOutcome_.wait(lock, [&oldest] { return oldest.state == State::done; });
        }
        if (oldest.thrown) {
            std::rethrow_exception(oldest.thrown);
        }
        use(*oldest.result);
        Task task = std::move(*oldest.task);
        oldest.clear();
        const std::lock_guard lock(mutex_);
        ++takenBack_;
        return task;
    }

    // Stops every thread, once it has finished the task it works on, and starts none again: from
    // then on the handing thread works out each task as it takes it back. A task whose work threw
    // waits again, to be worked out once more by the handing thread; a task whose work is done
    // lets go of what it holds, which its result no longer needs, and is taken back empty.
    void goAlone() {
        startable_ = 0;
        stopThreads();
        for (std::size_t index = takenBack_; index != handed_; ++index) {
            Slot& slot = slotOf(index);
            if (slot.thrown) {
                slot.thrown = nullptr;
                slot.state = State::waiting;
            } else if (slot.state == State::done) {
                slot.task.emplace();
            }
        }
    }

  private:
    enum class State { waiting, working, done };

    struct Slot {
        State state = State::waiting;
        std::optional<Task> task;
        std::optional<Result> result;
        std::exception_ptr thrown;

        void clear() {
            task.reset();
            result.reset();
            thrown = nullptr;
        }
    };

    Slot& slotOf(std::size_t index) { return slots_[index % slots_.size()]; }

    // Starts threads, from the second task on, until every task that waits, and the one about to
    // be handed over, has a thread that will take it.
    void startThreadsForWaitingTasks() {
        while (threads_.size() < startable_) {
            {
                const std::lock_guard lock(mutex_);
                const std::size_t waiting = handed_ - next_ + 1;
                if (handed_ == 0 || waiting <= idle_) {
                    return;
                }
                ++idle_;
            }
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                // No more threads can be started: those that run are all there will be.
                forgetThreadNotStarted();
                startable_ = static_cast<unsigned>(threads_.size());
                return;
            } catch (...) {
                forgetThreadNotStarted();
                throw;
            }
        }
    }

    void forgetThreadNotStarted() {
        const std::lock_guard lock(mutex_);
        --idle_;
    }

    // What each started thread does until it is stopped.
    void serve() {
        std::optional<Worker> worker;
        std::unique_lock lock(mutex_);
        while (true) {
            forTasks_.wait(lock, [this] { return stopping_ || next_ != handed_; });
            if (stopping_) {
                return;
            }
            const std::size_t index = next_++;
            Slot& slot = slotOf(index);
            slot.state = State::working;
            --idle_;
            lock.unlock();
            workOut(slot, worker);
            lock.lock();
            slot.state = State::done;
            ++idle_;
            // Only the oldest task out is waited for.
            if (index == takenBack_) {
                forOutcome_.notify_one();
            }
        }
    }

    // Works out the task of `slot` with `worker`, made first where there is none yet, and keeps
    // the result, or what was thrown, in the slot.
    void workOut(Slot& slot, std::optional<Worker>& worker) noexcept {
        try {
            if (!worker) {
                worker.emplace(makeWorker_());
            }
            slot.result.emplace((*worker)(*slot.task));
        } catch (...) {
            slot.thrown = std::current_exception();
        }
    }

    void stopThreads() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        forTasks_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
        threads_.clear();
        const std::lock_guard lock(mutex_);
        stopping_ = false;
    }

    MakeWorker& makeWorker_;
    std::optional<Worker> ownWorker_;  // the handing thread's, where it works tasks out

    std::mutex mutex_;
    std::condition_variable forTasks_;    // a task waits, or the threads are to stop
    std::condition_variable forOutcome_;  // the oldest task out is done
    std::vector<Slot> slots_;             // the tasks out, by index modulo their number
    std::size_t handed_ = 0;              // tasks handed over,
    std::size_t next_ = 0;                // taken by a thread (or by the handing one),
    std::size_t takenBack_ = 0;           // and taken back, each in order
    unsigned idle_ = 0;                   // started threads that are not working a task out
    bool stopping_ = false;
    unsigned startable_;  // the most threads that may run; 0 where the handing thread does all
    std::vector<std::thread> threads_;
};

}  // namespace work
