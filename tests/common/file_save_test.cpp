// Saving a user's file when the file system is not as it usually is: names as
// long as it takes, a full disk, no /proc, no usable temporary folder, and
// what another user left beside the file under a name like a leftover's.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "act_as.h"
#include "support/file_calls.h"
#include "common/db_utility.h"
#include "common/xlsx_package.h"
#include "own_mounts.h"
#include "platform/msgbox.h"
#include "files/held_folder.h"
#include "files/owner_folder.h"
#include "save_folder_fixture.h"
#include "support/harness.h"
#include "support/stopped_child.h"
#include "xlsx_fixture.h"

namespace {

// The name a killed save leaves its private folder under.
QString leftoverName(const char* six) { return QStringLiteral(".~contractmgr.") + QLatin1StringView(six); }

class FileSave : public testsupport::SaveFolderTest {
protected:
    // The text of the box an attachment's download showed, empty when none.
    static QString downloadRefusal(const QByteArray& bytes, const QString& file) {
        QString shown;
        platform::setMsgBoxHandler([&](const platform::MsgBoxRequest& r) {
            shown = r.text;
            return platform::Answer::Ok;
        });
        const bool saved = Module1::SaveFieldToFile(QVariant(bytes), file);
        testsupport::installHarness();
        return saved ? QString() : shown.isEmpty() ? QStringLiteral("<failed without a box>") : shown;
    }

