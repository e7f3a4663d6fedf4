// New files given their names in folders other programs write too: on a
// network share, where the kernel's no-replace calls are missing, as on a
// local disk, a file that comes under the name meanwhile is never replaced,
// and what a killed write left is cleared by the next one.
#include <QDir>
#include <QtGlobal>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "files/file_identity.h"
#include "files/file_naming.h"
#include "files/held_folder.h"
#include "files/hidden_tries.h"
#include "files/replace_file.h"
#include "files/sweep.h"
#include "files/system_text.h"
#include "support/file_calls.h"
#include "support/read_locker.h"
#include "support/stopped_child.h"
#include "support/wait_margin.h"

using testsupport::FileCalls;
using testsupport::ReadLock;
using testsupport::ReadLocker;
using testsupport::nameOf;
using testsupport::StoppedChild;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Every entry of the folder, hidden ones too, sorted.
QStringList entriesOf(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The user's own file, last written a week ago.
void weekOld(const QString& path) {
    const struct timespec times[2] = {{::time(nullptr) - 7 * 86400, 0}, {::time(nullptr) - 7 * 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The hidden entries of the folder a take-back gave its document.
QStringList takenIn(const QString& folder) {
    return QDir(folder).entryList({"*.taken"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Whether a lock of either kind holds the file at `path`, as a file server's
// own disk asks for its NFS clients' locks: by fcntl.
bool lockedByFcntl(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

// Whether a `flock` another holds on the file at `path` keeps this one off.
bool lockedByFlock(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// The program's two ways of writing a new file into a folder: an exchange
// document, and a saved file (a print file, a workbook) that has no file
// to replace yet.
struct Writer {
    const char* name;
    std::function<void(const QString& folder, const QString& name, const QByteArray& bytes)> write;
};
const Writer kWriters[] = {
    {"exchange document",
     [](const QString& folder, const QString& name, const QByteArray& bytes) {
         platform::HeldFolder(folder).writeNew(name, bytes, QStringLiteral("旧接口文件"));
     }},
    {"saved file",
     [](const QString& folder, const QString& name, const QByteArray& bytes) {
         platform::replaceFile(QDir(folder).filePath(name),
                               [&](const QString& file) { platform::writeWholeFile(file, bytes, name); });
     }},
};

}  // namespace

// Between the look at a free name and the naming, another program makes a
// file there: it stays whole. The exchange sets it aside and writes its
// document; a save refuses, since the user chose a name that was free.
TEST(FileNaming, AFileMadeUnderTheNameMeanwhileIsNeverReplacedOnANetworkShare) {
    for (const auto links : {FileCalls::LinksWork, FileCalls::LinksRefused}) {
        for (const Writer& writer : kWriters) {
            for (const bool appears : {false, true}) {
                SCOPED_TRACE(std::string(writer.name) + (links == FileCalls::LinksWork ? ", links" : ", no links") +
                             (appears ? ", a file appears" : ""));
                QTemporaryDir dir;
                const QString path = dir.filePath("1234567896.XML");
                std::string refused;
                {
                    FileCalls share;
                    share.asNetworkShare(links);
                    if (appears) share.beforeNaming(path, [&] { writeFile(path, "another program's"); });
                    try {
                        writer.write(dir.path(), "1234567896.XML", "<?xml document");
                    } catch (const std::exception& e) {
                        refused = e.what();
                    }
                }
                const bool exchange = &writer == &kWriters[0];
                if (appears && !exchange) {
                    EXPECT_EQ(QString::fromStdString(refused),
                              QStringLiteral("保存时另一个程序建立了文件“%1”，本程序没有覆盖它；文件没有保存").arg(path));
                    EXPECT_EQ(bytesOf(path), "another program's");
                    EXPECT_EQ(entriesOf(dir.path()), QStringList{"1234567896.XML"});
                    continue;
                }
                EXPECT_EQ(refused, "");
                EXPECT_EQ(bytesOf(path), "<?xml document");
                if (appears) {
                    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("旧接口文件/1234567896.XML"))), "another program's");
                }
                // Nothing passing is left behind.
                QStringList expected{"1234567896.XML"};
                if (appears) expected << QStringLiteral("旧接口文件");
                expected.sort();
                EXPECT_EQ(entriesOf(dir.path()), expected);
            }
        }
    }
}

// A write killed after writing leaves its passing file on a share whose
// locks follow NFS's rule, and a killed save its private folder; the next
// write in that folder, either kind, removes both, but never a running
// write's, nor one just made and not locked yet (another station's write
// between its create and its lock), nor a file that only looks alike.
TEST(FileNaming, APassingFileAKilledWriteLeftIsRemovedByTheNextWrite) {
    for (const Writer& next : kWriters) {
        SCOPED_TRACE(next.name);
        QTemporaryDir dir;
        const QStringList alike{".~contractmgr.x", ".~contractmgr.12.abc.XML", ".~contractmgr.12.abc.takenX",
                                ".~contractmgr.ab-def", "notes.txt"};
        for (const QString& name : alike) {
            writeFile(dir.filePath(name), "the user's");
            testsupport::leftLongAgo(dir.filePath(name));
        }
        // A document a take-back killed while it judged it left.
        const QString killedTakeBack = ".~contractmgr.12.abc.taken";
        writeFile(dir.filePath(killedTakeBack), "<?xml document");
        testsupport::leftLongAgo(dir.filePath(killedTakeBack));
        // Just made by another station, not locked yet.
        const QString young = ".~contractmgr.77.young";
        writeFile(dir.filePath(young), "");
        // A save killed while it wrote, and one killed before it made its
        // held file.
        const QStringList killedSaves{".~contractmgr.Ab12Cd", ".~contractmgr.Xy34Zw"};
        ASSERT_TRUE(QDir(dir.path()).mkpath(killedSaves[0] + "/work"));
        writeFile(dir.filePath(killedSaves[0] + "/held"), "");
        writeFile(dir.filePath(killedSaves[0] + "/work/1.pdf"), "half");
        ASSERT_TRUE(QDir(dir.path()).mkpath(killedSaves[1]));
        for (const QString& f : killedSaves) testsupport::leftLongAgo(dir.filePath(f));
        StoppedChild child([&] {
            FileCalls share;
            share.asNetworkShare();
            // Stopped once the document is whole, before it is named.
            share.beforeNaming(dir.filePath("1.XML"), [] { ::raise(SIGSTOP); });
            kWriters[0].write(dir.path(), "1.XML", "written whole");
        });
        ASSERT_TRUE(child.stopped());
        QStringList passing = entriesOf(dir.path());
        for (const QString& name : alike + killedSaves + QStringList{young}) passing.removeOne(name);
        ASSERT_EQ(passing.size(), 1);
        EXPECT_TRUE(passing[0].startsWith(QStringLiteral(".~contractmgr.%1.").arg(child.pid()))) << passing[0].toStdString();
        // Only its lock tells it from a leftover.
        testsupport::leftLongAgo(dir.filePath(passing[0]));
        {
            FileCalls share;
            share.asNetworkShare();
            next.write(dir.path(), "2.XML", "second");
        }
        EXPECT_TRUE(QFile::exists(dir.filePath(passing[0]))) << "a running write's file was removed";
        for (const QString& f : killedSaves + QStringList{killedTakeBack})
            EXPECT_FALSE(QFile::exists(dir.filePath(f))) << f.toStdString();
        ASSERT_TRUE(child.kill());
        {
            FileCalls share;
            share.asNetworkShare();
            next.write(dir.path(), "3.XML", "third");
        }
        QStringList left = alike + QStringList{"2.XML", "3.XML", young};
        left.sort();
        EXPECT_EQ(entriesOf(dir.path()), left);
        for (const QString& name : alike) EXPECT_EQ(bytesOf(dir.filePath(name)), "the user's");
    }
}

// On a share that lets files be made but not deleted, the file stands whole
// under its name once linked there: the write is done, and its passing name
// is left. A document written so is taken back like any other once the
// share lets it go, and told where it stands while it does not.
TEST(FileNaming, AFileStandingUnderItsNameIsWrittenThoughItsPassingNameCannotGo) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("100000001.XML");
        std::string refused;
        static QStringList logged;
        logged.clear();
        const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
        {
            FileCalls share;
            share.asNetworkShare();
            // The exchange's passing file, a save's file in its own folder.
            share.failUnlink(&writer == &kWriters[0] ? ".~contractmgr." : "100000001", EPERM);
            try {
                writer.write(dir.path(), "100000001.XML", "<?xml document");
            } catch (const std::exception& e) {
                refused = e.what();
            }
        }
        qInstallMessageHandler(before);
        EXPECT_EQ(refused, "");
        EXPECT_EQ(bytesOf(path), "<?xml document");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"100000001.XML"});
        // The log names the entry left, where it stands.
        const QString left = &writer == &kWriters[0] ? dir.filePath(".~contractmgr.") : "/work/100000001.XML";
        EXPECT_TRUE(logged.filter(u"could not be removed").size() == 1 && logged.filter(left).size() == 1 &&
                    logged.filter(dir.path()).size() == 1)
            << logged.join('|').toStdString();
    }
    for (const bool refusing : {true, false}) {
        SCOPED_TRACE(refusing ? "deletes refused at the take-back" : "deletes allowed again");
        QTemporaryDir dir;
        platform::HeldFolder folder(dir.path());
        FileCalls share;
        share.asNetworkShare();
        share.failUnlink(".~contractmgr.", EPERM);
        const platform::WrittenFile written = folder.writeNew("100000001.XML", "<?xml document", "旧接口文件");
        if (!refusing) share.failUnlink({}, 0);
        const platform::HeldFolder::Removal removal = folder.removeWritten(written, "旧接口文件");
        EXPECT_EQ(removal.deleted, !refusing);
        EXPECT_EQ(removal.leftAt, refusing ? dir.filePath("100000001.XML") : QString());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  refusing ? QStringList{"100000001.XML"} : QStringList{});
    }
}

// Another station's sweep removes a passing file between its create and its
// lock, and the share calls it stale: another is made, and the write is done.
TEST(FileNaming, APassingFileSweptBeforeItWasLockedIsMadeAgain) {
    QTemporaryDir dir;
    std::string refused;
    int swept = 0;
    {
        FileCalls share;
        share.asNetworkShare();
        share.afterCreating(dir.path(), ".~contractmgr.", [&](int fd, const QByteArray& name) {
            FileCalls::failFstatOnce(fd, ESTALE);
            swept += QFile::remove(dir.filePath(QFile::decodeName(name)));
        });
        try {
            platform::HeldFolder(dir.path()).writeNew("100000009.XML", "<?xml document", "旧接口文件");
        } catch (const std::exception& e) {
            refused = e.what();
        }
    }
    EXPECT_EQ(swept, 1);
    EXPECT_EQ(refused, "");
    EXPECT_EQ(bytesOf(dir.filePath("100000009.XML")), "<?xml document");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"100000009.XML"});
}

