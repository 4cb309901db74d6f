#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// Ends a test program whose test runs far beyond what any test needs,
// naming the test and printing every thread's stack to standard error, so
// that a hang shows itself in minutes with what it waits on, rather than as
// a bare time-out of the whole suite. Listens to the tests' starts and ends,
// among GoogleTest's listeners, which own it: they go, and with them its
// thread, when the process exits, also by an exit in the middle of a test
// (a death test's child).
class TestWatchdog : public testing::EmptyTestEventListener {
public:
    // No watch at all for a bound of zero.
    explicit TestWatchdog(std::chrono::seconds bound);
    ~TestWatchdog() override;
    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;

    // MOVARO_TEST_WATCHDOG_SECONDS when set (0 switches the watch off, for a
    // debugger's breakpoints), else five minutes: more than twice the two
    // minutes ctest gives a test that declares no longer time, which a
    // sanitizer build on a loaded machine needs. CTest sets the variable for
    // the suites that declare longer tests.
    static std::chrono::seconds boundFromEnvironment();

    void OnTestStart(const testing::TestInfo& info) override;
    void OnTestEnd(const testing::TestInfo& info) override;

private:
    void watch();
    [[noreturn]] void endOverdue(const std::string& test) const;

    const std::chrono::seconds bound_;
    const pid_t owner_;
    std::mutex mutex_;
    std::unique_ptr<std::condition_variable> changed_;
    std::string running_;  // the full name of the test that runs; empty between tests
    std::chrono::steady_clock::time_point deadline_;
    std::uint64_t turn_ = 0;  // counts starts and ends
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace testsupport
