// The main of the test programs that link no widgets: their code can show no
// window or message box, and measuring text needs only a QGuiApplication.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "db/connection.h"
#include "support/rule_guards.h"
#include "support/run_tests.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::installRuleGuards();
    int rc = testsupport::runAllTests();
    db::Connection::shared().close();
    return rc;
}