// At the take-back, what the program cannot tell from its document is told
// where it stands: the file held, or the hidden name it took the document to
// on a share with neither the no-replace rename nor links, called stale by
// the share. And what another program put under the document's name, of
// whatever kind, goes back under its name on such a share, never left under
// a hidden name.
TEST(FileNaming, WhatATakeBackCannotTellOrPutBackIsToldOrBackUnderItsName) {
    const std::pair<const char*, std::function<void(FileCalls&, const QString&)>> stale[] = {
        {"the file held", [](FileCalls& share, const QString& path) { share.failFstat(path, ESTALE); }},
        {"its hidden name",
         [](FileCalls& share, const QString&) {
             share.asNetworkShare(FileCalls::LinksRefused);
             share.failStatAt(".~contractmgr.", ESTALE);
         }},
    };
    for (const auto& [what, makeStale] : stale) {
        SCOPED_TRACE(what);
        QTemporaryDir dir;
        platform::HeldFolder folder(dir.path());
        const platform::WrittenFile written = folder.writeNew("100000003.XML", "<?xml document", "旧接口文件");
        FileCalls share;
        makeStale(share, dir.filePath("100000003.XML"));
        const platform::HeldFolder::Removal removal = folder.removeWritten(written, "旧接口文件");
        EXPECT_FALSE(removal.deleted);
        EXPECT_EQ(removal.leftAt, dir.filePath("100000003.XML"));
        EXPECT_EQ(bytesOf(dir.filePath("100000003.XML")), "<?xml document");
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"100000003.XML"});
    }
    const std::pair<const char*, std::function<void(const QString&)>> kinds[] = {
        {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }},
        {"a FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        {"a link", [](const QString& p) { ASSERT_TRUE(QFile::link("elsewhere", p)); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("100000003.XML");
        platform::HeldFolder folder(dir.path());
        const platform::WrittenFile written = folder.writeNew("100000003.XML", "<?xml document", "旧接口文件");
        ASSERT_TRUE(QFile::remove(path));
        make(path);
        FileCalls share;
        share.asNetworkShare(FileCalls::LinksRefused);
        platform::HeldFolder::Removal removal;
        std::string refused;
        try {
            removal = folder.removeWritten(written, "旧接口文件");
        } catch (const std::exception& e) {
            refused = e.what();
        }
        EXPECT_EQ(refused, "");
        EXPECT_FALSE(removal.deleted);
        EXPECT_EQ(removal.leftAt, QString());
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"100000003.XML"});
    }
}

// A share that lets files be made and written but not renamed, deleted or
// linked (SMB without the right to delete, on a server without links): each
// document is written into the file made under its name, and stands there
// whole; nothing of the program's is under the name on its own.
TEST(FileNaming, AShareThatRefusesRenamesDeletesAndLinksTakesEveryDocument) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("100000001.XML");
        std::string refused;
        {
            FileCalls share;
            share.asNetworkShare(FileCalls::LinksRefused);
            share.refuseRenames();
            share.failUnlink(&writer == &kWriters[0] ? ".~contractmgr." : "100000001", EPERM);
            try {
                writer.write(dir.path(), "100000001.XML", "<?xml document");
            } catch (const std::exception& e) {
                refused = e.what();
            }
        }
        EXPECT_EQ(refused, "");
        EXPECT_EQ(bytesOf(path), "<?xml document");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"100000001.XML"});
    }
}

// Where links are refused, another program moves aside what stands under
// the document's name and puts its own file there, the moment the name is
// made or just before a rename onto it: its file is never replaced. The
// exchange sets it aside and writes its document; a save refuses.
TEST(FileNaming, AFilePutUnderTheNameAsTheDocumentTakesItIsKeptWhereLinksAreRefused) {
    enum Moment { AfterMaking, BeforeRenaming };
    for (const Moment moment : {AfterMaking, BeforeRenaming}) {
        for (const Writer& writer : kWriters) {
            SCOPED_TRACE(std::string(writer.name) + (moment == AfterMaking ? ", after making" : ", before renaming"));
            QTemporaryDir dir;
            const QString path = dir.filePath("100000002.XML");
            bool acted = false;
            const auto act = [&] {
                acted = true;
                ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(path + ".moved").constData()), 0);
                writeFile(path, "another program's");
            };
            std::string refused;
            {
                FileCalls share;
                share.asNetworkShare(FileCalls::LinksRefused);
                if (moment == AfterMaking)
                    share.afterCreating(dir.path(), "100000002.XML", [&](int, const QByteArray&) { act(); });
                else
                    share.beforeRenaming(path, act);
                try {
                    writer.write(dir.path(), "100000002.XML", "<?xml document");
                } catch (const std::exception& e) {
                    refused = e.what();
                }
            }
            // Nothing is renamed onto the name where links are refused: the
            // other program's file could only be moved aside after the name
            // is made, where the document is written into it.
            if (moment == BeforeRenaming) {
                EXPECT_FALSE(acted) << "a rename onto the document's name";
                EXPECT_EQ(refused, "");
                EXPECT_EQ(bytesOf(path), "<?xml document");
                continue;
            }
            ASSERT_TRUE(acted);
            if (&writer == &kWriters[0]) {
                EXPECT_EQ(refused, "");
                EXPECT_EQ(bytesOf(path), "<?xml document");
                EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("旧接口文件/100000002.XML"))), "another program's");
            } else {
                // The save's file was moved away once made, and another put
                // in its place.
                EXPECT_EQ(QString::fromStdString(refused),
                          QStringLiteral("保存时另一个程序移走或替换了文件“%1”；文件没有保存").arg(path));
                EXPECT_EQ(bytesOf(path), "another program's");
            }
        }
    }
}

// A take-back stopped while its document stands under a hidden name holds
// it: no write sweeps it, however long it stands. Killed there, it leaves
// the document, which the next write sweeps once it has stood a while.
TEST(FileNaming, ADocumentBeingTakenBackIsSweptOnlyOnceItsTakeBackIsKilled) {
    QTemporaryDir dir;
    const QString path = dir.filePath("100000004.XML");
    StoppedChild child([&] {
        platform::HeldFolder folder(dir.path());
        const platform::WrittenFile written = folder.writeNew("100000004.XML", "<?xml document", "旧接口文件");
        // Its reader wrote its reply into it: it goes back, not away.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(" replied") != 8) ::_exit(2);
        f.close();
        FileCalls share;
        share.beforeRenaming(path, [] { ::raise(SIGSTOP); });
        folder.removeWritten(written, "旧接口文件");
    });
    ASSERT_TRUE(child.stopped());
    const QStringList taken = QDir(dir.path()).entryList({"*.taken"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(taken.size(), 1) << entriesOf(dir.path()).join(' ').toStdString();
    testsupport::leftLongAgo(dir.filePath(taken[0]));
    kWriters[0].write(dir.path(), "100000005.XML", "second");
    EXPECT_EQ(bytesOf(dir.filePath(taken[0])), "<?xml document replied") << "a document being judged was swept";
    ASSERT_TRUE(child.kill());
    kWriters[0].write(dir.path(), "100000006.XML", "third");
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"100000005.XML", "100000006.XML"}));
}

// A share that calls every new passing file stale: the write gives up within
// a few seconds however slow the share, saying so, and leaves none of them
// behind, or one where the share refuses deletes.
TEST(FileNaming, AWriteThatFindsEveryPassingFileStaleGivesUpSoonAndLeavesAtMostOne) {
    struct Case {
        const char* what;
        bool deletesRefused;
        int msPerCreate;
    };
    for (const Case& c : {Case{"deletes allowed", false, 0}, Case{"deletes refused", true, 0},
                          Case{"half a second a create", false, 500}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        std::string refused;
        int creates = 0;
        const auto began = std::chrono::steady_clock::now();
        {
            FileCalls share;
            share.asNetworkShare();
            if (c.deletesRefused) share.failUnlink(".~contractmgr.", EPERM);
            share.afterCreating(
                dir.path(), ".~contractmgr.",
                [&](int fd, const QByteArray&) {
                    ++creates;
                    ::usleep(useconds_t(c.msPerCreate) * 1000);
                    FileCalls::failFstatOnce(fd, ESTALE);
                },
                true);
            try {
                platform::HeldFolder(dir.path()).writeNew("100000007.XML", "<?xml document", "旧接口文件");
            } catch (const std::exception& e) {
                refused = e.what();
            }
        }
        // It gives up after ten passing files, or two seconds: counted in
        // passing files made, which a busy machine only makes fewer.
        EXPECT_GE(creates, 1);
        EXPECT_LE(creates, c.msPerCreate > 0 ? 2000 / c.msPerCreate + 1 : 10);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2000 + c.msPerCreate) + testsupport::kLoadMargin);
        EXPECT_EQ(QString::fromStdString(refused),
                  QStringLiteral("无法写入文件 %1：%2").arg(dir.filePath("100000007.XML"), QString::fromLocal8Bit(std::strerror(ESTALE))));
        EXPECT_EQ(entriesOf(dir.path()).size(), c.deletesRefused ? 1 : 0) << entriesOf(dir.path()).join(' ').toStdString();
    }
}

