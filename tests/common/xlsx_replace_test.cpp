// Replacing a user's workbook file: it keeps its owner, group and mode, a
// file this user may not write is refused, links are followed but never
// replaced, and what killed exports left beside a file is cleared.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "common/grid_export.h"
#include "common/xlsx_package.h"
#include "files/replace_file.h"
#include "act_as.h"
#include "support/bounded_child.h"
#include "support/stopped_child.h"
#include "support/wait_margin.h"
#include "support/file_calls.h"
#include "save_folder_fixture.h"
#include "xlsx_fixture.h"

namespace {

class WorkbookReplace : public testsupport::SaveFolderTest {
protected:
    static struct stat statOf(const QString& file) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        return st;
    }
};

using testsupport::ActAs;

// The name of the private folder a killed export leaves beside the
// workbook, from its six random characters.
QString leftover(const char* six) { return QStringLiteral(".~contractmgr.") + QLatin1StringView(six); }

// Written by the administrator, the workbook keeps its owner, group and mode.
TEST_F(WorkbookReplace, TheAdministratorKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as the administrator";
    const QString file = path(QStringLiteral("shared.xlsx"));
    exportGrid(file);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 1234, 4321), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0660), 0);
    grid_.setTextMatrix(1, 0, QStringLiteral("HT-002"));
    exportGrid(file);
    const struct stat st = statOf(file);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(xlsx::Workbook::load(file).sheet(0).cell(4, 0)->text, QStringLiteral("HT-002"));
}

// An ordinary user: a workbook he shares by group stays in its group; a
// workbook of another user's in his folder is refused as read-only and
// stays, though the folder would let him replace it.
TEST_F(WorkbookReplace, AUserKeepsTheGroupAndMayNotReplaceAnothersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as the administrator to act as a user";
    const uid_t user = 4001, other = 4002;
    const gid_t own = 4001, office = 4100;
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("home")));
    const QString home = path(QStringLiteral("home"));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), user, own), 0);
    const QString shared = home + QStringLiteral("/shared.xlsx");
    const QString foreign = home + QStringLiteral("/foreign.xlsx");
    const QString notMine = home + QStringLiteral("/accounts.xlsx");  // a group he is not in
    exportGrid(shared);
    exportGrid(foreign);
    exportGrid(notMine);
    ASSERT_EQ(::chown(QFile::encodeName(notMine).constData(), user, 4200), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(notMine).constData(), 0664), 0);
    const QByteArray notMineBefore = xlsxfixture::readAll(notMine);
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), user, office), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0660), 0);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), other, other), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0644), 0);
    const QByteArray foreignBefore = xlsxfixture::readAll(foreign);

    grid_.setTextMatrix(1, 0, QStringLiteral("HT-002"));
    QString sharedRefusal, foreignRefusal, notMineRefusal;
    {
        ActAs as(user, own, {own, office});
        if (!as.ok()) GTEST_SKIP() << "cannot act as another user here";
        sharedRefusal = exportRefusal(shared);
        foreignRefusal = exportRefusal(foreign);
        notMineRefusal = exportRefusal(notMine);
    }
    EXPECT_EQ(sharedRefusal, QString());
    struct stat st = statOf(shared);
    EXPECT_EQ(st.st_uid, user);
    EXPECT_EQ(st.st_gid, office);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(xlsx::Workbook::load(shared).sheet(0).cell(4, 0)->text, QStringLiteral("HT-002"));

    EXPECT_TRUE(foreignRefusal.contains(QStringLiteral("只读"))) << foreignRefusal.toStdString();
    EXPECT_EQ(xlsxfixture::readAll(foreign), foreignBefore);
    st = statOf(foreign);
    EXPECT_EQ(st.st_uid, other);

    // A file he may write but whose group he could not give the new one
    // stays as it is, rather than leave its group.
    EXPECT_TRUE(notMineRefusal.contains(QStringLiteral("用户组"))) << notMineRefusal.toStdString();
    EXPECT_EQ(xlsxfixture::readAll(notMine), notMineBefore);
    EXPECT_EQ(statOf(notMine).st_gid, 4200u);
    EXPECT_EQ(QDir(home).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u' ').toStdString(),
              "accounts.xlsx foreign.xlsx shared.xlsx");
}

