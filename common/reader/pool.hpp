#pragma once

#include <algorithm>
#include <cassert>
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

namespace reader {

// A pool of threads that runs the tasks submitted to it and gives their results in the order in
// which the tasks were submitted. It keeps order and nothing else: what a task throws is that
// task's result, given in its turn.
//
// Threads start as tasks wait for them, from the second task on, up to `threads`; the thread
// that submits the tasks is not among them. Where no thread runs (`threads` is 1, none could be
// started, only one task was submitted, or after runAlone()), the submitting thread runs each task
// itself as it collects its result. Each thread, the submitting one included, makes one worker
// with makeWorker() before its first task and runs each task with it, so that a worker may keep
// what serves task after task, such as memory.
//
// What the pool keeps of its tasks is allocated when it is made, so that a thread can throw only
// in a task, the making of its worker included.
template <class Task, class MakeWorker>
class Pool {
  public:
    using Worker = std::invoke_result_t<MakeWorker&>;
    using Result = std::invoke_result_t<Worker&, Task&>;

    // At most `capacity` tasks (at least one) are pending at a time: submitted, and their results
    // not yet collected.
    Pool(unsigned threads, std::size_t capacity, MakeWorker& makeWorker)
        : makeWorker_(makeWorker),
          entries_(std::max<std::size_t>(1, capacity)),
          startable_(threads > 1 ? threads : 0) {
        threads_.reserve(startable_);
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    Pool(Pool&&) = delete;
    Pool& operator=(Pool&&) = delete;

    // Each thread finishes the task it runs; the tasks that wait are dropped.
    ~Pool() { stopThreads(); }

    [[nodiscard]] std::size_t pending() const { return submitted_ - collected_; }

    // How many threads the pool has started that run now, the submitting one not counted.
    [[nodiscard]] std::size_t threads() const { return threads_.size(); }

    // Whether another task must wait until a result is collected. Where the submitting thread
    // runs every task and no thread will start, one pending task is the most, as when one thread
    // does it all.
    [[nodiscard]] bool full() const {
        const bool oneThread = threads_.empty() && startable_ == 0;
        return pending() >= (oneThread ? 1 : entries_.size());
    }

    // Whether the oldest pending task has finished, so that collecting it waits for nothing.
    [[nodiscard]] bool oldestFinished() {
        const std::lock_guard lock(mutex_);
        return pending() != 0 && entryOf(collected_).state == State::finished;
    }

    // Whether other threads share the work: some run, or pending tasks wait for those to come.
    [[nodiscard]] bool shared() {
        if (!threads_.empty()) {
            return true;
        }
        const std::lock_guard lock(mutex_);
        return startable_ != 0 && started_ != submitted_;
    }

    // Submits `task`, where fewer tasks than the capacity are pending; full() says where a caller
    // should collect first. Where starting a thread for it throws (other than for want of
    // threads, which leaves fewer threads), the task is not submitted, and stays the caller's.
    void submit(Task&& task) {
        assert(pending() < entries_.size());
        startThreadsForWaitingTasks();
        {
            const std::lock_guard lock(mutex_);
            Entry& entry = entryOf(submitted_);
            entry.task.emplace(std::move(task));
            entry.state = State::waiting;
            ++submitted_;
        }
        forTasks_.notify_one();
    }

    // Waits for the result of the oldest pending task and hands it to use(result); where the task
    // threw, rethrows that instead. Returns the task, for what it holds to serve again; where
    // use() or the task threw, the task stays pending with its result.
    template <class Use>
    Task collect(Use&& use) {
        assert(pending() != 0);
        Entry& oldest = entryOf(collected_);
        {
            std::unique_lock lock(mutex_);
            if (oldest.state == State::waiting && threads_.empty()) {
                started_ = std::max(started_, collected_ + 1);
                lock.unlock();
                run(oldest, ownWorker_);
                lock.lock();
                oldest.state = State::finished;
            }
            forResult_.wait(lock, [&oldest] { return oldest.state == State::finished; });
        }
        if (oldest.thrown) {
            std::rethrow_exception(oldest.thrown);
        }
        use(*oldest.result);
        Task task = std::move(*oldest.task);
        oldest.clear();
        const std::lock_guard lock(mutex_);
        ++collected_;
        return task;
    }

    // Stops every thread, once it has finished the task it runs, and starts none again: from then
    // on the submitting thread runs each task as it collects it. A task that threw waits again, to
    // run once more on the submitting thread; a finished task lets go of what it holds, which its
    // result no longer needs, and is collected empty.
    void runAlone() {
        startable_ = 0;
        stopThreads();
        for (std::size_t index = collected_; index != submitted_; ++index) {
            Entry& entry = entryOf(index);
            if (entry.thrown) {
                entry.thrown = nullptr;
                entry.state = State::waiting;
            } else if (entry.state == State::finished) {
                entry.task.emplace();
            }
        }
    }

  private:
    enum class State { waiting, running, finished };

    struct Entry {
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

    // Counts a thread about to start as idle, and takes it back unless the thread started.
    class IdleThreadToStart {
      public:
        explicit IdleThreadToStart(Pool& pool) : pool_(pool) {}
        IdleThreadToStart(const IdleThreadToStart&) = delete;
        IdleThreadToStart& operator=(const IdleThreadToStart&) = delete;
        IdleThreadToStart(IdleThreadToStart&&) = delete;
        IdleThreadToStart& operator=(IdleThreadToStart&&) = delete;
        ~IdleThreadToStart() {
            if (!started_) {
                const std::lock_guard lock(pool_.mutex_);
                --pool_.idle_;
            }
        }
        void started() { started_ = true; }

      private:
        Pool& pool_;
        bool started_ = false;
    };

    Entry& entryOf(std::size_t index) { return entries_[index % entries_.size()]; }

    // Starts threads, from the second task on, until every task that waits, and the one about to
    // be submitted, has a thread that will take it.
    void startThreadsForWaitingTasks() {
        while (threads_.size() < startable_) {
            {
                const std::lock_guard lock(mutex_);
                const std::size_t waiting = submitted_ - started_ + 1;
                if (submitted_ == 0 || waiting <= idle_) {
                    return;
                }
                ++idle_;
            }
            IdleThreadToStart idle(*this);
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                // No more threads can be started: those that run are all there will be.
                startable_ = static_cast<unsigned>(threads_.size());
                return;
            }
            idle.started();
        }
    }

    // What each started thread does until it is stopped.
    void serve() {
        std::optional<Worker> worker;
        std::unique_lock lock(mutex_);
        while (true) {
            forTasks_.wait(lock, [this] { return stopping_ || started_ != submitted_; });
            if (stopping_) {
                return;
            }
            const std::size_t index = started_++;
            Entry& entry = entryOf(index);
            entry.state = State::running;
            --idle_;
            lock.unlock();
            run(entry, worker);
            lock.lock();
            entry.state = State::finished;
            ++idle_;
            // Only the oldest pending task is waited for.
            if (index == collected_) {
                forResult_.notify_one();
            }
        }
    }

    // Runs the task of `entry` with `worker`, made first where there is none yet, and keeps the
    // result, or what was thrown, in the entry.
    void run(Entry& entry, std::optional<Worker>& worker) noexcept {
        try {
            if (!worker) {
                worker.emplace(makeWorker_());
            }
            entry.result.emplace((*worker)(*entry.task));
        } catch (...) {
            entry.thrown = std::current_exception();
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
    std::optional<Worker> ownWorker_;  // the submitting thread's, where it runs tasks

    std::mutex mutex_;
    std::condition_variable forTasks_;   // a task waits, or the threads are to stop
    std::condition_variable forResult_;  // the oldest pending task has finished
    std::vector<Entry> entries_;         // the pending tasks, a ring buffer by index
    std::size_t submitted_ = 0;          // tasks submitted,
    std::size_t started_ = 0;            // started by a thread (or by the submitting one),
    std::size_t collected_ = 0;          // and collected, each in order
    unsigned idle_ = 0;                  // started threads that run no task
    bool stopping_ = false;
    unsigned startable_;  // the most threads that may run; 0 where the submitting thread does all
    std::vector<std::thread> threads_;
};

}  // namespace reader
