// Every test program runs inside the program's own application object, on
// the offscreen platform.
#include <gtest/gtest.h>

#include "common/error_box.h"
#include "db/connection.h"
#include "platform/application.h"
#include "platform/grid.h"
#include "support/harness.h"
#include "support/platform_fakes.h"
#include "support/run_tests.h"

int main(int argc, char** argv) {
    // Set before the application object, because Qt chooses its platform plugin while constructing
    // that; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    app.tellFailuresWith([](const std::exception& e) { errbox::show(e); });
    platform::installProgramStyle();
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::installHarness();
    testsupport::installPlatformGuards();
    int rc = testsupport::runAllTests();
    // Closed while the application object still stands, since app is destroyed only when main
    // returns.
    db::Connection::shared().close();
    return rc;
}