// Links are followed as the system follows them, up to 40; a longer chain
// or a loop is refused by name, and every link stays a link.
TEST_F(WorkbookReplace, LongLinkChainsAndLoopsAreRefused) {
    auto link = [&](const QString& from, const QString& to) {
        ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(from)).constData()), 0);
    };
    exportGrid(path(QStringLiteral("book.xlsx")));
    const QByteArray before = xlsxfixture::readAll(path(QStringLiteral("book.xlsx")));
    // chainN -> chainN-1 -> ... -> chain1 -> book.xlsx
    link(QStringLiteral("chain1"), QStringLiteral("book.xlsx"));
    for (int i = 2; i <= 41; ++i) link(QStringLiteral("chain%1").arg(i), QStringLiteral("chain%1").arg(i - 1));

    EXPECT_EQ(exportRefusal(path(QStringLiteral("chain40"))), QString());
    EXPECT_NE(xlsxfixture::readAll(path(QStringLiteral("book.xlsx"))), before);  // written through 40 links
    const QByteArray after40 = xlsxfixture::readAll(path(QStringLiteral("book.xlsx")));

    const QString longer = exportRefusal(path(QStringLiteral("chain41")));
    EXPECT_TRUE(longer.contains(QStringLiteral("chain41"))) << longer.toStdString();
    link(QStringLiteral("loopA"), QStringLiteral("loopB"));
    link(QStringLiteral("loopB"), QStringLiteral("loopA"));
    const QString loop = exportRefusal(path(QStringLiteral("loopA")));
    EXPECT_TRUE(loop.contains(QStringLiteral("loopA"))) << loop.toStdString();

    for (int i = 1; i <= 41; ++i) EXPECT_TRUE(S_ISLNK(statOf(path(QStringLiteral("chain%1").arg(i))).st_mode)) << i;
    EXPECT_TRUE(S_ISLNK(statOf(path(QStringLiteral("loopA"))).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(path(QStringLiteral("loopB"))).st_mode));
    EXPECT_EQ(xlsxfixture::readAll(path(QStringLiteral("book.xlsx"))), after40);
}

// What killed exports left beside a workbook (the private folder each
// writes in, with what it holds) goes at the next export into any file of
// that folder; what a running export holds, another user's folder and any
// file stay: a killed export leaves no file of its own there.
TEST_F(WorkbookReplace, LeftoversOfKilledExportsAreRemoved) {
    const QString file = path(QStringLiteral("book.xlsx"));
    exportGrid(file);
    auto make = [&](const QString& name) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
    };
    auto folder = [&](const QString& name) {
        ASSERT_TRUE(QDir(dir_.path()).mkdir(name));
        make(name + QStringLiteral("/book.xlsx"));
        make(name + QStringLiteral("/qt_temp.Xy12"));
    };
    const QString fileLike = leftover("Ab12Cd"), dead = leftover("Zz99zz"), held = leftover("Held01"),
                  others = leftover("Others");
    make(fileLike);
    folder(dead);
    make(leftover("Running"));  // not a name an export makes
    folder(held);
    const int lock = ::open(QFile::encodeName(path(held)).constData(), O_RDONLY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        folder(others);
        ASSERT_EQ(::chown(QFile::encodeName(path(others)).constData(), 4002, 4002), 0);
    }
    // Killed long since: only a lock or a name keeps them.
    for (const QString& name : {fileLike, dead, held, leftover("Running")}) testsupport::leftLongAgo(path(name));
    if (root) testsupport::leftLongAgo(path(others));

    exportGrid(file);
    ::close(lock);
    QStringList expected{fileLike, held, leftover("Running"), QStringLiteral("book.xlsx")};
    if (root) expected << others;
    expected.sort();
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(u' ').toStdString(),
              expected.join(u' ').toStdString());
    EXPECT_EQ(QDir(path(held)).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A child that exports a large grid into `file` over and over until it is
// killed: its processor time bounds it should the test never come to that,
// far above the few seconds the test lets it run, however busy the machine.
// A group of its own: stopped in the test's group, which ctest leaves
// without a parent in the session, it could be sent a SIGHUP when a thread
// of the test ends.
pid_t exportUntilKilled(const QString& file) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::setpgid(0, 0);
    testsupport::boundChild(300);
    platform::GridModel big;
    big.setCols(5);
    big.setRows(20000);
    for (int r = 0; r < 20000; ++r)
        for (int c = 0; c < 5; ++c) big.setTextMatrix(r, c, QStringLiteral("合同%1-%2").arg(r).arg(c));
    gridexport::GridSheet layout{&big, {0, 1, 2, 3, 4}, QStringLiteral("合同信息"), QString(), QDate(2024, 1, 9)};
    for (;;) {
        try {
            gridexport::exportSheet(file, QStringLiteral("数据"), [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
                gridexport::writeGridSheet(s, styles, layout);
            });
        } catch (...) {
            ::_exit(3);
        }
    }
}

