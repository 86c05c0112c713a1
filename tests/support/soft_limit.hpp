#pragma once

#ifdef __linux__
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace testsupport {

#ifdef __linux__

// Sets this process's soft limit on `resource` to `most` (no more than its hard limit), and
// restores the limit that it had when it goes.
class SoftLimit {
  public:
    SoftLimit(int resource, rlim_t most) : resource_(resource) {
        getrlimit(resource_, &before_);
        rlimit limit = before_;
        limit.rlim_cur = std::min(most, before_.rlim_max);
        setrlimit(resource_, &limit);
        rlimit kept{};
        held_ = getrlimit(resource_, &kept) == 0 && kept.rlim_cur != RLIM_INFINITY;
    }
    ~SoftLimit() { setrlimit(resource_, &before_); }
    SoftLimit(const SoftLimit&) = delete;
    SoftLimit& operator=(const SoftLimit&) = delete;
    SoftLimit(SoftLimit&&) = delete;
    SoftLimit& operator=(SoftLimit&&) = delete;

    // Whether the system keeps the limit, as an emulator of another system may not.
    [[nodiscard]] bool held() const { return held_; }

  private:
    int resource_;
    rlimit before_{};
    bool held_ = false;
};

// A limit beyond any memory there is, so that nothing fails while it holds.
constexpr rlim_t beyondAnyMemory = rlim_t{1} << 62U;

// Runs `check()` under each limit on memory that a process may set itself, on its address space
// and on its data, beyond any memory there is, so that nothing fails. Skips the rest, saying why,
// where the system keeps no such limit, as an emulator of another may not.
template <class Check>
void underEachLimitOnMemory(Check check) {
    for (const auto& [why, resource] :
         {std::pair{"on address space", RLIMIT_AS}, std::pair{"on data", RLIMIT_DATA}}) {
        SCOPED_TRACE(why);
        const SoftLimit limit(resource, beyondAnyMemory);
        if (!limit.held()) {
            GTEST_SKIP() << "this system keeps no such limit, as an emulator of another may not";
        }
        check();
    }
}

// Lifts, while it lives, the limit on data that each test process keeps for itself against a
// runaway (test_main.cpp), for a test of what the code does where no limit is set.
class WithoutTheTestsLimit {
  public:
    WithoutTheTestsLimit() = default;

    // Whether the limit is lifted: an emulator such as qemu-user keeps the one of its host.
    [[nodiscard]] static bool lifted() {
        rlimit limit{};
        return getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
    }

  private:
    SoftLimit data_{RLIMIT_DATA, RLIM_INFINITY};
};
#else
// Other systems keep the tests to no limit. A constructor of its own, so that a test's unused
// object of it is no warning.
class WithoutTheTestsLimit {
  public:
    WithoutTheTestsLimit() {}  // NOLINT(modernize-use-equals-default)

    [[nodiscard]] static bool lifted() { return true; }
};
#endif

}  // namespace testsupport