    static QString ownFileRefusal(const QString& file, const QByteArray& bytes) {
        QString why;
        return platform::writeOwnerFile(file, bytes, platform::FileWrite::Replace, &why) ? QString() : why;
    }

    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// A name the file system takes, up to 255 bytes, is saved by every writer:
// the private folder beside it is named without it.
TEST_F(FileSave, ANameAsLongAsTheFileSystemTakesIsSaved) {
    const QString stem(250, u'合');
    for (int bytes : {247, 250, 255}) {
        SCOPED_TRACE(bytes);
        // Three bytes a character, the rest in letters.
        const QString base = QString(stem.left((bytes - 5) / 3)) + QString((bytes - 5) % 3, u'a');
        ASSERT_EQ(QFile::encodeName(base + QStringLiteral(".xlsx")).size(), bytes);
        EXPECT_EQ(exportRefusal(path(base + QStringLiteral(".xlsx"))).toStdString(), "");
        EXPECT_EQ(exportRefusal(path(base + QStringLiteral(".xlsx"))).toStdString(), "");  // over the first
        EXPECT_EQ(downloadRefusal(QByteArray(100, 'd'), path(base + QStringLiteral(".pdf0"))).toStdString(), "");
        EXPECT_EQ(ownFileRefusal(path(base + QStringLiteral(".ini0")), "k=v\n").toStdString(), "");
        EXPECT_EQ(xlsxfixture::readAll(path(base + QStringLiteral(".ini0"))), QByteArray("k=v\n"));
    }
    EXPECT_EQ(entries(dir_.path()).filter(QStringLiteral(".~")).join(u' ').toStdString(), "");
}

// A disk that fills while a file is saved: the save says why in the
// system's words, the old file stays as it was and nothing is left beside it.
TEST_F(FileSave, AFullDiskIsToldInTheSystemsWordsAndKeepsTheOldFile) {
    const QString disk = path(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkdir(disk));
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const auto result = testsupport::inOwnMounts([&] {
        if (!testsupport::mountSmallDisk(QFile::encodeName(disk), 256)) return QByteArray("<no small disk>");
        QStringList out;
        const QString download = QDir(disk).filePath(QStringLiteral("扫描件.pdf"));
        const QString own = QDir(disk).filePath(QStringLiteral("设置.ini"));
        const QString book = QDir(disk).filePath(QStringLiteral("报表.xlsx"));
        {
            QFile f(download);
            f.open(QIODevice::WriteOnly);
            f.write("the old scan");
        }
        {
            QFile f(own);
            f.open(QIODevice::WriteOnly);
            f.write("the old settings");
        }
        out << (exportRefusal(book).isEmpty() ? QStringLiteral("book made") : QStringLiteral("book not made"));
        const QByteArray big(1 << 20, 'x');
        out << downloadRefusal(big, download) << ownFileRefusal(own, big);
        // A workbook too large for what is left of the disk, of texts that
        // do not pack small.
        grid_.setRows(20001);
        for (int r = 1; r <= 20000; ++r)
            grid_.setTextMatrix(r, 0, QString::number(QRandomGenerator::global()->generate64(), 36) +
                                          QString::number(QRandomGenerator::global()->generate64(), 36));
        out << exportRefusal(book) << exportRefusal(QDir(disk).filePath(QStringLiteral("新表.xlsx")));
        out << QString::fromLatin1(xlsxfixture::readAll(download)) << QString::fromLatin1(xlsxfixture::readAll(own))
            << QString::number(xlsx::Workbook::load(book).sheet(0).cell(4, 0)->text == QStringLiteral("HT-001"))
            << entries(disk).join(u' ');
        return out.join(u'\n').toUtf8();
    });
    if (!result) GTEST_SKIP() << "no mounts of its own here";
    const QStringList got = QString::fromUtf8(*result).split(u'\n');
    ASSERT_EQ(got.size(), 9) << result->toStdString();
    EXPECT_EQ(got[0].toStdString(), "book made");
    for (int i : {1, 2, 3, 4}) {
        EXPECT_TRUE(got[i].contains(reason)) << got[i].toStdString();
        EXPECT_FALSE(got[i].contains(QStringLiteral("Unknown error"))) << got[i].toStdString();
    }
    EXPECT_TRUE(got[1].contains(QStringLiteral("扫描件.pdf"))) << got[1].toStdString();
    EXPECT_TRUE(got[3].contains(QStringLiteral("报表.xlsx"))) << got[3].toStdString();
    EXPECT_TRUE(got[4].contains(QStringLiteral("新表.xlsx"))) << got[4].toStdString();
    EXPECT_EQ(got[5].toStdString(), "the old scan");
    EXPECT_EQ(got[6].toStdString(), "the old settings");
    EXPECT_EQ(got[7].toStdString(), "1");
    EXPECT_EQ(got[8].toStdString(), "扫描件.pdf 报表.xlsx 设置.ini");
}

// Where /proc cannot be used a save is refused, naming the user's file, and
// leaves nothing behind; an export into an existing workbook too, and an
// exchange write, in the same words.
TEST_F(FileSave, WithoutProcASaveIsRefusedByTheUsersFileAndLeavesNothing) {
    const QString book = path(QStringLiteral("报表.xlsx"));
    ASSERT_EQ(exportRefusal(book).toStdString(), "");
    const QByteArray before = xlsxfixture::readAll(book);
    const auto result = testsupport::inOwnMounts([&] {
        if (::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0) return QByteArray("<cannot hide /proc>");
        QString exchange;
        try {
            platform::HeldFolder(dir_.path()).writeNew(QStringLiteral("1.XML"), "<?xml", QStringLiteral("旧接口文件"));
        } catch (const platform::FolderError& e) {
            exchange = e.description();
        }
        return (exportRefusal(book) + u'\n' + exportRefusal(path(QStringLiteral("新.xlsx"))) + u'\n' +
                ownFileRefusal(path(QStringLiteral("设置.ini")), "k=v") + u'\n' + exchange)
            .toUtf8();
    });
    if (!result) GTEST_SKIP() << "no mounts of its own here";
    const QStringList got = QString::fromUtf8(*result).split(u'\n');
    ASSERT_EQ(got.size(), 4) << result->toStdString();
    // An exchange write names it alike.
    EXPECT_EQ(got[3], QStringLiteral("无法写入文件 %1：系统的 /proc 不可用").arg(path(QStringLiteral("1.XML"))));
    for (const auto& [why, file] : {std::pair{got[0], book}, std::pair{got[1], path(QStringLiteral("新.xlsx"))},
                                    std::pair{got[2], path(QStringLiteral("设置.ini"))}}) {
        EXPECT_TRUE(why.contains(file)) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("/proc"))) << why.toStdString();
        EXPECT_FALSE(why.contains(QStringLiteral("formats"))) << why.toStdString();
    }
    EXPECT_EQ(xlsxfixture::readAll(book), before);
    EXPECT_EQ(entries(dir_.path()).join(u' ').toStdString(), "报表.xlsx");
}