// Kills the child however the test ends.
// An export killed while it writes: while it runs (here: stopped mid-write)
// another export leaves its private folder alone; once it is dead the next
// export removes what it left.
TEST_F(WorkbookReplace, AnExportKilledWhileItWritesLeavesNothingForLong) {
    const QString file = path(QStringLiteral("book.xlsx"));
    exportGrid(file);
    auto temps = [&] {
        QStringList out;
        for (const QString& n : QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (n.startsWith(leftover(""))) out << n;
        return out;
    };
    const pid_t child = exportUntilKilled(file);
    ASSERT_GT(child, 0);
    testsupport::Reaped reaped{child};
    // Stops the child while it holds its private folder locked.
    QString held;
    std::string ended;
    // A loaded machine may take long to bring the child there; the net is
    // far above that.
    const auto giveUp = std::chrono::steady_clock::now() + testsupport::kFarBound;
    while (held.isEmpty() && std::chrono::steady_clock::now() < giveUp) {
        ::usleep(5000);
        if (temps().isEmpty()) continue;
        ::kill(child, SIGSTOP);
        int status = 0;
        ::waitpid(child, &status, WUNTRACED);
        if (!WIFSTOPPED(status)) {
            reaped.pid = 0;
            ended = "; it " + testsupport::childEnd(status);
            break;
        }
        for (const QString& t : temps()) {
            const int fd = ::open(QFile::encodeName(path(t)).constData(), O_RDONLY);
            if (fd < 0) continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) held = t;  // locked: being written
            ::close(fd);
        }
        if (held.isEmpty()) ::kill(child, SIGCONT);
    }
    ASSERT_FALSE(held.isEmpty()) << "the child never stood mid-write" << ended;
    EXPECT_EQ(exportRefusal(file), QString());
    EXPECT_TRUE(temps().contains(held)) << "a running export's file was removed";

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    reaped.pid = 0;
    EXPECT_TRUE(temps().contains(held));  // what the kill left
    // Swept once it has stood a while, so that another station's save
    // between making its folder and locking it is never taken for it.
    EXPECT_EQ(exportRefusal(file), QString());
    EXPECT_TRUE(temps().contains(held));
    testsupport::leftLongAgo(path(held));
    EXPECT_EQ(exportRefusal(file), QString());
    EXPECT_EQ(temps().join(u' ').toStdString(), "");
    EXPECT_EQ(xlsx::Workbook::load(file).sheet(0).cell(4, 0)->text, QStringLiteral("HT-001"));
}