// The user's own old file put under the document's name just before the
// take-back takes it from there, and another station's write sweeping the
// folder while it stands under the hidden name: it came there a moment ago,
// and the take-back holds it however long it stands there, so it is kept:
// back under its name, or set aside where the name was taken again.
TEST(FileNaming, AFileMovedUnderAHiddenNameIsNeverSwept) {
    struct Case {
        const char* what;
        bool standsLong;
        bool nameTaken;
    };
    for (const Case& c : {Case{"swept right after", false, false},
                          Case{"swept once it stood long, the name taken again", true, true}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("100000010.XML");
        const QString users = dir.filePath("users.XML");
        platform::HeldFolder folder(dir.path());
        const platform::WrittenFile written = folder.writeNew("100000010.XML", "<?xml document", "旧接口文件");
        writeFile(users, "the user's");
        weekOld(users);
        FileCalls calls;
        calls.beforeRenamingFrom(path, [&] {
            ASSERT_EQ(::rename(QFile::encodeName(users).constData(), QFile::encodeName(path).constData()), 0);
        });
        // Before it goes back under its name.
        calls.beforeRenaming(path, [&] {
            const QStringList taken = takenIn(dir.path());
            ASSERT_EQ(taken.size(), 1);
            if (c.standsLong) testsupport::leftLongAgo(dir.filePath(taken[0]));
            platform::HeldFolder(dir.path()).writeNew("100000011.XML", "another station's", "旧接口文件");
            if (c.nameTaken) writeFile(path, "another program's");
        });
        platform::HeldFolder::Removal removal;
        std::string refused;
        try {
            removal = folder.removeWritten(written, "旧接口文件");
        } catch (const std::exception& e) {
            refused = e.what();
        }
        EXPECT_EQ(refused, "");
        // The document went with the name the user's file took.
        EXPECT_FALSE(removal.deleted);
        EXPECT_EQ(removal.leftAt, QString());
        EXPECT_EQ(bytesOf(c.nameTaken ? dir.filePath(QStringLiteral("旧接口文件/100000010.XML")) : path), "the user's");
        QStringList left{"100000010.XML", "100000011.XML"};
        if (c.nameTaken) left << QStringLiteral("旧接口文件");
        left.sort();
        EXPECT_EQ(entriesOf(dir.path()), left);
    }
}

// The user's old file put under the document's name just before the
// take-back takes it from there, and a sweep right after that rename,
// before the take-back has looked at what it moved: the file's content
// time is old, but it came under the hidden name a moment ago, which only
// its status-change time tells; no claim holds it yet. It is kept, and
// goes back under its name.
TEST(FileNaming, AFileJustMovedUnderAHiddenNameIsYoungWhateverItsContentTime) {
    QTemporaryDir dir;
    const QString path = dir.filePath("100000015.XML");
    const QString users = dir.filePath("users.XML");
    platform::HeldFolder folder(dir.path());
    const platform::WrittenFile written = folder.writeNew("100000015.XML", "<?xml document", "旧接口文件");
    writeFile(users, "the user's");
    weekOld(users);
    FileCalls calls;
    calls.beforeRenamingFrom(path, [&] {
        ASSERT_EQ(::rename(QFile::encodeName(users).constData(), QFile::encodeName(path).constData()), 0);
    });
    int swept = 0;
    calls.afterRenamingFrom(path, [&](const QByteArray& to) {
        ASSERT_TRUE(to.endsWith(".taken")) << to.constData();
        const int at = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        platform::removeKilledLeftovers(at);
        ::close(at);
        ++swept;
    });
    const platform::HeldFolder::Removal removal = folder.removeWritten(written, "旧接口文件");
    EXPECT_EQ(swept, 1);
    EXPECT_FALSE(removal.deleted);
    EXPECT_EQ(bytesOf(path), "the user's") << "a file moved under a hidden name a moment ago was swept";
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"100000015.XML"});
}

