/*
 * Redirects the platform layer's paths and shell hook for the whole test process. The temporary
 * folders are function statics, so they outlive the tests that use them and go at normal exit.
 */
#include "support/rule_guards.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/settings.h"
#include "platform/shell.h"

namespace testsupport {

void installRuleGuards() {
    static QTemporaryDir settingsDir;
    platform::setSettingsFile(QDir(settingsDir.path()).filePath(QStringLiteral("settings.ini")));
    platform::setSystemSettingsFolder(QDir(settingsDir.path()).filePath(QStringLiteral("system")));
    platform::setProgramFolder(programFolder());
    failShell();
}

void failShell() {
    platform::setShellHook([](const platform::ShellRequest& r) {
        // Not a fatal failure: the test runs on.
        ADD_FAILURE() << "unscripted shell call: " << r.target.toStdString();
        return false;
    });
}

QString programFolder() {
    static QTemporaryDir dir;
    return dir.path();
}

}  // namespace testsupport
