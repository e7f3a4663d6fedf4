// Every file the program writes into its folder is its owner's alone, both
// when it makes the file and when it rewrites one an earlier version left
// open to others.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "billquery/print_export.h"
#include "bills/interface_folders.h"
#include "bills/vat_files.h"
#include "common/log_file.h"
#include "contract/terms_template.h"
#include "files/owner_folder.h"
#include "platform/settings.h"
#include "support/harness.h"

namespace {

// Gives the permission bits with setuid, setgid and sticky included, so a comparison with 0600 is
// exact. A path that can't be read gives -1, which equals no mode, so a writer that made no file
// fails the same check.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Gives each test an empty program folder of its own and a known umask. Both settings belong to
// the whole process, not to the fixture.
class ProgramFolderFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        platform::setProgramFolder(dir_.path());
        savedMask_ = ::umask(022);  // the usual mask, which leaves new files readable by all
    }
    // Puts back the mask and the shared test folder, or later tests in this process would run with
    // this fixture's. The temporary folder itself goes only afterwards, when `dir_` is destroyed.
    void TearDown() override {
        ::umask(savedMask_);
        platform::setProgramFolder(testsupport::programFolder());
    }
    QTemporaryDir dir_;
    mode_t savedMask_ = 0;
};

}  // namespace

// Runs each writer twice: once to make its file, once over the same file after its mode has been
// widened to 0644.
TEST_F(ProgramFolderFiles, EachFileTheProgramWritesIsTheOwnersAlone) {
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 30, 0));
    const QString folder = dir_.path();
    struct Case {
        const char* what;
        // Writes the file and gives its path.
        std::function<QString()> write;
    };
    // Each entry has to give the same path on both calls, so the log entries take the fixed time
    // `at` rather than the clock.
    const Case cases[] = {
        {"log file, replaced",
         [&] { return logfile::writeGbk(QStringLiteral("电子发票"), at, QStringLiteral("回复"), logfile::Mode::Replace); }},
        {"log file, appended",
         [&] { return logfile::writeGbk(QStringLiteral("收款记录未保存"), at, QStringLiteral("一行"), logfile::Mode::Append); }},
        {"票据模板文件.ini",
         [] {
             printexport::Settings s;
             s[0] = QStringLiteral("模板");
             printexport::writeSettings(printexport::settingsPath(), s);
             return printexport::settingsPath();
         }},
        {"contract terms template",
         [] {
             const QString path = contract::termsTemplatePath(QStringLiteral("01 工程部"), QStringLiteral("T1 维修"));
             contract::saveTermsTemplate(path, QStringLiteral("第一条"));
             return path;
         }},
        {"office interface folders",
         [&] {
             const QString path = bills::interfaceFolderFile(folder, QStringLiteral("01 一处"));
             // Even with nothing to save the file must be made, since a missing one reads as mode
             // -1.
             bills::saveInterfaceFolders(path, {});
             return path;
         }},
        {"goods code version",
         [&] {
             bills::saveCodeVersion(folder, QStringLiteral("33.0"));
             return QDir(folder).filePath(QString::fromUtf8(bills::kVersionFile));
         }},
        {"default VAT bill type",
         [&] {
             bills::saveDefaultVatBillType(folder, QStringLiteral("专用发票"));
             return QDir(folder).filePath(QString::fromUtf8(bills::kBillTypeFile));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.write();
        // Under umask 022 a file created with 0666 comes out as 0644, so 0600 shows that the
        // writer narrowed the mode itself.
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
        // A file an earlier version left readable by others is closed again
        // when it is written.
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // A creation mode has no effect on a file that exists, so this pass fails for a writer
        // that relies on it alone. The path must match, or the next check would look at a file
        // this call did not write.
        EXPECT_EQ(c.write(), path);
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
    }
}

TEST_F(ProgramFolderFiles, TheWriterReplacesOrAppendsAndTellsWhyItFailed) {
    const QString path = QDir(dir_.path()).filePath(QStringLiteral("a.txt"));
    QString why;
    ASSERT_TRUE(platform::writeOwnerFile(path, "one", platform::FileWrite::Replace, &why)) << why.toStdString();
    ASSERT_TRUE(platform::writeOwnerFile(path, "+two", platform::FileWrite::Append, &why)) << why.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "one+two");
    // Closed so that the same object can be opened again below and read from the start.
    f.close();
    // Shorter than the old text on purpose: written over "one+two" without truncating, it would
    // leave "threewo".
    ASSERT_TRUE(platform::writeOwnerFile(path, "three", platform::FileWrite::Replace, &why));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "three");
    EXPECT_EQ(modeOf(path), 0600);

    // A folder that is not there: no file, and a reason to show.
    for (const auto mode : {platform::FileWrite::Replace, platform::FileWrite::Append}) {
        // Emptied each round, so that a reason left by the mode before can't pass for this one's.
        why.clear();
        const QString missing = QDir(dir_.path()).filePath(QStringLiteral("无此目录/b.txt"));
        EXPECT_FALSE(platform::writeOwnerFile(missing, "x", mode, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(QFile::exists(missing));
    }

    // A link put where a log is appended to is not followed.
    const QString victim = QDir(dir_.path()).filePath(QStringLiteral("victim.txt"));
    const QString log = QDir(dir_.path()).filePath(QStringLiteral("c.Log"));
    ASSERT_TRUE(platform::writeOwnerFile(victim, "kept", platform::FileWrite::Replace, &why));
    ASSERT_TRUE(QFile::link(victim, log));
    why.clear();
    // The target exists and is writable, so an ordinary append would follow the link, succeed and
    // leave "kept+more" in it.
    EXPECT_FALSE(platform::writeOwnerFile(log, "+more", platform::FileWrite::Append, &why));
    EXPECT_FALSE(why.isEmpty());
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), "kept");
}