// Two take-backs of one document its reader rewrote, in two processes (the
// test's and a child), and a third process sweeping the folder all the
// while, by a clock a day ahead, so that only a claim keeps what it meets
// under a hidden name, round after round: the
// document is never deleted, never left under a hidden name, and each
// take-back tells where it stands.
TEST(FileNaming, TwoTakeBacksAndASweepRacingLoseNothingAndTellWhereItStands) {
    const QByteArray rewritten = "<?xml document replied";
    constexpr int kRounds = 200;
    QTemporaryDir dir;
    const QString path = dir.filePath("100000012.XML");
    const QString aside = dir.filePath(QStringLiteral("旧接口文件"));
    platform::HeldFolder folder(dir.path());
    // Sweeps until `sweeping` is closed, then tells through `met` how many
    // of its sweeps met the document under a hidden name.
    int sweeping[2], met[2];
    ASSERT_EQ(::pipe(sweeping), 0);
    ASSERT_EQ(::pipe(met), 0);
    const pid_t sweeper = ::fork();
    if (sweeper == 0) {
        ::close(sweeping[1]);
        ::close(met[0]);
        const int at = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        platform::setSweepClock([](const struct stat&) { return ::time(nullptr) + 86400; });
        long seen = 0;
        for (struct pollfd end{sweeping[0], POLLIN, 0}; ::poll(&end, 1, 0) == 0;) {
            platform::removeKilledLeftovers(at);
            for (const QByteArray& name : platform::folderEntries(at)) seen += name.endsWith(".taken");
        }
        ::_exit(::write(met[1], &seen, sizeof seen) == sizeof seen ? 0 : 2);
    }
    testsupport::Reaped sweeps{sweeper};
    ::close(sweeping[0]);
    ::close(met[1]);
    int faults = 0;
    std::string first;
    for (int round = 0; round < kRounds; ++round) {
        const platform::WrittenFile written = folder.writeNew("100000012.XML", "<?xml document", "旧接口文件");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
            ASSERT_EQ(f.write(" replied"), 8);
        }
        weekOld(path);
        const auto takeBack = [&] {
            QByteArray said;
            try {
                const auto removal = folder.removeWritten(written, "旧接口文件");
                said = removal.deleted ? "deleted" : "left at " + QFile::encodeName(removal.leftAt);
            } catch (const std::exception& e) {
                said = QByteArray("refused: ") + e.what();
            }
            return said + '\n';
        };
        // One take-back in a child, started as the parent closes `start`;
        // the other in the parent. The child's word comes through `told`.
        int start[2], told[2];
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(told), 0);
        const pid_t taker = ::fork();
        if (taker == 0) {
            ::close(start[1]);
            ::close(told[0]);
            char c;
            if (::read(start[0], &c, 1) != 0) ::_exit(2);
            const QByteArray said = takeBack();
            ::_exit(::write(told[1], said.constData(), size_t(said.size())) == said.size() ? 0 : 2);
        }
        ::close(start[0]);
        ::close(told[1]);
        ::close(start[1]);
        QByteArray said = takeBack();
        ::waitpid(taker, nullptr, 0);
        char buffer[4096];
        for (ssize_t n; (n = ::read(told[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
        ::close(told[0]);
        // Where the document stands now; the next round starts without it.
        QStringList holding;
        for (const QString& at : {path, aside + "/100000012.XML"})
            if (bytesOf(at) == rewritten) holding << at;
        QString fault;
        for (const QByteArray& line : said.split('\n').mid(0, 2))
            if (!line.startsWith("left at ") || holding.size() != 1 || QFile::decodeName(line.mid(8)) != holding[0])
                fault = QString::fromUtf8(line);
        if (holding.size() != 1) fault = QStringLiteral("the document stands in %1 places").arg(holding.size());
        if (!takenIn(dir.path()).isEmpty()) fault = QStringLiteral("left under a hidden name");
        if (!fault.isEmpty() && faults++ == 0)
            first = QStringLiteral("round %1: %2 (told: %3)").arg(round).arg(fault, QString::fromUtf8(said)).toStdString();
        QFile::remove(path);
        QDir(aside).removeRecursively();
    }
    ::close(sweeping[1]);
    long seen = 0;
    EXPECT_EQ(::read(met[0], &seen, sizeof seen), ssize_t(sizeof seen));
    ::close(met[0]);
    ::waitpid(sweeper, nullptr, 0);
    sweeps.pid = 0;
    EXPECT_EQ(faults, 0) << first;
    // A sweep that never looked while a take-back had the document under its
    // hidden name tested nothing.
    EXPECT_GE(seen, kRounds / 10) << "the sweep met a document under a hidden name " << seen << " times";
}

// A leftover another process holds by a lock of any kind: an fcntl lock,
// its own or its open file description's (as a file server's own disk sees
// the locks of its NFS clients), or a `flock` (as another station's sweep
// on a local disk asks): a running write's or save's, kept by every sweep;
// once the lock goes, swept.
TEST(FileNaming, ALeftoverHeldByALockOfEitherKindIsKept) {
    for (const int command : {F_SETLKW, F_OFD_SETLKW, 0}) {
        SCOPED_TRACE(command == F_SETLKW ? "a process's lock" : command == F_OFD_SETLKW ? "an open file description's lock" : "a flock");
        QTemporaryDir dir;
        const QString passing = dir.filePath(".~contractmgr.12.abc");
        const QString save = dir.filePath(".~contractmgr.Ab12Cd");
        writeFile(passing, "half");
        ASSERT_TRUE(QDir().mkdir(save));
        writeFile(save + "/held", "");
        testsupport::leftLongAgo(passing);
        testsupport::leftLongAgo(save);
        StoppedChild child([&] {
            for (const QString& held : {passing, save + "/held"}) {
                const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR);
                struct flock whole {};
                whole.l_type = F_WRLCK;
                whole.l_whence = SEEK_SET;
                if (fd < 0 || (command != 0 ? ::fcntl(fd, command, &whole) : ::flock(fd, LOCK_EX)) != 0) ::_exit(2);
            }
            ::raise(SIGSTOP);
        });
        ASSERT_TRUE(child.stopped());
        kWriters[0].write(dir.path(), "1.XML", "first");
        EXPECT_TRUE(QFile::exists(passing)) << "a held passing file was swept";
        EXPECT_TRUE(QFile::exists(save + "/held")) << "a held private folder was swept";
        ASSERT_TRUE(child.kill());
        kWriters[0].write(dir.path(), "2.XML", "second");
        EXPECT_EQ(entriesOf(dir.path()), (QStringList{"1.XML", "2.XML"}));
    }
}

// What a running write, save or take-back holds under a hidden name, an
// fcntl lock test sees, as a sweep on a file server's own disk asks, and a
// `flock` test too, as another station's sweep on a local disk asks (on
// the share double a flock is an fcntl lock, as NFS makes it).
TEST(FileNaming, WhatARunningWriteSaveOrTakeBackHoldsALockOfEitherKindSees) {
    struct Case {
        const char* what;
        std::function<void(const QString& folder, const QString& path)> run;
    };
    const Case cases[] = {
        {"a write on a share",
         [](const QString& folder, const QString& path) {
             FileCalls share;
             share.asNetworkShare();
             share.beforeNaming(path, [] { ::raise(SIGSTOP); });
             kWriters[0].write(folder, "100000013.XML", "<?xml document");
         }},
        {"a save",
         [](const QString& folder, const QString& path) {
             FileCalls calls;
             calls.beforeNaming(path, [] { ::raise(SIGSTOP); });
             kWriters[1].write(folder, "100000013.XML", "<?xml document");
         }},
        {"a take-back",
         [](const QString& folder, const QString& path) {
             platform::HeldFolder held(folder);
             const platform::WrittenFile written = held.writeNew("100000013.XML", "<?xml document", "旧接口文件");
             writeFile(path, "rewritten by its reader");
             FileCalls calls;
             calls.beforeRenaming(path, [] { ::raise(SIGSTOP); });
             held.removeWritten(written, "旧接口文件");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        StoppedChild child([&] { c.run(dir.path(), dir.filePath("100000013.XML")); });
        ASSERT_TRUE(child.stopped());
        QStringList hidden = entriesOf(dir.path()).filter(QRegularExpression("^\\.~contractmgr\\."));
        ASSERT_EQ(hidden.size(), 1) << entriesOf(dir.path()).join(' ').toStdString();
        const QString held = dir.filePath(hidden[0]) + (QFileInfo(dir.filePath(hidden[0])).isDir() ? "/held" : "");
        EXPECT_TRUE(lockedByFcntl(held)) << held.toStdString();
        // On the share double a flock is an fcntl lock: nothing to ask.
        if (&c != &cases[0]) {
            EXPECT_TRUE(lockedByFlock(held)) << held.toStdString();
        }
    }
}

// A share that lets files be made but not deleted keeps every leftover: a
// write there tries to delete one of them, not each one again, so that it
// costs the same whatever the share keeps; once deletes are allowed again,
// a later write sweeps them all.
TEST(FileNaming, AWriteOnAShareThatRefusesDeletesCostsTheSameWhateverItKeeps) {
    // The refusals earlier tests met are forgotten: a folder of theirs,
    // removed, may have handed its inode number, by which the memory knows a
    // folder, to one of these, which would cost a look more. The folders
    // here live to the end, so none hands its number to another.
    platform::forgetRefusedDeletes();
    // Leftovers of killed writes and saves, aged; the calls of a first and a
    // second write into their folder.
    const auto costs = [](const QString& folder, int writes, int saves) {
        for (int i = 0; i < writes; ++i) {
            const QString name = folder + QStringLiteral("/.~contractmgr.1.%1").arg(i);
            writeFile(name, "half");
            testsupport::leftLongAgo(name);
        }
        for (int i = 0; i < saves; ++i) {
            const QString save = folder + QStringLiteral("/.~contractmgr.S%1").arg(i, 5, 10, QLatin1Char('0'));
            EXPECT_TRUE(QDir().mkpath(save + "/work"));
            writeFile(save + "/held", "");
            writeFile(save + "/work/book.xlsx", "half");
            testsupport::leftLongAgo(save);
        }
        std::pair<long, long> made;
        FileCalls share;
        share.asNetworkShare();
        share.refuseDeletes();
        kWriters[0].write(folder, "100000001.XML", "first");
        made.first = share.calls();
        kWriters[0].write(folder, "100000002.XML", "second");
        made.second = share.calls() - made.first;
        return made;
    };
    QTemporaryDir none, one, oneSave, writes, saves;
    const auto empty = costs(none.path(), 0, 0);
    const auto single = costs(one.path(), 1, 0);
    const auto singleSave = costs(oneSave.path(), 0, 1);
    EXPECT_EQ(costs(writes.path(), 300, 0), std::pair(single.first, empty.second));
    EXPECT_EQ(costs(saves.path(), 0, 300), std::pair(singleSave.first, empty.second));

    FileCalls share;
    share.asNetworkShare();
    kWriters[0].write(writes.path(), "100000003.XML", "third");
    kWriters[0].write(writes.path(), "100000004.XML", "fourth");
    EXPECT_EQ(QDir(writes.path()).entryList({".~contractmgr.1.*"}, QDir::Files | QDir::Hidden), QStringList{});
}

// A share that has the no-replace rename but refuses renames for the file
// (SMB without the right to delete, which a rename needs, answering EACCES
// or EPERM): one way fewer, not the end. The file takes its name by a
// link, or is written into the file made under the name; only where that
// is refused too does the write fail, saying why.
TEST(FileNaming, ARenameRefusedForTheFileIsOneWayFewer) {
    for (const int error : {EACCES, EPERM}) {
        for (const auto links : {FileCalls::LinksWork, FileCalls::LinksRefused}) {
            for (const Writer& writer : kWriters) {
                for (const bool createRefused : {false, true}) {
                    SCOPED_TRACE(std::string(writer.name) + ", " + std::strerror(error) +
                                 (links == FileCalls::LinksWork ? ", links" : ", no links") +
                                 (createRefused ? ", creates refused" : ""));
                    if (createRefused && links == FileCalls::LinksWork) continue;
                    QTemporaryDir dir;
                    const QString path = dir.filePath("100000001.XML");
                    std::string refused;
                    {
                        FileCalls share;
                        share.asNetworkShare(links);
                        share.withNoReplaceRename();
                        share.refuseRenames(error);
                        share.failUnlink(&writer == &kWriters[0] ? ".~contractmgr." : "100000001", error);
                        if (createRefused) share.failNaming(path, error);
                        try {
                            writer.write(dir.path(), "100000001.XML", "<?xml document");
                        } catch (const std::exception& e) {
                            refused = e.what();
                        }
                    }
                    if (createRefused) {
                        const QString reason = QString::fromLocal8Bit(std::strerror(error));
                        EXPECT_EQ(QString::fromStdString(refused),
                                  &writer == &kWriters[0] ? QStringLiteral("无法写入文件 %1：%2").arg(path, reason)
                                                          : QStringLiteral("无法保存文件“%1”：%2").arg(path, reason));
                        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
                        continue;
                    }
                    EXPECT_EQ(refused, "");
                    EXPECT_EQ(bytesOf(path), "<?xml document");
                    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"100000001.XML"});
                }
            }
        }
    }
}

namespace {

using FileIds = FileCalls::FileIds;

// What a share gives to tell files by: `ids`, with `generation` in its
// handles where they are FUSE's.
struct ShareIds {
    FileIds ids = FileIds::AsTheSystem;
    quint32 generation = 0;
};

// A share with neither the no-replace rename nor links, that refuses
// renames too where `renames` is false, and locks no folder (NFS's rule);
// that tells files by `ids`.
void asShareWithoutLinks(FileCalls& share, bool renames, ShareIds ids = {}) {
    share.asNetworkShare(FileCalls::LinksRefused);
    if (!renames) share.refuseRenames(EACCES);
    share.withFileIds(ids.ids, ids.generation);
}

// A save of `name` killed on such a share once it made its file under the
// name and wrote `part` of `whole` into it, which the file then holds.
void leaveKilledSave(const QString& folder, const QString& name, const QByteArray& whole, const QByteArray& part,
                     bool renames, ShareIds ids = {}) {
    const QString path = QDir(folder).filePath(name);
    StoppedChild child([&] {
        FileCalls share;
        asShareWithoutLinks(share, renames, ids);
        // Stopped once all is written: what a kill on the way leaves, the
        // file cut to the part written.
        share.beforeSyncing(path, [&](int fd) {
            if (::ftruncate(fd, part.size()) != 0) ::_exit(2);
            ::raise(SIGSTOP);
        });
        kWriters[1].write(folder, name, whole);
    });
    ASSERT_TRUE(child.stopped());
    ASSERT_TRUE(child.kill());
    ASSERT_EQ(bytesOf(path), part);
}

// What a save of `bytes` under `name` in `folder` said: empty when saved.
std::string savedOrRefused(const QString& folder, const QString& name, const QByteArray& bytes, bool renames,
                           ShareIds ids = {}) {
    FileCalls share;
    asShareWithoutLinks(share, renames, ids);
    try {
        kWriters[1].write(folder, name, bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

QString refusedAsDenied(const QString& path) {
    return QStringLiteral("无法保存文件“%1”：%2").arg(path, QString::fromLocal8Bit(std::strerror(EACCES)));
}

}  // namespace

// A save killed on a share that has neither the no-replace rename nor links,
// once it has made its file under the user's new name (left empty) or while
// it writes into it (left part-written): the next save of that name writes
// the whole file in its place, whether the share renames or not, and though
// another write's sweep came between. A file another program put there
// since is no leftover, empty too though it took the number of the file it
// replaced, nor is the leftover once another name leads to it: where the
// share refuses to rename over it, the save is refused and the file kept.
TEST(FileNaming, WhatAKilledSaveLeftUnderItsNameNeverRefusesTheNextSave) {
    enum Left { Empty, PartWritten, AnotherProgramsFile, AnotherProgramsEmptyFile, LinkedElsewhere };
    const char* const told[] = {"empty", "part-written", "another program's", "another program's, empty",
                                "linked elsewhere"};
    for (const Left left : {Empty, PartWritten, AnotherProgramsFile, AnotherProgramsEmptyFile, LinkedElsewhere}) {
        for (const bool renames : {true, false}) {
            for (const bool swept : {false, true}) {
                SCOPED_TRACE(std::string(told[left]) + (renames ? "" : ", renames refused") + (swept ? ", swept" : ""));
                QTemporaryDir dir;
                const QString path = dir.filePath("new.pdf");
                // The number of the killed save's file, which another
                // program's empty file takes after it.
                ino_t reused = 0;
                const auto asShare = [&](FileCalls& share) {
                    asShareWithoutLinks(share, renames);
                    if (reused != 0) share.numberAs(path, reused);
                };
                leaveKilledSave(dir.path(), "new.pdf", "%PDF-1.4 the first", left == Empty ? "" : "%PDF-1.4 th", renames);
                if (left == AnotherProgramsFile || left == AnotherProgramsEmptyFile) {
                    struct stat st {};
                    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
                    const ino_t was = st.st_ino;
                    ASSERT_TRUE(QFile::remove(path));
                    writeFile(path, left == AnotherProgramsFile ? "another program's" : "");
                    if (left == AnotherProgramsEmptyFile) reused = was;
                }
                if (left == LinkedElsewhere) {
                    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath("copy.pdf")).constData()), 0);
                }
                if (swept) {
                    for (const QString& save : QDir(dir.path()).entryList({".~contractmgr.*"}, QDir::Dirs | QDir::Hidden))
                        testsupport::leftLongAgo(dir.filePath(save));
                    FileCalls share;
                    asShare(share);
                    kWriters[0].write(dir.path(), "1.XML", "<?xml document");
                }
                std::string refused;
                {
                    FileCalls share;
                    asShare(share);
                    try {
                        kWriters[1].write(dir.path(), "new.pdf", "%PDF-1.4 the second, whole");
                    } catch (const std::exception& e) {
                        refused = e.what();
                    }
                }
                if (left == LinkedElsewhere) {
                    EXPECT_EQ(bytesOf(dir.filePath("copy.pdf")), "%PDF-1.4 th");
                }
                if (left >= AnotherProgramsFile && !renames) {
                    EXPECT_EQ(QString::fromStdString(refused),
                              QStringLiteral("无法保存文件“%1”：%2").arg(path, QString::fromLocal8Bit(std::strerror(EACCES))));
                    EXPECT_EQ(bytesOf(path), left == AnotherProgramsFile ? "another program's"
                                             : left == LinkedElsewhere   ? "%PDF-1.4 th"
                                                                         : "");
                    continue;
                }
                EXPECT_EQ(refused, "");
                EXPECT_EQ(bytesOf(path), "%PDF-1.4 the second, whole");
            }
        }
    }
}


// Another program makes a file under a free name while a save is on its
// way, on a share with neither links nor the rename: an empty file it keeps
// open, or a hard link to another of the user's files. The save is refused;
// the retry finds a file standing there that is not the program's, and is
// refused too, never writing into it.
TEST(FileNaming, AnotherProgramsFileMadeDuringASaveIsNeverWrittenByTheRetry) {
    enum Made { EmptyKeptOpen, LinkToUsersFile };
    for (const Made made : {EmptyKeptOpen, LinkToUsersFile}) {
        SCOPED_TRACE(made == EmptyKeptOpen ? "empty, kept open" : "a link to the user's file");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("报表.pdf"));
        const QString users = dir.filePath("template.pdf");
        writeFile(users, "%PDF the user's template");
        int kept = -1;
        std::string first;
        {
            FileCalls share;
            asShareWithoutLinks(share, false);
            share.beforeNaming(path, [&] {
                if (made == EmptyKeptOpen)
                    kept = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
                else
                    ASSERT_EQ(::syscall(SYS_linkat, AT_FDCWD, QFile::encodeName(users).constData(), AT_FDCWD,
                                        QFile::encodeName(path).constData(), 0),
                              0);
            });
            try {
                kWriters[1].write(dir.path(), QStringLiteral("报表.pdf"), "%PDF first try");
            } catch (const std::exception& e) {
                first = e.what();
            }
        }
        EXPECT_EQ(QString::fromStdString(first),
                  QStringLiteral("保存时另一个程序建立了文件“%1”，本程序没有覆盖它；文件没有保存").arg(path));
        EXPECT_EQ(QString::fromStdString(savedOrRefused(dir.path(), QStringLiteral("报表.pdf"), "%PDF second try, longer", false)),
                  refusedAsDenied(path));
        if (made == EmptyKeptOpen) {
            ASSERT_GE(kept, 0);
            EXPECT_EQ(::write(kept, "ANOTHER PROGRAM'S DOC", 21), 21);
            ::close(kept);
        }
        EXPECT_EQ(bytesOf(path), made == EmptyKeptOpen ? "ANOTHER PROGRAM'S DOC" : "%PDF the user's template");
        EXPECT_EQ(bytesOf(users), "%PDF the user's template");
        EXPECT_EQ(entriesOf(dir.path()), (QStringList{"template.pdf", QStringLiteral("报表.pdf")}));
    }
}