// An export into an existing workbook needs no folder but the workbook's
// own: what it makes on the way lies beside the workbook, in the save's
// private folder, and goes with it; a temporary folder that cannot be
// written does not stop it.
TEST_F(FileSave, AnExportIntoAnExistingWorkbookNeedsNoTemporaryFolder) {
    const QString book = path(QStringLiteral("报表.xlsx"));
    ASSERT_EQ(exportRefusal(book).toStdString(), "");
    const QString tmp = path(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkdir(tmp));
    const auto result = testsupport::inOwnMounts([&] {
        if (::mount("tmpfs", QFile::encodeName(tmp).constData(), "tmpfs", MS_RDONLY, "size=16k") != 0)
            return QByteArray("<no read-only folder>");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        grid_.setTextMatrix(1, 0, QStringLiteral("HT-002"));
        return exportRefusal(book).toUtf8();
    });
    if (!result) GTEST_SKIP() << "no mounts of its own here";
    EXPECT_EQ(result->toStdString(), "");
    EXPECT_EQ(xlsx::Workbook::load(book).sheet(0).cell(4, 0)->text, QStringLiteral("HT-002"));
    EXPECT_EQ(entries(dir_.path()).join(u' ').toStdString(), "tmp 报表.xlsx");
}

// What another user keeps beside a file under a name like a killed save's
// leftover is his: a save by the administrator into his folder, or by a
// member of a folder they share, removes none of it, file or folder. A
// file of the saver's own by such a name is no leftover either.
TEST_F(FileSave, NothingOfAnotherUserIsRemovedAsALeftover) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as the administrator to act as two users";
    using namespace testsupport;
    int n = 0;
    for (const SharedFolder& c : {kInOthersFolder, kInGroupFolder}) {
        SCOPED_TRACE(c.what);
        const uid_t saver = c.saver(), other = kOther;
        const QString folder = path(QStringLiteral("shared%1").arg(++n));
        ASSERT_TRUE(QDir().mkdir(folder));
        const auto make = [&](const QString& name, uid_t owner, bool isFolder) {
            const QString at = QDir(folder).filePath(name);
            if (isFolder) {
                ASSERT_TRUE(QDir().mkdir(at));
                QFile f(at + QStringLiteral("/报表.xlsx"));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("his");
                f.close();
                ASSERT_EQ(::chown(QFile::encodeName(f.fileName()).constData(), owner, owner), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0777), 0);
            } else {
                QFile f(at);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("his");
            }
            ASSERT_EQ(::chown(QFile::encodeName(at).constData(), owner, owner), 0);
        };
        make(leftoverName("Ab12Cd"), other, false);
        make(leftoverName("Zz99zz"), other, true);
        make(leftoverName("Mine00"), saver, false);
        // Killed long since, were they a save's: only their owner keeps them.
        for (const char* six : {"Ab12Cd", "Zz99zz", "Mine00"})
            testsupport::leftLongAgo(QDir(folder).filePath(leftoverName(six)));
        c.apply(folder);
        const QStringList before = entries(folder);

        QString why;
        {
            const auto as = c.actAsSaver();
            why = exportRefusal(QDir(folder).filePath(QStringLiteral("报表.xlsx")));
        }
        EXPECT_EQ(why.toStdString(), "");
        QStringList after = entries(folder);
        after.removeAll(QStringLiteral("报表.xlsx"));
        EXPECT_EQ(after.join(u' ').toStdString(), before.join(u' ').toStdString());
        EXPECT_EQ(entries(QDir(folder).filePath(leftoverName("Zz99zz"))).join(u' ').toStdString(),
                  "报表.xlsx");
    }
}

