#pragma once
// Runs the selected tests. ctest runs a suite per process, so a process whose
// every test skipped itself (a back end or a tool the suite needs is not
// there) says so with the exit code ctest is told means "skipped".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace testsupport {

constexpr int kAllSkippedExitCode = 77;

// The environment variable ctest sets to each entry's net per test, in
// seconds (see cmake/list_test_suites.cmake).
constexpr const char* kTestNetVariable = "QL_TEST_NET_SECONDS";

// A test still running after its net (a wait that lost its bound, a child
// that never answers) ends its program with the test's name, at once: the
// run goes on with the next entry instead of waiting for ctest's time-out
// of the whole entry, and the failure says which test hung. The net lies far
// above what any test takes on a loaded machine; children the test started
// end with it (see stopped_child.h).
class TestNet : public ::testing::EmptyTestEventListener {
public:
    explicit TestNet(std::chrono::seconds net) : state_(new State) {
        state_->net = net;
        // Never joined and never freed: it may still be waiting when the
        // program's statics go, so it uses none of them.
        std::thread([s = state_] { watch(*s); }).detach();
    }
    void OnTestStart(const ::testing::TestInfo& info) override {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->running = std::string(info.test_suite_name()) + "." + info.name();
        state_->until = std::chrono::steady_clock::now() + state_->net;
        state_->armed = true;
        state_->changed.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->armed = false;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::chrono::seconds net{0};
        std::chrono::steady_clock::time_point until;
        std::string running;
        bool armed = false;
    };
    static void watch(State& s) {
        std::unique_lock<std::mutex> lock(s.mutex);
        for (;;) {
            if (!s.armed) {
                s.changed.wait(lock);
                continue;
            }
            if (s.changed.wait_until(lock, s.until) != std::cv_status::timeout || !s.armed ||
                std::chrono::steady_clock::now() < s.until)
                continue;
            // Written past stdio, whose lock the hung test may hold.
            char said[512];
            const int n = std::snprintf(said, sizeof said, "\n[  HUNG    ] %s still running after its net of %lld s: ended\n",
                                        s.running.c_str(), static_cast<long long>(s.net.count()));
            if (n > 0 && ::write(2, said, std::min<size_t>(size_t(n), sizeof said - 1)) < 0) {
            }
            ::_exit(124);
        }
    }
    State* state_;
};

inline int runAllTests() {
    if (const char* net = std::getenv(kTestNetVariable); net && std::atoi(net) > 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new TestNet(std::chrono::seconds(std::atoi(net))));
    const int rc = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (rc == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0 && run.failed_test_count() == 0)
        return kAllSkippedExitCode;
    return rc;
}

}  // namespace testsupport