namespace {

// Round after round, a folder `leave` fills with what killed saves left
// under "att.bin", then two saves of that name at once (`save`, each in a
// process of its own, empty when told saved): one is told saved, with its
// bytes whole under the name, and the other refused; never both saved,
// never a mix, never a leftover nobody took.
void expectOneTakerEachRound(int rounds, const std::function<void(const QString& folder)>& leave,
                             const std::function<std::string(const QString& folder, const QByteArray& bytes)>& save) {
    const QByteArray a(1 << 20, 'A'), b(1 << 20, 'B');
    int faults = 0, bothRefused = 0;
    std::string firstFault;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath("att.bin");
        leave(dir.path());
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        pid_t saves[2];
        for (int i = 0; i < 2; ++i) {
            saves[i] = ::fork();
            if (saves[i] == 0) {
                ::close(start[1]);
                char c;
                if (::read(start[0], &c, 1) != 0) ::_exit(2);
                ::_exit(save(dir.path(), i == 0 ? a : b).empty() ? 0 : 1);
            }
        }
        ::close(start[0]);
        ::close(start[1]);
        bool saved[2];
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            ASSERT_EQ(::waitpid(saves[i], &status, 0), saves[i]);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "save " << i << " failed";
            saved[i] = WEXITSTATUS(status) == 0;
        }
        const QByteArray now = bytesOf(path);
        QString fault;
        if (saved[0] && saved[1]) fault = now != a && now != b ? QStringLiteral("both told saved, the file a mix")
                                                               : QStringLiteral("both told saved");
        else if (saved[0] != saved[1] && now != (saved[0] ? a : b)) fault = QStringLiteral("the one told saved is not whole");
        bothRefused += !saved[0] && !saved[1];
        if (!fault.isEmpty() && faults++ == 0)
            firstFault = QStringLiteral("round %1: %2 (%3 'A', %4 'B')")
                             .arg(round)
                             .arg(fault)
                             .arg(now.count('A'))
                             .arg(now.count('B'))
                             .toStdString();
    }
    EXPECT_EQ(faults, 0) << firstFault;
    EXPECT_EQ(bothRefused, 0) << "a leftover nobody took";
}

}  // namespace

// Two stations save one name at once where a killed save left its file,
// on a share that refuses renames and locks no folder (NFS locks only files
// open for writing): one takes the leftover over and is told saved, its
// bytes whole; the other is refused, or saved after it, never both into it.
// First with one station stopped as it begins to write there, the moment
// the other must not take the file too; then racing, round after round.
TEST(FileNaming, TwoStationsNeverTakeOneLeftoverTogetherWhereFoldersTakeNoLock) {
    const QByteArray a(1 << 20, 'A'), b(1 << 20, 'B');
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("att.bin");
        leaveKilledSave(dir.path(), "att.bin", QByteArray(1 << 20, 'K'), "KK", false);
        StoppedChild first([&] {
            FileCalls share;
            asShareWithoutLinks(share, false);
            share.beforeTruncating(path, [] { ::raise(SIGSTOP); });
            kWriters[1].write(dir.path(), "att.bin", a);
        });
        ASSERT_TRUE(first.stopped()) << "the first station never began to write into the leftover";
        EXPECT_EQ(QString::fromStdString(savedOrRefused(dir.path(), "att.bin", b, false)), refusedAsDenied(path));
        EXPECT_EQ(first.finish(), 0);
        EXPECT_TRUE(bytesOf(path) == a) << "the file does not hold the first station's bytes alone";
    }
    expectOneTakerEachRound(
        40, [](const QString& folder) { leaveKilledSave(folder, "att.bin", QByteArray(1 << 20, 'K'), "KK", false); },
        [](const QString& folder, const QByteArray& bytes) { return savedOrRefused(folder, "att.bin", bytes, false); });
}