// The workbook writer's own temporary files go to a folder of the process's
// on the local disk, which goes when the write ends: on a share that keeps
// what it cannot delete, a new workbook leaves nothing of them beside it.
TEST_F(FileSave, TheWorkbookWritersOwnFilesNeverGoBesideTheWorkbook) {
    QTemporaryDir tmp;
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QString refused;
    {
        testsupport::FileCalls share;
        share.failUnlink("tmp.", EPERM);
        refused = exportRefusal(path(QStringLiteral("新.xlsx")));
    }
    const QString second = exportRefusal(path(QStringLiteral("新2.xlsx")));
    const QStringList leftInTmp = entries(tmp.path());
    if (tmpdir.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", tmpdir);
    EXPECT_EQ(refused.toStdString(), "");
    EXPECT_EQ(second.toStdString(), "");
    EXPECT_EQ(entries(dir_.path()).join(u' ').toStdString(), "新.xlsx 新2.xlsx");
    EXPECT_EQ(xlsx::Workbook::load(path(QStringLiteral("新.xlsx"))).sheet(0).cell(4, 0)->text, QStringLiteral("HT-001"));
    // The first write's folder holds what the share kept; the second's went.
    EXPECT_EQ(leftInTmp.size(), 1) << leftInTmp.join(u' ').toStdString();
}

// A workbook export killed on a share that has neither the no-replace rename
// nor links, once its file stands empty under the user's new name (made and
// recorded, nothing written yet): the next
// export to that name writes the whole workbook there, whether the share
// renames or not. A file another program put under that name since, which
// is no workbook, is still refused and kept.
TEST_F(FileSave, AKilledExportNeverBlocksItsNameThoughAnotherProgramsFileIsRefused) {
    for (const bool renames : {true, false}) {
        for (const bool others : {false, true}) {
            SCOPED_TRACE(std::string(renames ? "renames" : "renames refused") + (others ? ", another program's file" : ""));
            const QString name = QStringLiteral("新%1%2.xlsx").arg(int(renames)).arg(int(others));
            const QString book = path(name);
            const auto asShare = [&](testsupport::FileCalls& share) {
                share.asNetworkShare(testsupport::FileCalls::LinksRefused);
                if (!renames) share.refuseRenames(EACCES);
            };
            testsupport::StoppedChild child([&] {
                testsupport::FileCalls share;
                asShare(share);
                // Stopped once written, the file cut back to nothing: what
                // a kill leaves once the file is made and recorded.
                share.beforeSyncing(book, [](int fd) {
                    if (::ftruncate(fd, 0) != 0) ::_exit(2);
                    ::raise(SIGSTOP);
                });
                exportGrid(book);
            });
            ASSERT_TRUE(child.stopped());
            ASSERT_TRUE(child.kill());
            ASSERT_EQ(QFileInfo(book).size(), 0);
            if (others) {
                ASSERT_TRUE(QFile::remove(book));
                QFile f(book);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("another program's notes");
            }
            QString refused;
            {
                testsupport::FileCalls share;
                asShare(share);
                refused = exportRefusal(book);
            }
            if (others) {
                EXPECT_EQ(refused, QStringLiteral("“%1”不是Excel工作簿（.xlsx）文件").arg(book));
                EXPECT_EQ(xlsxfixture::readAll(book), QByteArray("another program's notes"));
                continue;
            }
            EXPECT_EQ(refused.toStdString(), "");
            EXPECT_EQ(xlsx::Workbook::load(book).sheet(0).cell(4, 0)->text, QStringLiteral("HT-001"));
        }
    }
}

}  // namespace
