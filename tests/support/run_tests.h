#pragma once
// Runs the selected tests. ctest runs a suite per process, so a process whose
// every test skipped itself (a back end or a tool the suite needs is not
// there) says so with the exit code ctest is told means "skipped".
#include <gtest/gtest.h>

namespace testsupport {

constexpr int kAllSkippedExitCode = 77;

inline int runAllTests() {
    const int rc = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (rc == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0 && run.failed_test_count() == 0)
        return kAllSkippedExitCode;
    return rc;
}

}  // namespace testsupport