namespace {

// A save of `name` that takes over the leftover a killed save left there,
// where renames are refused, killed just after it emptied that file: what
// is under the name is empty, the start of what either save wrote.
void leaveTakeOverKilledAfterTruncating(const QString& folder, const QString& name, const QByteArray& bytes,
                                        const std::function<void(FileCalls&)>& alsoOnShare = {}) {
    const QString path = QDir(folder).filePath(name);
    StoppedChild child([&] {
        FileCalls share;
        asShareWithoutLinks(share, false);
        if (alsoOnShare) alsoOnShare(share);
        share.beforeTruncating(path, [&] {
            if (::truncate(QFile::encodeName(path).constData(), 0) != 0) ::_exit(2);
            ::raise(SIGSTOP);
        });
        kWriters[1].write(folder, name, bytes);
    });
    ASSERT_TRUE(child.stopped()) << "the save never took the leftover over";
    ASSERT_TRUE(child.kill());
    ASSERT_EQ(bytesOf(path), "");
}

// The private folders of `folder`, by name.
QStringList privateFoldersIn(const QString& folder) {
    return QDir(folder).entryList({".~contractmgr.*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A second record of the file under the name: a copy of the private folder
// whose record names it, as an earlier version's take-over killed on its
// way leaves one.
void copyRecord(const QString& folder) {
    for (const QString& save : privateFoldersIn(folder)) {
        if (bytesOf(QDir(folder).filePath(save + "/naming")).isEmpty()) continue;
        const QByteArray from = QFile::encodeName(QDir(folder).filePath(save));
        const QByteArray to = QFile::encodeName(QDir(folder).filePath(".~contractmgr.Copy01"));
        ASSERT_EQ(std::system(("cp -a '" + from + "' '" + to + "'").constData()), 0);
        return;
    }
    FAIL() << "no record names the file";
}

// A save where renames are refused, on a share that locks no folder (NFS's
// rule) or on a disk whose folders take locks: empty when saved, else what
// it said.
std::string savedInPlace(const QString& folder, const QString& name, const QByteArray& bytes, bool foldersLock) {
    FileCalls share;
    if (foldersLock)
        share.refuseRenames(EACCES);
    else
        asShareWithoutLinks(share, false);
    try {
        kWriters[1].write(folder, name, bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

// A save killed as it wrote into its file under the name, then a save of
// that name killed just after it emptied that file to take it over: two
// records may name the one file (an earlier version's take-over leaves
// both, the program's own leaves one). Two saves of that name at once then
// never both take it: one is saved whole, the other refused (or saved after
// it), never a mix, never both told saved, where folders take locks and
// where they do not. First with one stopped just after it emptied the
// file, the moment the other must not take it too; then racing.
TEST(FileNaming, TwoSavesNeverTakeOneFileTogetherHoweverManyRecordsNameIt) {
    const QByteArray a(1 << 20, 'A'), b(1 << 20, 'B');
    const auto leave = [](const QString& folder, bool twoRecords) {
        leaveKilledSave(folder, "att.bin", QByteArray(1 << 20, 'K'), "KK", false);
        leaveTakeOverKilledAfterTruncating(folder, "att.bin", QByteArray(1 << 20, 'T'));
        if (twoRecords) copyRecord(folder);
    };
    for (const bool twoRecords : {false, true}) {
        for (const bool foldersLock : {false, true}) {
            SCOPED_TRACE(std::string(twoRecords ? "two records" : "as the program leaves it") +
                         (foldersLock ? ", folders locked" : ", folders take no lock"));
            {
                QTemporaryDir dir;
                const QString path = dir.filePath("att.bin");
                leave(dir.path(), twoRecords);
                StoppedChild first([&] {
                    FileCalls share;
                    if (foldersLock)
                        share.refuseRenames(EACCES);
                    else
                        asShareWithoutLinks(share, false);
                    share.beforeTruncating(path, [&] {
                        if (::truncate(QFile::encodeName(path).constData(), 0) != 0) ::_exit(2);
                        ::raise(SIGSTOP);
                    });
                    kWriters[1].write(dir.path(), "att.bin", a);
                });
                ASSERT_TRUE(first.stopped()) << "the first save never took the file over";
                EXPECT_EQ(savedInPlace(dir.path(), "att.bin", b, foldersLock), refusedAsDenied(path).toStdString());
                EXPECT_EQ(first.finish(), 0);
                EXPECT_TRUE(bytesOf(path) == a) << "the file does not hold the first save's bytes alone";
            }
            expectOneTakerEachRound(25, [&](const QString& folder) { leave(folder, twoRecords); },
                                    [&](const QString& folder, const QByteArray& bytes) {
                                        return savedInPlace(folder, "att.bin", bytes, foldersLock);
                                    });
        }
    }
}

// A save that takes a killed save's file over, and is killed just after it
// emptied it, leaves one record naming the file, whatever records named it
// before; once a later save of the name has written it whole, none names
// it: the file is no killed save's leftover any more (though it holds the
// start of what a record's save wrote), and every private folder goes once
// it has stood a while.
TEST(FileNaming, ATakeOverLeavesOneRecordOfTheFileAndOnceWholeNone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("att.bin");
    const QByteArray longer = "%PDF-1.4 the second, longer";
    leaveKilledSave(dir.path(), "att.bin", longer + " still", "%PDF-1.4", false);
    leaveTakeOverKilledAfterTruncating(dir.path(), "att.bin", longer);
    const auto sweep = [&] {
        for (const QString& save : privateFoldersIn(dir.path())) testsupport::leftLongAgo(dir.filePath(save));
        FileCalls share;
        asShareWithoutLinks(share, false);
        kWriters[0].write(dir.path(), "1.XML", "<?xml document");
    };
    sweep();
    EXPECT_EQ(privateFoldersIn(dir.path()).size(), 1) << privateFoldersIn(dir.path()).join(' ').toStdString();
    EXPECT_TRUE(platform::leftByKilledSave(path));
    copyRecord(dir.path());
    EXPECT_EQ(savedOrRefused(dir.path(), "att.bin", "%PDF-1.4 the second", false), "");
    EXPECT_EQ(bytesOf(path), "%PDF-1.4 the second");
    EXPECT_FALSE(platform::leftByKilledSave(path));
    QFile::remove(dir.filePath("1.XML"));
    sweep();
    EXPECT_EQ(entriesOf(dir.path()).join(' ').toStdString(), "1.XML att.bin");
}

// A killed save's file, taken over by a save where renames are refused,
// given another name, or replaced under its name, by another program just
// after the save claimed it: the save is refused, and neither the other
// name nor the other program's file is written.
TEST(FileNaming, AKilledSavesFileChangedOnceClaimedIsNeverWritten) {
    enum Change { AnotherName, Replaced };
    for (const Change change : {AnotherName, Replaced}) {
        SCOPED_TRACE(change == AnotherName ? "another name" : "replaced under its name");
        QTemporaryDir dir;
        const QString path = dir.filePath("att.bin");
        const QByteArray other = QFile::encodeName(dir.filePath(change == AnotherName ? "copy.bin" : "other.tmp"));
        leaveKilledSave(dir.path(), "att.bin", "%PDF-1.4 the first", "%PDF", false);
        if (change == Replaced) writeFile(QFile::decodeName(other), "ANOTHER PROGRAM'S");
        bool changed = false;
        std::string refused;
        {
            FileCalls share;
            asShareWithoutLinks(share, false);
            share.afterClaiming(path, [&] {
                changed = true;
                const QByteArray at = QFile::encodeName(path);
                // The system's own calls, not the share double's.
                const long got = change == AnotherName
                                     ? ::syscall(SYS_linkat, AT_FDCWD, at.constData(), AT_FDCWD, other.constData(), 0)
                                     : ::syscall(SYS_renameat2, AT_FDCWD, other.constData(), AT_FDCWD, at.constData(), 0);
                ASSERT_EQ(got, 0);
            });
            try {
                kWriters[1].write(dir.path(), "att.bin", "%PDF-1.4 the second");
            } catch (const std::exception& e) {
                refused = e.what();
            }
        }
        ASSERT_TRUE(changed) << "the save never claimed the killed save's file";
        EXPECT_EQ(refused, QStringLiteral("无法保存文件“%1”：%2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(EEXIST)))
                               .toStdString());
        EXPECT_EQ(bytesOf(path), change == AnotherName ? "%PDF" : "ANOTHER PROGRAM'S");
        if (change == AnotherName) {
            EXPECT_EQ(bytesOf(QFile::decodeName(other)), "%PDF");
        }
    }
}

// A link named like a save's private folder (another user's, or the user's
// own) leading into a folder that holds a record naming the file: a save
// where renames are refused, and the question whether a killed save left
// the file, look at the link alone and never through it (into a mount that
// does not answer, a look through it would hold them for good).
TEST(FileNaming, ALinkNamedLikeAPrivateFolderIsNeverFollowed) {
    constexpr uid_t kAnotherUser = 54321;
    for (const bool anothers : {true, false}) {
        SCOPED_TRACE(anothers ? "another user's link" : "the user's own link");
        QTemporaryDir dir, elsewhere;
        const QString path = dir.filePath("att.bin");
        writeFile(path, "%PDF the user's");
        ASSERT_TRUE(QDir().mkpath(elsewhere.filePath("work")));
        writeFile(elsewhere.filePath("work/att.bin"), "%PDF the user's, longer");
        writeFile(elsewhere.filePath("held"), "");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        writeFile(elsewhere.filePath("naming"), "att.bin/att.bin/" + QByteArray::number(quint64(st.st_ino)) + "/1.0/-");
        const QByteArray link = QFile::encodeName(dir.filePath(".~contractmgr.Ab12Cd"));
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), link.constData()), 0);
        if (anothers) {
            ASSERT_EQ(::lchown(link.constData(), kAnotherUser, kAnotherUser), 0);
        }
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(elsewhere.path()).constData(), IN_OPEN | IN_ACCESS), 0);
        EXPECT_FALSE(platform::leftByKilledSave(path));
        EXPECT_EQ(savedOrRefused(dir.path(), "att.bin", "%PDF the second", false), refusedAsDenied(path).toStdString());
        char events[4096];
        const ssize_t n = ::read(watch, events, sizeof events);
        EXPECT_LT(n, 0) << "something was opened or read through the link";
        ::close(watch);
        EXPECT_EQ(bytesOf(path), "%PDF the user's");
        EXPECT_TRUE(QFileInfo(QFile::decodeName(link)).isSymLink());
    }
}

// A save killed on its way, then the same bytes saved whole under that name
// (by a rename, or into the killed save's file where renames are refused);
// or a save killed only once its file stood whole (in its fsync). The file
// is whole and the killed save's folder, once it has stood a while, goes
// with the next write's sweep: a copy of the document is not kept for ever.
TEST(FileNaming, AKilledSavesFolderGoesOnceItsFileStandsWhole) {
    struct Case {
        const char* what;
        bool renames;
        bool killedWhole;
    };
    const QByteArray whole = "%PDF-1.4 the attachment, whole";
    for (const Case& c : {Case{"the same bytes saved again by a rename", true, false},
                          Case{"the same bytes saved again in its place", false, false},
                          Case{"killed in the fsync", true, true}, Case{"killed in the fsync, renames refused", false, true}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        leaveKilledSave(dir.path(), "att.bin", whole, c.killedWhole ? whole : whole.left(11), c.renames);
        if (!c.killedWhole) {
            EXPECT_EQ(savedOrRefused(dir.path(), "att.bin", whole, c.renames), "");
        }
        for (const QString& save : QDir(dir.path()).entryList({".~contractmgr.*"}, QDir::Dirs | QDir::Hidden))
            testsupport::leftLongAgo(dir.filePath(save));
        {
            FileCalls share;
            asShareWithoutLinks(share, c.renames);
            kWriters[0].write(dir.path(), "1.XML", "<?xml document");
        }
        EXPECT_EQ(bytesOf(dir.filePath("att.bin")), whole);
        EXPECT_EQ(entriesOf(dir.path()), (QStringList{"1.XML", "att.bin"}));
    }
}

// A save through the user's own link to a name that is not UTF-8 (GBK, as
// on a share mounted without its character set), 88 bytes long: the file
// it leads to holds what was saved, new or replaced, and the link stays.
TEST(FileNaming, ASaveThroughALinkToALongNameThatIsNotUtf8IsWritten) {
    QByteArray gbk;
    for (int i = 0; i < 21; ++i) gbk += "\xb1\xa8\xb1\xed";  // 报表
    gbk += ".pdf";
    ASSERT_EQ(gbk.size(), 88);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::symlink(gbk.constData(), (folder + "/link.pdf").constData()), 0);
    const auto read = [&] {
        QFile f(QFile::decodeName(folder + '/' + gbk));
        const int fd = ::open((folder + '/' + gbk).constData(), O_RDONLY | O_CLOEXEC);
        return fd >= 0 && f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? f.readAll() : QByteArray("(missing)");
    };
    for (const QByteArray& bytes : {QByteArray("%PDF new"), QByteArray("%PDF replaced")}) {
        SCOPED_TRACE(bytes.constData());
        std::string refused;
        try {
            platform::replaceFile(dir.filePath("link.pdf"),
                                  [&](const QString& file) { platform::writeWholeFile(file, bytes, "link.pdf"); });
        } catch (const std::exception& e) {
            refused = e.what();
        }
        EXPECT_EQ(refused, "");
        EXPECT_EQ(read(), bytes);
        EXPECT_TRUE(QFileInfo(dir.filePath("link.pdf")).isSymLink());
        // Nothing else, by the system's own names.
        const int at = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::vector<QByteArray> names = platform::folderEntries(at);
        ::close(at);
        std::sort(names.begin(), names.end());
        EXPECT_TRUE(names == (std::vector<QByteArray>{"link.pdf", gbk}));
    }
    // A name Qt cannot decode is one it cannot remove either.
    ::unlink((folder + '/' + gbk).constData());
}

namespace {

// Rewrites the record of the killed save in `folder` as an earlier version
// wrote it where the share told files by `ids`: the birth time alone, or
// FUSE's node handle alone, of the file it made.
void recordedAsBefore(const QString& folder, const ShareIds& ids) {
    const QStringList saves = QDir(folder).entryList({".~contractmgr.*"}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(saves.size(), 1);
    const QString record = QDir(folder).filePath(saves[0] + "/naming");
    QList<QByteArray> parts = bytesOf(record).split('/');
    ASSERT_EQ(parts.size(), 5) << bytesOf(record).toStdString();
    if (ids.ids == FileIds::BirthTimesOnly) parts[4] = "-";
    if (ids.ids == FileIds::FuseNodes) {
        const quint64 node = parts[2].toULongLong();
        const quint32 words[3] = {quint32(node >> 32), quint32(node), ids.generation};
        parts[3] = "-";
        parts[4] = "129." + QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
    }
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(f.write(parts.join('/')) > 0);
}

// The birth time of the file at `path`.
struct statx_timestamp bornAt(const QString& path) {
    struct statx sx {};
    EXPECT_EQ(::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &sx), 0);
    EXPECT_TRUE(sx.stx_mask & STATX_BTIME) << "the test's folder gives no birth times";
    return sx.stx_btime;
}

}  // namespace

// Where the file system gives nothing that tells a killed save's file from
// one another program made under the name after it was deleted (neither a
// birth time nor handles; a birth time alone, which a file made within the
// same tick of the clock repeats; FUSE's handles, whose node is the name's,
// with no generation), no record is kept and none an earlier version kept
// is trusted: the next save where renames are refused is refused, the file
// kept, and the killed save's folder goes once it has stood a while. FUSE's
// handles that carry a generation tell.
TEST(FileNaming, AKilledSavesFileIsTakenOnlyWhereTheFileSystemTellsItFromALaterOne) {
    struct Case {
        const char* share;
        ShareIds ids;
        bool recordedBefore;
        bool taken;
    };
    const Case cases[] = {
        {"neither birth times nor handles", {FileIds::Neither}, false, false},
        {"birth times only", {FileIds::BirthTimesOnly}, false, false},
        {"FUSE's node handles", {FileIds::FuseNodes}, false, false},
        {"birth times only, recorded by an earlier version", {FileIds::BirthTimesOnly}, true, false},
        {"FUSE's node handles, recorded by an earlier version", {FileIds::FuseNodes}, true, false},
        {"FUSE's handles with a generation", {FileIds::FuseNodes, 7}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        QTemporaryDir dir;
        const QString path = dir.filePath("att.bin");
        leaveKilledSave(dir.path(), "att.bin", "%PDF-1.4 the first", "%PDF", false, c.recordedBefore ? ShareIds{} : c.ids);
        if (c.recordedBefore) recordedAsBefore(dir.path(), c.ids);
        const std::string told = savedOrRefused(dir.path(), "att.bin", "%PDF-1.4 the second", false, c.ids);
        EXPECT_EQ(told, c.taken ? std::string() : refusedAsDenied(path).toStdString());
        EXPECT_EQ(bytesOf(path), c.taken ? "%PDF-1.4 the second" : "%PDF");
        for (const QString& save : QDir(dir.path()).entryList({".~contractmgr.*"}, QDir::Dirs | QDir::Hidden))
            testsupport::leftLongAgo(dir.filePath(save));
        {
            FileCalls share;
            asShareWithoutLinks(share, false, c.ids);
            kWriters[0].write(dir.path(), "1.XML", "<?xml document");
        }
        EXPECT_EQ(entriesOf(dir.path()).join(' ').toStdString(), "1.XML att.bin");
    }
}

// A killed save's file deleted, and another program's empty file made under
// the name at once and kept open, where the share refuses renames: the new
// file repeats what the share gives of the killed save's, FUSE's node (the
// name's) where inode numbers are not passed on, or the inode number and a
// birth time within one tick of the clock where only the handle's
// generation differs, or the inode number and a handle whose generation is
// the node's where only the birth time differs. The next save is refused
// and never writes into it.
TEST(FileNaming, AnotherProgramsFileThatRepeatsAKilledSavesIdentityIsNeverWritten) {
    // When the new file was born: as it was, or as the killed save's file,
    // or one tick of ext4's clock after it.
    enum Born { AsItWas, InTheSameTick, ATickLater };
    struct Case {
        const char* share;
        ShareIds ids;
        Born born;
    };
    const Case cases[] = {
        {"FUSE's node handles", {FileIds::FuseNodes}, AsItWas},
        {"birth times and handles", {FileIds::AsTheSystem}, InTheSameTick},
        {"FUSE's handles with a generation, and birth times", {FileIds::FuseNodesAndBirthTimes, 7}, ATickLater},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        QTemporaryDir dir;
        const QString path = dir.filePath("new.pdf");
        leaveKilledSave(dir.path(), "new.pdf", "%PDF-1.4 the first", "%PDF-1.4 th", false, c.ids);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        std::optional<struct statx_timestamp> born;
        if (c.born != AsItWas) born = bornAt(path);
        if (c.born == ATickLater && (born->tv_nsec += 4000000) >= 1000000000) {
            born->tv_nsec -= 1000000000;
            ++born->tv_sec;
        }
        ASSERT_TRUE(QFile::remove(path));
        const int kept = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(kept, 0);
        std::string told;
        {
            FileCalls share;
            asShareWithoutLinks(share, false, c.ids);
            share.numberAs(path, st.st_ino, born);
            try {
                kWriters[1].write(dir.path(), "new.pdf", "%PDF-1.4 the second, whole");
            } catch (const std::exception& e) {
                told = e.what();
            }
        }
        struct stat now {};
        EXPECT_EQ(::fstat(kept, &now), 0);
        ::close(kept);
        EXPECT_EQ(told, refusedAsDenied(path).toStdString());
        EXPECT_EQ(now.st_size, 0);
        EXPECT_EQ(bytesOf(path), "");
    }
}

namespace {

}  // namespace

// Another process (another user's where the share ignores modes) opens a
// write's hidden file for reading and locks it, in any of the three kinds,
// before the write claims it: the write never waits on it, it makes
// another file and ends, whole, however long the lock is held. The
// passing file is closed to other users meanwhile; the document gets the
// mode a new file gets.
TEST(FileNaming, AnotherProcesssReadLockOnAWritesHiddenFileNeverHoldsTheWrite) {
    struct Case {
        const Writer* writer;
        bool share;
        ReadLock kind;
    };
    std::vector<Case> cases;
    for (const Writer& writer : kWriters) {
        for (const ReadLock kind : {ReadLock::Fcntl, ReadLock::Ofd}) cases.push_back({&writer, true, kind});
        for (const ReadLock kind : {ReadLock::Fcntl, ReadLock::Ofd, ReadLock::Flock}) cases.push_back({&writer, false, kind});
    }
    const mode_t umask = ::umask(022);
    ::umask(umask);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer->name) + (c.share ? ", a share with NFS's locks" : ", local locks") + ", " +
                     nameOf(c.kind));
        QTemporaryDir dir;
        const QString path = dir.filePath("100000014.XML");
        const ReadLocker locker(c.kind);
        // What the write's child says: 'l' once the locker holds its file,
        // 'o' when the passing file was open to others.
        int said[2];
        ASSERT_EQ(::pipe(said), 0);
        const pid_t test = ::getpid();
        const pid_t writer = ::fork();
        if (writer == 0) {
            testsupport::endWithTest(test);
            ::close(said[0]);
            FileCalls calls;
            if (c.share) {
                calls.asNetworkShare();
            } else {
                calls.refuseUnnamedFiles();
            }
            const auto lock = [&](const QByteArray& hidden) {
                if (::write(said[1], locker.lock(hidden) ? "l" : "n", 1) != 1) ::_exit(2);
            };
            bool locked = false;
            if (c.writer == &kWriters[0]) {
                calls.afterCreating(dir.path(), ".~contractmgr.", [&](int fd, const QByteArray& name) {
                    struct stat st;
                    if ((::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) && ::write(said[1], "o", 1) != 1) ::_exit(2);
                    lock(QFile::encodeName(dir.path()) + '/' + name);
                });
            } else {
                calls.afterMaking(dir.path(), [&](const QByteArray& name) {
                    if (std::exchange(locked, true) || !name.startsWith(".~contractmgr.")) return;
                    lock(QFile::encodeName(dir.path()) + '/' + name + "/held");
                });
            }
            try {
                c.writer->write(dir.path(), "100000014.XML", "<?xml document");
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(said[1]);
        // The write's own bound is none; the net is far above what a loaded
        // machine takes, and a write held by the lock fails within minutes.
        constexpr auto kNet = testsupport::kMomentNet;
        const auto began = std::chrono::steady_clock::now();
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(writer, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() - began < kNet)
            ::usleep(20000);
        if (ended == 0) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
        }
        char told[8] = {};
        const ssize_t n = ::read(said[0], told, sizeof told - 1);
        ::close(said[0]);
        const QByteArray heard(told, int(std::max<ssize_t>(n, 0)));
        EXPECT_FALSE(heard.contains('o')) << "the passing file was open to other users";
        ASSERT_TRUE(heard.contains('l')) << "the other process did not get its lock: " << heard.constData();
        ASSERT_NE(ended, 0) << "the write has not ended after " << kNet.count() / 1000 << " s, held by another's read lock";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(bytesOf(path), "<?xml document");
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~umask);
        // The locked passing file's name went with the write; a save's
        // private folder another holds stays for a later sweep.
        if (c.writer == &kWriters[0]) {
            EXPECT_EQ(entriesOf(dir.path()), QStringList{"100000014.XML"});
        }
    }
}

// Hidden entries of another user's, however many, cost a write one look
// each, by name: none is opened, none is removed.
TEST(FileNaming, AnotherUsersHiddenEntriesCostAWriteOneLookEach) {
    constexpr uid_t kAnotherUser = 54321;
    const auto cost = [](const QString& folder, int others) {
        for (int i = 0; i < others; ++i) {
            const QString file = folder + QStringLiteral("/.~contractmgr.9.o%1").arg(i);
            const QString save = folder + QStringLiteral("/.~contractmgr.O%1").arg(i, 5, 10, QLatin1Char('0'));
            writeFile(file, "another user's");
            EXPECT_TRUE(QDir().mkdir(save));
            for (const QString& entry : {file, save}) {
                EXPECT_EQ(::lchown(QFile::encodeName(entry).constData(), kAnotherUser, kAnotherUser), 0);
                testsupport::leftLongAgo(entry);
            }
        }
        FileCalls share;
        share.asNetworkShare();
        kWriters[0].write(folder, "100000001.XML", "first");
        return share.calls();
    };
    QTemporaryDir none, many;
    const long alone = cost(none.path(), 0);
    const long beside = cost(many.path(), 150);
    // One look each, and a few calls more at most for a longer listing.
    EXPECT_LE(beside - alone, 300 + 10) << alone << " calls alone, " << beside << " beside 300 of another user's";
    EXPECT_EQ(entriesOf(many.path()).size(), 301u);
}

// One leftover the system will not delete (an immutable file in a killed
// save's folder) keeps only itself: the other leftovers of the folder,
// before and after it in any order, go with the next writes, and it is
// tried again.
TEST(FileNaming, ALeftoverTheSystemWillNotDeleteKeepsOnlyItself) {
    QTemporaryDir dir;
    const QString kept = dir.filePath(".~contractmgr.Immut0");
    ASSERT_TRUE(QDir().mkpath(kept + "/work"));
    writeFile(kept + "/held", "");
    writeFile(kept + "/work/immutable-book.xlsx", "half");
    const auto makeSave = [&](int i) {
        const QString save = dir.filePath(QStringLiteral(".~contractmgr.S%1").arg(i, 5, 10, QLatin1Char('0')));
        EXPECT_TRUE(QDir().mkpath(save + "/work"));
        writeFile(save + "/held", "");
        writeFile(save + "/work/book.xlsx", "half");
    };
    // Saves in the folder's own order before and after the one kept, and
    // killed writes' files.
    const auto order = [&] {
        QStringList saves;
        const int at = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const QByteArray& name : platform::folderEntries(at))
            if (QFileInfo(dir.filePath(QFile::decodeName(name))).isDir()) saves << QFile::decodeName(name);
        ::close(at);
        return saves;
    };
    int made = 0;
    while (made < 4 || order().indexOf(QFileInfo(kept).fileName()) == 0 ||
           order().indexOf(QFileInfo(kept).fileName()) == order().size() - 1)
        makeSave(made++);
    ASSERT_LT(made, 200);
    for (int i = 0; i < 3; ++i) writeFile(dir.filePath(QStringLiteral(".~contractmgr.1.f%1").arg(i)), "half");
    // Every leftover has stood long, the one kept too after each sweep
    // that changed what it holds.
    platform::setSweepClock([](const struct stat&) { return ::time(nullptr) + 86400; });
    const struct ClockBack {
        ~ClockBack() { platform::setSweepClock({}); }
    } clockBack;
    {
        FileCalls share;
        share.asNetworkShare();
        share.failUnlink("immutable-", EPERM);
        for (int i = 0; i < 3; ++i) kWriters[0].write(dir.path(), QStringLiteral("10000000%1.XML").arg(i), "document");
    }
    EXPECT_EQ(entriesOf(dir.path()).join(' '), ".~contractmgr.Immut0 100000000.XML 100000001.XML 100000002.XML");
    EXPECT_TRUE(QFile::exists(kept + "/work/immutable-book.xlsx"));
}

