#include "ordered_work.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "counted.hpp"

namespace reader {
namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// Where the work runs out of memory. "Shared" trouble strikes only where the task runs
// on another thread than the one that submits it, so that it strikes whenever other threads
// share the work, whatever their timing, and never once the work goes on alone.
struct Trouble {
    std::size_t taskShort = none;       // the work of this task runs out of memory,
    bool taskShortAlone = false;        // on every thread, or only where the work is shared
    std::size_t joinShortOnce = none;   // joining this task runs out of memory the first time
    std::size_t stepShortAfter = none;  // a step after submitting this many tasks runs out once
};

struct Run {
    std::vector<std::size_t> joined;
    bool ranOutOfMemory = false;
    int triesOfTheShortTask = 0;
    int workersLeft = 0;  // alive at the end, while the work is still there
    bool stepRanAgainAfterAllWereJoined = false;
};

Run runTasks(std::size_t count, unsigned threads, const Trouble& trouble) {
    Run run;
    std::atomic<int> tries = 0;
    std::atomic<int> alive = 0;
    const auto submitting = std::this_thread::get_id();
    auto makeWorker = [&] {
        return [&, counted = Counted(alive)](std::size_t& task) {
            if (task == trouble.taskShort) {
                ++tries;
                if (trouble.taskShortAlone || std::this_thread::get_id() != submitting) {
                    throw std::bad_alloc();
                }
            }
            return task;
        };
    };
    bool joinRanShort = false;
    auto join = [&](std::size_t& result) {
        if (result == trouble.joinShortOnce && !joinRanShort) {
            joinRanShort = true;
            throw std::bad_alloc();
        }
        run.joined.push_back(result);
        return true;
    };
    try {
        OrderedWork<std::size_t, decltype(makeWorker), decltype(join)> work(threads, 4, makeWorker,
                                                                            join);
        bool stepRanShort = false;
        for (std::size_t task = 0; task < count; ++task) {
            work.joinReady();
            work.attempt([&] {
                if (task == trouble.stepShortAfter && !stepRanShort) {
                    stepRanShort = true;
                    throw std::bad_alloc();
                }
                if (stepRanShort && task == trouble.stepShortAfter) {
                    run.stepRanAgainAfterAllWereJoined = run.joined.size() == task;
                }
            });
            work.submit(std::size_t{task});
        }
        work.finish();
        run.workersLeft = alive;
    } catch (const std::bad_alloc&) {
        run.ranOutOfMemory = true;
    }
    run.triesOfTheShortTask = tries;
    return run;
}

std::vector<std::size_t> upTo(std::size_t count) {
    std::vector<std::size_t> tasks;
    for (std::size_t task = 0; task < count; ++task) {
        tasks.push_back(task);
    }
    return tasks;
}

TEST(OrderedWork, JoinsInOrderWhateverTheThreads) {
    for (const unsigned threads : {1U, 2U, 9U}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const auto run = runTasks(40, threads, {});
        EXPECT_FALSE(run.ranOutOfMemory);
        EXPECT_EQ(run.joined, upTo(40));
    }
}

void expectToGoOnAlone(const Trouble& trouble, unsigned threads) {
    const auto run = runTasks(40, threads, trouble);
    EXPECT_FALSE(run.ranOutOfMemory);
    EXPECT_EQ(run.joined, upTo(40));
    // The threads stopped, and their workers with them: this thread's is left.
    EXPECT_EQ(run.workersLeft, 1);
    // Once beside the others, and once alone.
    EXPECT_EQ(run.triesOfTheShortTask, trouble.taskShort != none ? 2 : 0);
    EXPECT_EQ(run.stepRanAgainAfterAllWereJoined, trouble.stepShortAfter != none);
}

TEST(OrderedWork, GoesOnAloneWhereMemoryRunsOutWhileTheWorkIsShared) {
    struct Case {
        const char* why;
        Trouble trouble;
    };
    const std::vector<Case> cases = {
        {"in a task", {.taskShort = 13}},
        {"in a join", {.joinShortOnce = 13}},
        {"in a step of the caller's", {.stepShortAfter = 13}},
    };
    for (const auto& [why, trouble] : cases) {
        for (const unsigned threads : {2U, 9U}) {
            SCOPED_TRACE(testing::Message() << why << ", " << threads << " threads");
            expectToGoOnAlone(trouble, threads);
        }
    }
}

TEST(OrderedWork, RunsOutOfMemoryAfterTheTasksBeforeWhereTheWorkIsAlone) {
    struct Case {
        const char* why;
        Trouble trouble;
        unsigned threads;
        int tries;
    };
    const std::vector<Case> cases = {
        {"a task, on one thread", {.taskShort = 13, .taskShortAlone = true}, 1, 1},
        {"a task, once more alone after the threads stop",
         {.taskShort = 13, .taskShortAlone = true},
         9,
         2},
        {"a join, on one thread", {.joinShortOnce = 13}, 1, 0},
        {"a step, on one thread", {.stepShortAfter = 13}, 1, 0},
    };
    for (const auto& [why, trouble, threads, tries] : cases) {
        const auto run = runTasks(40, threads, trouble);
        EXPECT_TRUE(run.ranOutOfMemory) << why;
        EXPECT_EQ(run.joined, upTo(13)) << why;
        EXPECT_EQ(run.triesOfTheShortTask, tries) << why;
    }
}

// The spent tasks that the work gives back, after joining tasks "a" to "d" on `threads` threads,
// and after going on alone where `shortOnce` makes the last join run out of memory once.
std::vector<std::string> spentAfterJoining(unsigned threads, bool shortOnce) {
    auto makeWorker = [] { return [](std::string& task) { return task.size(); }; };
    bool ranShort = false;
    std::size_t joined = 0;
    auto join = [&](std::size_t& /*result*/) {
        if (shortOnce && ++joined == 4 && !ranShort) {
            ranShort = true;
            throw std::bad_alloc();
        }
        return true;
    };
    OrderedWork<std::string, decltype(makeWorker), decltype(join)> work(threads, 8, makeWorker,
                                                                        join);
    for (const char* task : {"a", "b", "c", "d"}) {
        work.joinReady();
        work.submit(task);
    }
    work.finish();
    std::vector<std::string> spent;
    while (auto task = work.takeSpent()) {
        spent.push_back(*task);
    }
    return spent;
}

TEST(OrderedWork, KeepsTheTasksJoinedForTheirMemoryAndLetsGoOfThemWhereItGoesAlone) {
    // One thread keeps the one it may use next.
    EXPECT_EQ(spentAfterJoining(1, false), std::vector<std::string>{"a"});
    EXPECT_EQ(spentAfterJoining(4, false), (std::vector<std::string>{"d", "c", "b", "a"}));
    // Those joined before the work went on alone are gone, and "d", run before, let go of
    // what it held.
    EXPECT_EQ(spentAfterJoining(4, true), std::vector<std::string>{""});
}

// Runs `count` tasks of `task` on `threads` threads, and joins their results into `joined` in
// order, up to what a task throws.
template <class Task>
void joinInOrder(std::size_t count, unsigned threads, Task task, std::vector<std::size_t>& joined) {
    auto makeWorker = [&task] { return task; };
    auto join = [&joined](std::size_t result) {
        joined.push_back(result);
        return true;
    };
    OrderedWork<std::size_t, decltype(makeWorker), decltype(join)> work(threads, count, makeWorker,
                                                                        join);
    for (std::size_t index = 0; index < count; ++index) {
        work.joinReady();
        work.submit(std::size_t{index});
    }
    work.finish();
}

TEST(OrderedWork, JoinsTheResultsOfIndicesInOrder) {
    for (const unsigned threads : {1U, 2U, 9U}) {
        std::vector<std::size_t> expected(20);
        for (std::size_t index = 0; index < expected.size(); ++index) {
            expected[index] = index * index;
        }
        std::vector<std::size_t> joined;
        joinInOrder(
            20, threads, [](std::size_t index) { return index * index; }, joined);
        EXPECT_EQ(joined, expected);
    }
}

TEST(OrderedWork, RethrowsWhatATaskThrowsAfterTheResultsBefore) {
    // The tasks may run on other threads, so they touch nothing shared; only the joins, on this
    // thread, record.
    const auto task = [](std::size_t index) {
        if (index == 2) {
            throw std::runtime_error("thrown");
        }
        return index;
    };
    for (const unsigned threads : {1U, 4U}) {
        std::vector<std::size_t> joined;
        EXPECT_THROW(joinInOrder(4, threads, task, joined), std::runtime_error);
        EXPECT_EQ(joined, (std::vector<std::size_t>{0, 1}));
    }
}

TEST(OrderedWork, JoinsNothingPastARefusalWhereItGoesOnAlone) {
    // Tasks 0 to 5 wait until the step before task 6, which runs out of memory while they are
    // all pending; the work goes on alone and joins them in order, up to task 2, which its join
    // refuses.
    std::atomic<bool> released = false;
    auto makeWorker = [&released] {
        return [&released](std::size_t task) {
            while (!released) {
                std::this_thread::yield();
            }
            return task;
        };
    };
    std::vector<std::size_t> joined;
    auto join = [&joined](std::size_t result) {
        if (result == 2) {
            return false;
        }
        joined.push_back(result);
        return true;
    };
    OrderedWork<std::size_t, decltype(makeWorker), decltype(join)> work(4, 8, makeWorker, join);
    bool ranShort = false;
    for (std::size_t task = 0; task < 10; ++task) {
        work.joinReady();
        work.attempt([&] {
            if (task == 6 && !ranShort) {
                ranShort = true;
                released = true;
                throw std::bad_alloc();
            }
        });
        work.submit(std::size_t{task});
    }
    work.finish();
    EXPECT_TRUE(work.refused());
    EXPECT_EQ(joined, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace reader
