// The start script makes the program folder before the program's first start;
// it must be the owner's alone as the program's own is.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "support/wait_margin.h"

namespace {

// Runs the script's folder-making part as a first start does, under the
// usual umask, and gives what it printed.
QString makeFolder(const QProcessEnvironment& env) {
    QProcess bash;
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("umask 022 && bash \"$0\""),
                                        QStringLiteral(QL_SOURCE_DIR "/scripts/program_folder.sh")});
    EXPECT_TRUE(bash.waitForFinished(testsupport::kProcessNetMs));
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
    return QString::fromUtf8(bash.readAllStandardOutput()).trimmed();
}

int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

}  // namespace

TEST(ProgramFolderScript, AFirstStartMakesTheFolderForItsOwnerOnly) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    struct Case { const char* what; QString variable, value, expected; };
    const QString named = home.filePath(QStringLiteral("程序/文件夹"));
    const Case cases[] = {
        {"QL_PROGRAM_FOLDER", QStringLiteral("QL_PROGRAM_FOLDER"), named, named},
        {"XDG_DATA_HOME", QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")),
         home.filePath(QStringLiteral("data/contractmgr"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QL_PROGRAM_FOLDER"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(c.variable, c.value);
        EXPECT_EQ(makeFolder(env), c.expected);
        EXPECT_EQ(modeOf(c.expected), 0700);
    }

    // A folder an earlier start left open to others is closed again.
    ASSERT_TRUE(QFile::setPermissions(named, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                 QFileDevice::ReadOther | QFileDevice::ExeOther));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QL_PROGRAM_FOLDER"), named);
    makeFolder(env);
    EXPECT_EQ(modeOf(named), 0700);
}