// Another process locks every hidden file of a write or save as it appears
// (one on the file server, or another user's where the share ignores
// modes): the write or save makes a few, each removed before the next, and
// is refused within its bound, saying that another program holds them; the
// folder keeps nothing of it.
TEST(FileNaming, EveryHiddenFileLockedAsItAppearsRefusesTheWriteSoonAndLeavesNothing) {
    const QString held = QStringLiteral("另一个程序一再锁住本程序刚建立的临时文件");
    for (const Writer& writer : kWriters) {
        for (const bool share : {true, false}) {
            const ReadLock kind = share ? ReadLock::Ofd : ReadLock::Flock;
            SCOPED_TRACE(std::string(writer.name) + (share ? ", a share with NFS's locks, " : ", local locks, ") +
                         nameOf(kind));
            QTemporaryDir dir;
            const QString path = dir.filePath("100000014.XML");
            const ReadLocker locker(kind);
            int made = 0;
            bool allLocked = true;
            std::string refused;
            {
                FileCalls calls;
                if (share)
                    calls.asNetworkShare();
                else
                    calls.refuseUnnamedFiles();
                const auto lock = [&](const QByteArray& hidden) {
                    ++made;
                    allLocked = locker.lock(QFile::encodeName(dir.path()) + '/' + hidden) && allLocked;
                };
                if (&writer == &kWriters[0])
                    calls.afterCreating(dir.path(), ".~contractmgr.", [&](int, const QByteArray& name) { lock(name); }, true);
                else
                    calls.afterMaking(dir.path(), [&](const QByteArray& name) {
                        if (name.startsWith(".~contractmgr.")) lock(name + "/held");
                    });
                try {
                    writer.write(dir.path(), "100000014.XML", "<?xml document");
                } catch (const std::exception& e) {
                    refused = e.what();
                }
            }
            EXPECT_TRUE(allLocked) << "the other process did not get each lock";
            EXPECT_GE(made, 1);
            EXPECT_LE(made, 10);
            EXPECT_EQ(QString::fromStdString(refused),
                      &writer == &kWriters[0] ? QStringLiteral("无法写入文件 %1：%2").arg(path, held)
                                              : QStringLiteral("无法保存文件“%1”：%2").arg(path, held));
            EXPECT_EQ(entriesOf(dir.path()), QStringList{});
        }
    }
}

