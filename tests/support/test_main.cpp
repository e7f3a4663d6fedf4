// Every test program runs inside one QApplication on the offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

#include "db/connection.h"
#include "platform/grid.h"
#include "support/harness.h"
#include "support/platform_fakes.h"
#include "support/run_tests.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::installProgramStyle();
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::installHarness();
    testsupport::installPlatformGuards();
    int rc = testsupport::runAllTests();
    db::Connection::shared().close();
    return rc;
}