// The folder of its own an export writes a workbook's parts in, in the local
// temporary folder: an export killed while it writes leaves it, and a later
// export removes it once it has stood a while, but never a running export's,
// nor another user's.
TEST_F(WorkbookReplace, AnExportKilledLeavesNoFolderInTheTemporaryFolderForLong) {
    QTemporaryDir temp;
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const struct Back {
        QByteArray was;
        ~Back() {
            if (was.isNull()) qunsetenv("TMPDIR");
            else qputenv("TMPDIR", was);
        }
    } back{tmpdir};
    const QString file = path(QStringLiteral("book.xlsx"));
    const auto scratch = [&] { return QDir(temp.path()).entryList({"contractmgr-*"}, QDir::Dirs | QDir::Hidden); };
    const pid_t child = exportUntilKilled(file);
    ASSERT_GT(child, 0);
    testsupport::Reaped reaped{child};
    // Stopped while its folder stands there, claimed where the export
    // claims it.
    QString running;
    const auto giveUp = std::chrono::steady_clock::now() + testsupport::kFarBound;
    while (running.isEmpty() && std::chrono::steady_clock::now() < giveUp) {
        ::usleep(5000);
        if (scratch().isEmpty()) continue;
        ::kill(child, SIGSTOP);
        int status = 0;
        ::waitpid(child, &status, WUNTRACED);
        const QStringList now = scratch();
        if (now.size() == 1) {
            const int fd = ::open(QFile::encodeName(QDir(temp.path()).filePath(now[0] + "/held")).constData(), O_RDWR);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) running = now[0];
            if (fd >= 0) ::close(fd);
        }
        if (running.isEmpty()) ::kill(child, SIGCONT);
    }
    ASSERT_FALSE(running.isEmpty()) << "the child never stood mid-write";
    const QString runningPath = QDir(temp.path()).filePath(running);
    // Another user's, and one just made, stay whatever they hold.
    const QString young = QDir(temp.path()).filePath("contractmgr-Young1");
    ASSERT_TRUE(QDir().mkdir(young));
    const bool root = ::geteuid() == 0;
    const QString others = QDir(temp.path()).filePath("contractmgr-Other1");
    if (root) {
        ASSERT_TRUE(QDir().mkdir(others));
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 4002, 4002), 0);
        testsupport::leftLongAgo(others);
    }
    testsupport::leftLongAgo(runningPath);
    EXPECT_EQ(exportRefusal(file), QString());
    EXPECT_TRUE(QFileInfo::exists(runningPath)) << "a running export's folder was removed";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    reaped.pid = 0;
    testsupport::leftLongAgo(runningPath);
    EXPECT_EQ(exportRefusal(file), QString());
    QStringList left{"contractmgr-Young1"};
    if (root) left << "contractmgr-Other1";
    left.sort();
    EXPECT_EQ(scratch().join(u' ').toStdString(), left.join(u' ').toStdString());
}

// A new workbook under an .xls name would be .xlsx content under the older
// kind's name: refused, and nothing is made.
TEST_F(WorkbookReplace, ANewWorkbookUnderAnXlsNameIsRefused) {
    for (const char* name : {"new.xls", "NEW.XLS"}) {
        const QString why = exportRefusal(path(QString::fromUtf8(name)));
        EXPECT_TRUE(why.contains(QStringLiteral(".xlsx"))) << name << ": " << why.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(QString::fromUtf8(name)))) << name;
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString(), "");
}

// Another program makes a file under the workbook's free name while an
// export is on its way, on a share with neither links nor the no-replace
// rename, and keeps it open: the export is refused, and the next export into
// that name finds a file that is no workbook and not one a killed export
// left, so it refuses it and keeps it, as it keeps any file that is no
// workbook.
TEST_F(WorkbookReplace, AnotherProgramsFileMadeDuringAnExportIsNeverReplaced) {
    for (const bool renames : {true, false}) {
        SCOPED_TRACE(renames ? "renames work" : "renames refused");
        const QString file = path(renames ? QStringLiteral("合同.xlsx") : QStringLiteral("合同2.xlsx"));
        int kept = -1;
        QString first, second;
        {
            testsupport::FileCalls share;
            share.asNetworkShare(testsupport::FileCalls::LinksRefused);
            if (!renames) share.refuseRenames(EACCES);
            share.beforeNaming(file, [&] {
                kept = ::open(QFile::encodeName(file).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
            });
            first = exportRefusal(file);
            second = exportRefusal(file);
        }
        EXPECT_EQ(first.toStdString(),
                  QStringLiteral("保存时另一个程序建立了文件“%1”，本程序没有覆盖它；文件没有保存").arg(file).toStdString());
        EXPECT_EQ(second.toStdString(), QStringLiteral("“%1”不是Excel工作簿（.xlsx）文件").arg(file).toStdString());
        ASSERT_GE(kept, 0);
        EXPECT_EQ(::write(kept, "ANOTHER PROGRAM'S DOC", 21), 21);
        ::close(kept);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "ANOTHER PROGRAM'S DOC");
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(u' ').toStdString(),
              "合同.xlsx 合同2.xlsx");
}

}  // namespace
