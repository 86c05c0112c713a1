/*
 * Runs a pool of worker threads through its promises: results come back in the order of
 * submission, threads start only as tasks wait, and a failure is thrown in its task's turn.
 * Helpers drive a pool and return plain records of what they saw, which the tests then compare, so
 * that the same run repeats over many thread counts. A pool gets a factory that makes its workers,
 * and the test thread both submits and collects. Tasks are mostly numbers squared, so a result
 * shows which task it came from. Where timing matters, an atomic flag or count holds the tasks or
 * the test back, instead of a sleep.
 */
#include "pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "counted.hpp"

namespace reader {
namespace {

std::size_t square(std::size_t task) {
    return task * task;
}

// Submits tasks 0 to count - 1 and collects their results as a caller does: the oldest,
// whenever there is no room for the next. Returns the results in the order they came back.
template <class Pool>
std::vector<std::size_t> submitAndCollect(Pool& pool, std::size_t count) {
    std::vector<std::size_t> results;
    const auto takeBack = [&] {
        pool.collect([&](std::size_t& result) { results.push_back(result); });
    };
    for (std::size_t task = 0; task < count; ++task) {
        // Even with a capacity of 0 an empty pool must not say it is full, or this would collect
        // where nothing is pending.
        while (pool.full()) {
            takeBack();
        }
        // A temporary copy is handed over, so the pool never gets hold of the loop counter itself.
        pool.submit(std::size_t{task});
    }
    while (pool.pending() != 0) {
        takeBack();
    }
    return results;
}

std::vector<std::size_t> squaresUpTo(std::size_t count) {
    std::vector<std::size_t> squares;
    for (std::size_t task = 0; task < count; ++task) {
        squares.push_back(square(task));
    }
    return squares;
}

std::vector<std::size_t> squaresOnAPool(unsigned threads, std::size_t capacity, std::size_t count) {
    // The outer lambda is the factory and the inner one the worker it makes.
    const auto makeWorker = [] { return [](std::size_t task) { return square(task); }; };
    Pool<std::size_t, decltype(makeWorker)> pool(threads, capacity, makeWorker);
    return submitAndCollect(pool, count);
}

TEST(Pool, GivesTheResultsInOrderWhateverTheThreadsAndTheRoom) {
    // Zero threads and zero room are among the cases: both must still give every result.
    for (const unsigned threads : {0U, 1U, 2U, 3U, 8U}) {
        for (const std::size_t capacity : {0U, 1U, 2U, 3U, 8U, 64U}) {
            for (const std::size_t count : {0U, 1U, 2U, 7U, 100U}) {
                EXPECT_EQ(squaresOnAPool(threads, capacity, count), squaresUpTo(count))
                    << threads << " threads, room for " << capacity << ", " << count << " tasks";
            }
        }
    }
}

// How many threads the pool has started after each of `count` tasks is submitted, none of which
// finishes until all are in.
std::vector<std::size_t> threadsAsTasksWait(unsigned threads, std::size_t count) {
    // Declared before the pool, so that it outlives the threads that read it.
    std::atomic<bool> allIn = false;
    const auto makeWorker = [&allIn] {
        return [&allIn](std::size_t task) {
            while (!allIn) {
                std::this_thread::yield();
            }
            return task;
        };
    };
    // Room for all the tasks at once: none finishes before the last is in, so having to collect on
    // the way would wait forever.
    Pool<std::size_t, decltype(makeWorker)> pool(threads, count, makeWorker);
    std::vector<std::size_t> started;
    for (std::size_t task = 0; task < count; ++task) {
        pool.submit(std::size_t{task});
        started.push_back(pool.threads());
    }
    // Must come before the first collect, which would otherwise wait on a task that spins until
    // this is set.
    allIn = true;
    while (pool.pending() != 0) {
        pool.collect([](std::size_t& /*result*/) {});
    }
    return started;
}

TEST(Pool, StartsAThreadForEachTaskThatWaitsFromTheSecondOnUpToItsThreads) {
    struct Case {
        unsigned threads;
        std::size_t tasks;
        std::vector<std::size_t> started;  // after each task
    };
    // With 3 threads and 5 tasks, the first task starts none, the second brings two at once, one
    // for each task waiting, the third brings one more, and then the limit of 3 holds.
    const std::vector<Case> table = {
        {2, 3, {0, 2, 2}},
        {3, 5, {0, 2, 3, 3, 3}},
        {8, 6, {0, 2, 3, 4, 5, 6}},
    };
    for (const auto& [threads, tasks, started] : table) {
        EXPECT_EQ(threadsAsTasksWait(threads, tasks), started) << threads << " threads";
    }
}

struct RoundOfEntries {
    bool fullWithEverySlotOut = false;
    // Starts true because each round is and-ed into it: one full pool after a collect makes it
    // false for good.
    bool roomAfterEachCollected = true;
    std::vector<std::size_t> results;
};

// Holds the first task until every entry is taken, then collects and submits tasks until the
// entries have gone round three times.
RoundOfEntries goRoundTheEntries(unsigned threads, std::size_t capacity) {
    std::atomic<bool> allOut = false;
    const auto makeWorker = [&allOut] {
        return [&allOut](std::size_t task) {
            // Only task 0 waits. On several threads the later ones may finish before it, and their
            // results have to stay in their entries until it is collected.
            while (task == 0 && !allOut) {
                std::this_thread::yield();
            }
            return square(task);
        };
    };
    Pool<std::size_t, decltype(makeWorker)> pool(threads, capacity, makeWorker);
    // One thread works a task out as soon as another follows, so it has room for one.
    const std::size_t room = threads == 1 ? 1 : capacity;
    for (std::size_t task = 0; task < room; ++task) {
        pool.submit(std::size_t{task});
    }
    RoundOfEntries round;
    round.fullWithEverySlotOut = pool.full();
    // Has to be set before anything is collected, since the oldest task is the one held.
    allOut = true;
    const auto keep = [&round](std::size_t& result) { round.results.push_back(result); };
    // One out and one in keeps the pool at its fill. With 4 entries, tasks 4 to 11 follow the
    // first four, or 1 to 11 follow the first on one thread, which makes 12 results either way.
    for (std::size_t task = room; task < 3 * capacity; ++task) {
        pool.collect(keep);
        round.roomAfterEachCollected = round.roomAfterEachCollected && !pool.full();
        pool.submit(std::size_t{task});
    }
    while (pool.pending() != 0) {
        pool.collect(keep);
    }
    return round;
}

TEST(Pool, HoldsEveryTaskItHasRoomForAndGoesRoundItsEntries) {
    for (const unsigned threads : {1U, 2U, 3U, 8U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const auto round = goRoundTheEntries(threads, 4);
        EXPECT_TRUE(round.fullWithEverySlotOut);
        EXPECT_TRUE(round.roomAfterEachCollected);
        EXPECT_EQ(round.results, squaresUpTo(12));
    }
}

struct Thrown {
    std::string first;     // what collecting the results in order threw first
    bool keptOut = false;  // whether the task that threw stayed out, with what it threw
};

Thrown throwingTasks(unsigned threads, std::size_t capacity) {
    const auto makeWorker = [] {
        return [](std::size_t task) {
            // Two tasks throw, so that with enough threads and room the sixth may fail before the
            // third; the third must still be the one told first.
            if (task == 3 || task == 6) {
                throw std::runtime_error(std::to_string(task));
            }
            return square(task);
        };
    };
    Pool<std::size_t, decltype(makeWorker)> pool(threads, capacity, makeWorker);
    Thrown thrown;
    try {
        submitAndCollect(pool, 10);
    } catch (const std::runtime_error& error) {
        thrown.first = error.what();
    }
    // Collects once more from the same pool. Had task 3 left it, this would give task 4's result,
    // or find nothing pending where there is room for one; neither throws "3" again, so the flag
    // would stay false.
    try {
        pool.collect([](std::size_t& /*result*/) {});
    } catch (const std::runtime_error& error) {
        thrown.keptOut = thrown.first == error.what();
    }
    return thrown;
}

TEST(Pool, GivesWhatATaskThrewInItsTurn) {
    for (const unsigned threads : {1U, 2U, 8U}) {
        for (const std::size_t capacity : {1U, 4U, 16U}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, room for " << capacity);
            const auto thrown = throwingTasks(threads, capacity);
            EXPECT_EQ(thrown.first, "3");
            EXPECT_TRUE(thrown.keptOut);
        }
    }
}

bool makingAWorkerThrowsOnTheFirstTask(unsigned threads) {
    const auto makeWorker = [] {
        throw std::runtime_error("no worker");
        // Never reached, but it gives the factory a return type that can be called as a worker.
        return [](std::size_t task) { return task; };
    };
    // Built outside the try, so an exception from the constructor would escape and fail the test
    // instead of counting as a task's result.
    Pool<std::size_t, decltype(makeWorker)> pool(threads, 8, makeWorker);
    try {
        submitAndCollect(pool, 5);
    } catch (const std::runtime_error&) {
        return true;
    }
    return false;
}

TEST(Pool, GivesWhatMakingAWorkerThrewAsTheResultOfTheTask) {
    for (const unsigned threads : {1U, 2U, 8U}) {
        EXPECT_TRUE(makingAWorkerThrowsOnTheFirstTask(threads)) << threads << " threads";
    }
}

// A worker that counts the workers alive, and fails off the thread that submits the tasks.
class CountedWorker {
  public:
    CountedWorker(std::atomic<int>& alive, std::thread::id submitting)
        : counted_(alive), submitting_(submitting) {}

    std::size_t operator()(std::size_t task) const {
        if (task == 2 && std::this_thread::get_id() != submitting_) {
            throw std::runtime_error("not on the submitting thread");
        }
        return square(task);
    }

  private:
    Counted counted_;
    std::thread::id submitting_;
};

// Each flag and count starts at a value the test doesn't expect, so a step that was skipped can't
// pass for one that worked.
struct GoingAlone {
    bool sharedBefore = false;
    bool threwOffTheHandingThread = false;
    bool sharedAfter = true;
    int workersLeftOnceAlone = -1;
    int workersLeftAtTheEnd = -1;
    std::vector<std::size_t> results;
};

// Eight tasks, of which the third fails on any thread but the submitting one.
GoingAlone goAloneAfterAFailure(unsigned threads) {
    std::atomic<int> alive = 0;
    // The id is taken here, as the factory is made on the submitting thread. Taken inside the
    // body, it would be that of whichever thread makes the worker.
    const auto makeWorker = [&alive, submitting = std::this_thread::get_id()] {
        return CountedWorker(alive, submitting);
    };
    Pool<std::size_t, decltype(makeWorker)> pool(threads, 8, makeWorker);
    for (std::size_t task = 0; task < 8; ++task) {
        pool.submit(std::size_t{task});
    }
    GoingAlone going;
    going.sharedBefore = pool.shared();
    const auto keep = [&going](std::size_t& result) { going.results.push_back(result); };
    try {
        // Gives the results 0 and 1, then throws at task 2, which stays pending with the five
        // after it.
        while (pool.pending() != 0) {
            pool.collect(keep);
        }
    } catch (const std::runtime_error&) {
        going.threwOffTheHandingThread = true;
    }
    // Task 2 now runs again on the submitting thread, where it succeeds, so the results go on with
    // 4 and end at 49, none missing or doubled.
    pool.runAlone();
    going.sharedAfter = pool.shared();
    // Read before the next collect, which makes a worker for this thread and brings the count from
    // 0 to 1.
    going.workersLeftOnceAlone = alive;
    while (pool.pending() != 0) {
        pool.collect(keep);
    }
    going.workersLeftAtTheEnd = alive;
    return going;
}

void expectToRunAloneAfterAFailure(unsigned threads) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const auto going = goAloneAfterAFailure(threads);
    EXPECT_TRUE(going.sharedBefore);
    EXPECT_TRUE(going.threwOffTheHandingThread);
    EXPECT_FALSE(going.sharedAfter);
    // The threads' workers went with them, and the submitting thread made its own.
    EXPECT_EQ(going.workersLeftOnceAlone, 0);
    EXPECT_EQ(going.workersLeftAtTheEnd, 1);
    EXPECT_EQ(going.results, squaresUpTo(8));
}

TEST(Pool, StopsItsThreadsAndRunsAgainWhatFailedWhenItRunsAlone) {
    // One thread is left out: its tasks run on the submitting thread, where none fails and nothing
    // is shared.
    expectToRunAloneAfterAFailure(2);
    expectToRunAloneAfterAFailure(8);
}

// The tasks that come back, of four run by threads before the pool runs alone, and two
// submitted after.
std::vector<std::string> tasksBackAfterRunningAlone() {
    std::atomic<int> worked = 0;
    const auto makeWorker = [&worked] {
        return [&worked](std::string& task) {
            ++worked;
            return task.size();
        };
    };
    Pool<std::string, decltype(makeWorker)> pool(4, 8, makeWorker);
    for (const char* task : {"one", "two", "three", "four"}) {
        pool.submit(task);
    }
    // The count goes up as a task begins, so past this loop threads have taken all four, though
    // the last may still be returning its size.
    while (worked < 4) {
        std::this_thread::yield();
    }
    pool.runAlone();
    pool.submit("five");
    pool.submit("six");
    std::vector<std::string> back;
    while (pool.pending() != 0) {
        // Here the task that collect hands back matters, not its result: an empty string shows
        // that the pool has let go of the text.
        back.push_back(pool.collect([](std::size_t& /*result*/) {}));
    }
    return back;
}

TEST(Pool, LetsGoOfTheFinishedTasksWhenItRunsAlone) {
    EXPECT_EQ(tasksBackAfterRunningAlone(),
              (std::vector<std::string>{"", "", "", "", "five", "six"}));
}

TEST(Pool, SharesTheWorkOnlyWhereAnotherThreadRunsOrMayCome) {
    const auto makeWorker = [] { return [](std::size_t task) { return task; }; };
    const auto ignore = [](std::size_t& /*result*/) {};
    {
        Pool<std::size_t, decltype(makeWorker)> alone(1, 8, makeWorker);
        alone.submit(0);
        EXPECT_FALSE(alone.shared());
    }
    Pool<std::size_t, decltype(makeWorker)> pool(4, 8, makeWorker);
    // One task starts no thread, but one would come for the next.
    pool.submit(0);
    EXPECT_TRUE(pool.shared());
    pool.collect(ignore);
    // With the only task collected and no thread started, nothing is left to share.
    EXPECT_FALSE(pool.shared());
    // Two tasks waiting start threads, and both are still uncollected when the pool is destroyed.
    pool.submit(1);
    pool.submit(2);
    EXPECT_TRUE(pool.shared());
}

}  // namespace
}  // namespace reader