// Another program renames its own file over the name, or deletes the name,
// after a save looked at the file it writes into under the name and before
// its last write ended: the save is told not saved, whichever way its file
// was to get the name (a killed save's file, the file a print dialog made,
// a file made under a new name), and what stands there is the other
// program's or nothing. An exchange write sets the other's file aside and
// writes its document again.
TEST(FileNaming, ASaveIsToldSavedOnlyWhereItsFileStandsUnderTheNameAfterItsLastWrite) {
    enum Way { KilledSavesFile, DialogsFile, NewName, ExchangeDocument };
    const char* const ways[] = {"a killed save's file", "the file the print dialog made", "a new name",
                                "an exchange document"};
    for (const Way way : {KilledSavesFile, DialogsFile, NewName, ExchangeDocument}) {
        for (const bool deleted : {false, true}) {
            SCOPED_TRACE(std::string(ways[way]) + (deleted ? ", the name deleted" : ", the name renamed over"));
            QTemporaryDir dir;
            const QString path = dir.filePath("new.pdf");
            if (way == KilledSavesFile) leaveKilledSave(dir.path(), "new.pdf", "%PDF-1.4 the first", "%PDF-1.4 th", false);
            struct stat dialogs {};
            if (way == DialogsFile) {
                writeFile(path, "");
                ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &dialogs), 0);
            }
            const QString other = dir.filePath("other.tmp");
            writeFile(other, "ANOTHER PROGRAM'S FILE");
            std::string refused;
            {
                FileCalls share;
                // The exchange sets the other's file aside by a rename.
                asShareWithoutLinks(share, way == ExchangeDocument);
                // The system's own calls: the share double may refuse renames.
                share.beforeSyncing(path, [&](int) {
                    if (deleted)
                        ASSERT_EQ(::syscall(SYS_unlinkat, AT_FDCWD, QFile::encodeName(path).constData(), 0), 0);
                    else
                        ASSERT_EQ(::syscall(SYS_renameat, AT_FDCWD, QFile::encodeName(other).constData(), AT_FDCWD,
                                            QFile::encodeName(path).constData()),
                                  0);
                });
                try {
                    if (way == ExchangeDocument)
                        kWriters[0].write(dir.path(), "new.pdf", "%PDF-1.4 the second, whole");
                    else if (way == DialogsFile)
                        platform::replaceMadeFile(path, dialogs, [&](const QString& file) {
                            platform::writeWholeFile(file, "%PDF-1.4 the second, whole", path);
                        });
                    else
                        kWriters[1].write(dir.path(), "new.pdf", "%PDF-1.4 the second, whole");
                } catch (const std::exception& e) {
                    refused = e.what();
                }
            }
            if (way == ExchangeDocument) {
                EXPECT_EQ(refused, "");
                EXPECT_EQ(bytesOf(path), "%PDF-1.4 the second, whole");
                continue;
            }
            EXPECT_EQ(bytesOf(path), deleted ? QByteArray("(missing)") : QByteArray("ANOTHER PROGRAM'S FILE"));
            EXPECT_EQ(QString::fromStdString(refused),
                      QStringLiteral("保存时另一个程序移走或替换了文件“%1”；文件没有保存").arg(path));
        }
    }
}

// The wait a window shows while hidden files are made again draws the
// windows between two calls, which may leave any error number behind: why
// a try failed is what the call said, never what the drawing left. A
// passing file the share called stale is made again, and a private folder
// whose claim file cannot be made is refused with the system's reason.
TEST(FileNaming, AWaitShownBetweenTriesNeverChangesWhyATryFailed) {
    struct Shown {
        Shown() {
            platform::showTriesBy({{}, [] { errno = EAGAIN; }, {}});
        }
        ~Shown() { platform::showTriesBy({}); }
    } shown;
    {
        SCOPED_TRACE("exchange document, its passing file called stale");
        QTemporaryDir dir;
        std::string refused;
        {
            FileCalls share;
            share.asNetworkShare();
            share.afterCreating(dir.path(), ".~contractmgr.", [&](int fd, const QByteArray& name) {
                FileCalls::failFstatOnce(fd, ESTALE);
                QFile::remove(dir.filePath(QFile::decodeName(name)));
            });
            try {
                kWriters[0].write(dir.path(), "100000015.XML", "<?xml document");
            } catch (const std::exception& e) {
                refused = e.what();
            }
        }
        EXPECT_EQ(refused, "");
        EXPECT_EQ(bytesOf(dir.filePath("100000015.XML")), "<?xml document");
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"100000015.XML"});
    }
    {
        SCOPED_TRACE("saved file, a folder where its private folder's claim file goes");
        QTemporaryDir dir;
        const QString path = dir.filePath("new.pdf");
        std::string refused;
        {
            FileCalls calls;
            calls.afterMaking(dir.path(), [&](const QByteArray& name) {
                if (name.startsWith(".~contractmgr."))
                    ASSERT_EQ(::mkdir((QFile::encodeName(dir.path()) + '/' + name + "/held").constData(), 0700), 0);
            });
            try {
                kWriters[1].write(dir.path(), "new.pdf", "%PDF-1.4");
            } catch (const std::exception& e) {
                refused = e.what();
            }
        }
        EXPECT_EQ(refused, QStringLiteral("无法保存文件“%1”：%2").arg(path, platform::systemReason(EISDIR)).toStdString());
        EXPECT_EQ(entriesOf(dir.path()), QStringList{});
    }
}

// A save that takes a killed save's file over but cannot record it (its
// own record's place is taken), killed just after it emptied the file:
// the killed save's record still names the file, and the next save of the
// name writes it whole where the share refuses to rename over it.
TEST(FileNaming, ATakeOverThatCouldNotRecordTheFileLeavesTheKilledSavesRecord) {
    QTemporaryDir dir;
    const QString path = dir.filePath("att.bin");
    leaveKilledSave(dir.path(), "att.bin", QByteArray(1 << 20, 'K'), "KK", false);
    leaveTakeOverKilledAfterTruncating(dir.path(), "att.bin", QByteArray(1 << 20, 'T'), [&](FileCalls& share) {
        share.afterMaking(dir.path(), [&](const QByteArray& name) {
            if (name.startsWith(".~contractmgr.") &&
                ::mkdir((QFile::encodeName(dir.path()) + '/' + name + "/naming").constData(), 0700) != 0)
                ::_exit(2);
        });
    });
    EXPECT_TRUE(platform::leftByKilledSave(path));
    EXPECT_EQ(savedOrRefused(dir.path(), "att.bin", "%PDF-1.4 the second", false), "");
    EXPECT_EQ(bytesOf(path), "%PDF-1.4 the second");
}

// A save whose private folder, once made, cannot be opened (the process
// has no descriptor left) is refused with the system's reason at once, and
// the folder it made goes: it is not made again and again, each left.
TEST(FileNaming, APrivateFolderMadeButNotOpenedIsRemovedAndTheSaveRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("new.pdf");
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    int made = 0;
    std::string refused;
    {
        FileCalls calls;
        calls.afterMaking(dir.path(), [&](const QByteArray& name) {
            if (!name.startsWith(".~contractmgr.")) return;
            ++made;
            // The lowest free descriptor becomes the limit: the next open fails.
            const int probe = ::dup(0);
            ::close(probe);
            struct rlimit none = was;
            none.rlim_cur = rlim_t(probe);
            ::setrlimit(RLIMIT_NOFILE, &none);
        });
        try {
            kWriters[1].write(dir.path(), "new.pdf", "%PDF-1.4");
        } catch (const std::exception& e) {
            refused = e.what();
        }
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &was), 0);
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(refused, QStringLiteral("无法保存文件“%1”：%2").arg(path, platform::systemReason(EMFILE)).toStdString());
    EXPECT_EQ(entriesOf(dir.path()), QStringList{});
}
