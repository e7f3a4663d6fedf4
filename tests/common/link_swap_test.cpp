// Another user who may write the folder a file is saved into moves aside
// whatever the save makes there the moment it appears and puts a symbolic
// link to another file under its name. That other file must never be
// written, whichever writer makes the new content; a save either puts what
// it wrote in place or says that it failed.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "act_as.h"
#include "common/db_utility.h"
#include "common/xlsx_package.h"
#include "platform/msgbox.h"
#include "files/owner_folder.h"
#include "platform/printer.h"
#include "save_folder_fixture.h"
#include "support/file_calls.h"
#include "support/bounded_child.h"
#include "support/harness.h"
#include "support/wait_margin.h"
#include "xlsx_fixture.h"

namespace {

using testsupport::ActAs;

// The other user, in a process of his own: watches `folder` and swaps every
// entry that appears in it for a link to `victim`, until it is ended. He
// tells the test what he did with each entry, so that a save can wait
// until he has dealt with what it made.
class Swapper {
public:
    Swapper(const QString& folder, const QString& victim, uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
        const QByteArray dir = QFile::encodeName(folder), target = QFile::encodeName(victim);
        int told[2];
        if (::pipe2(told, O_CLOEXEC) != 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(told[0]);
            run(dir.constData(), target.constData(), uid, gid, groups, parent, told[1]);
        }
        ::close(told[1]);
        told_ = told[0];
        ok_ = pid_ > 0 && nextReport(testsupport::kLoadMargin) == "ready";
    }
    ~Swapper() {
        if (told_ >= 0) ::close(told_);
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;
    bool ok() const { return ok_; }

    // What the other user did with the entry `name`: "swapped", or why he
    // could not; a note that he did not answer when he has not told within
    // `bound`. What he tells of other entries meanwhile is passed over.
    QByteArray dealtWith(const QByteArray& name, std::chrono::milliseconds bound) {
        const auto end = std::chrono::steady_clock::now() + bound;
        const QByteArray prefix = name + '\t';
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            const QByteArray line = nextReport(std::max(left, std::chrono::milliseconds(0)));
            if (line.isNull())
                return QByteArrayLiteral("the other user did not answer within ") + QByteArray::number(qint64(bound.count())) +
                       " ms";
            if (line.startsWith(prefix)) return line.mid(prefix.size());
        }
    }

private:
    // The next line the other user told, without its end; null when none
    // came within `bound` or he is gone.
    QByteArray nextReport(std::chrono::milliseconds bound) {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (const qsizetype eol = pending_.indexOf('\n'); eol >= 0) {
                const QByteArray line = pending_.left(eol);
                pending_.remove(0, eol + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{told_, POLLIN, 0};
            if (told_ < 0 || ::poll(&p, 1, int(std::max<qint64>(0, left.count()))) <= 0) return {};
            char buf[4096];
            const ssize_t got = ::read(told_, buf, sizeof buf);
            if (got <= 0) return {};
            pending_.append(buf, got);
        }
    }

    static void tell(int told, const char* name, const char* what) {
        char line[4200];
        const int n = std::snprintf(line, sizeof line, "%s\t%s\n", name, what);
        if (n <= 0 || n >= int(sizeof line) || ::write(told, line, size_t(n)) != n) ::_exit(6);
    }

    [[noreturn]] static void run(const char* folder, const char* victim, uid_t uid, gid_t gid,
                                 const std::vector<gid_t>& groups, pid_t parent, int told) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        // Ends with the test however the test ends (a change of user clears
        // the setting, so it is made after it); a watcher that spins is
        // stopped by its processor time. It spends next to none: it sleeps
        // until an entry appears.
        testsupport::boundChild(60, parent);
        const int watch = ::inotify_init();
        if (watch < 0 || ::inotify_add_watch(watch, folder, IN_CREATE) < 0) ::_exit(3);
        if (::write(told, "ready\n", 6) != 6) ::_exit(4);
        alignas(inotify_event) char events[8192];
        for (int n = 0;;) {
            const ssize_t got = ::read(watch, events, sizeof events);
            if (got <= 0) ::_exit(5);
            for (const char* p = events; p < events + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + e->len;
                if (e->len == 0 || std::strstr(e->name, ".aside")) continue;
                char from[4096], aside[4200];
                std::snprintf(from, sizeof from, "%s/%s", folder, e->name);
                struct stat st;
                if (::lstat(from, &st) != 0) {
                    tell(told, e->name, "gone before it was swapped");
                    continue;
                }
                if (S_ISLNK(st.st_mode)) {
                    tell(told, e->name, "a link already");
                    continue;
                }
                std::snprintf(aside, sizeof aside, "%s.aside%d", from, n++);
                if (::rename(from, aside) != 0) {
                    tell(told, e->name, std::strerror(errno));
                    continue;
                }
                tell(told, e->name, ::symlink(victim, from) == 0 ? "swapped" : std::strerror(errno));
            }
        }
    }

    pid_t pid_ = -1;
    int told_ = -1;
    QByteArray pending_;
    bool ok_ = false;
};

class LinkSwap : public testsupport::SaveFolderTest {
protected:
    // Both users reach the folders below; the victim stays closed to the
    // other user.
    void SetUp() override {
        SaveFolderTest::SetUp();
        // A save that fails says so in a box; the rounds count what it returned.
        platform::setMsgBoxHandler([](const platform::MsgBoxRequest&) { return platform::Answer::Ok; });
    }
    void TearDown() override { testsupport::installHarness(); }

    void exportGrid(const QString& file, const QString& number) {
        grid_.setTextMatrix(1, 0, number);
        SaveFolderTest::exportGrid(file);
    }

    static QString workbookNumber(const QString& file) {
        try {
            // The cell lives in the workbook: kept while it is read.
            const xlsx::Workbook book = xlsx::Workbook::load(file);
            const auto cell = book.sheet(0).cell(4, 0);
            return cell ? cell->text : QString();
        } catch (const xlsx::Error& e) {
            return e.description();
        }
    }

    struct Writer {
        const char* what;
        const char* fileName;
        // Saves the round's content into the file; false when it says it failed.
        std::function<bool(const QString& file, int round)> save;
        // Whether the file holds the round's content.
        std::function<bool(const QString& file, int round)> holds;
        // It removes the file before it saves, and so never writes through
        // what stands under the name.
        bool removesFirst = false;
    };

    std::vector<Writer> writers() {
        auto content = [](int round) { return QByteArray(4096, char('a' + round % 26)) + QByteArray::number(round); };
        auto bytesOf = [content](const QString& file, int round) { return xlsxfixture::readAll(file) == content(round); };
        auto number = [](int round) { return QStringLiteral("HT-%1").arg(round); };
        return {
            {"a new workbook", "new.xlsx",
             [this, number](const QString& file, int round) {
                 QFile::remove(file);
                 try {
                     exportGrid(file, number(round));
                 } catch (const xlsx::Error&) {
                     return false;
                 }
                 return true;
             },
             [number](const QString& file, int round) { return workbookNumber(file) == number(round); }, true},
            {"a workbook written in place", "book.xlsx",
             [this, number](const QString& file, int round) {
                 try {
                     exportGrid(file, number(round));
                 } catch (const xlsx::Error&) {
                     return false;
                 }
                 return true;
             },
             [number](const QString& file, int round) { return workbookNumber(file) == number(round); }},
            {"an attachment saved to a file", "合同扫描件.pdf",
             [content](const QString& file, int round) { return Module1::SaveFieldToFile(QVariant(content(round)), file); },
             bytesOf},
            {"a print to a file", "票据.pdf",
             [](const QString& file, int round) {
                 QFile::remove(file);
                 auto pdf = platform::QtPageDrawer::toPdf(file);
                 try {
                     pdf->print(QStringLiteral("第%1次").arg(round));
                     pdf->endDoc();
                 } catch (const platform::PrintError&) {
                     return false;
                 }
                 return true;
             },
             [](const QString& file, int) { return xlsxfixture::readAll(file).startsWith("%PDF"); }, true},
            {"a file of the program's own", "settings.ini",
             [content](const QString& file, int round) {
                 return platform::writeOwnerFile(file, content(round), platform::FileWrite::Replace);
             },
             bytesOf},
        };
    }

    // Saves with each writer, round after round, into `folder` while the
    // other user swaps what appears there; `as` saves as the user who
    // exports. The victim keeps its bytes throughout.
    void saveWhileSwapped(const QString& folder, const QString& victim, uid_t other, gid_t otherGid,
                          const std::vector<gid_t>& otherGroups, const std::function<std::unique_ptr<ActAs>()>& as) {
        const QByteArray victimBytes = xlsxfixture::readAll(victim);
        for (const Writer& w : writers()) {
            SCOPED_TRACE(w.what);
            const QString file = QDir(folder).filePath(QString::fromUtf8(w.fileName));
            // The file written in place is there before the other user watches.
            {
                const auto user = as();
                ASSERT_TRUE(w.save(file, 0));
            }
            Swapper swapper(folder, victim, other, otherGid, otherGroups);
            ASSERT_TRUE(swapper.ok()) << "the other user could not watch the folder";
            // The first entry each save makes waits there until the other
            // user has swapped it, however late he comes to it; what the
            // save makes after it he swaps as he can.
            QByteArray dealt;
            testsupport::FileCalls calls;
            calls.afterMaking(folder, [&](const QByteArray& name) {
                if (dealt.isNull()) dealt = name + ": " + swapper.dealtWith(name, testsupport::kLoadMargin);
            });
            int saved = 0;
            constexpr int kRounds = 8;
            for (int round = 1; round <= kRounds; ++round) {
                bool ok = false, holds = false;
                dealt = QByteArray();
                {
                    const auto user = as();
                    ok = w.save(file, round);
                    holds = ok && w.holds(file, round);
                }
                EXPECT_TRUE(dealt.endsWith(": swapped"))
                    << "round " << round << " was not met by a swap: " << (dealt.isNull() ? "the save made nothing" : dealt.constData());
                if (xlsxfixture::readAll(victim) != victimBytes) {
                    ADD_FAILURE() << "the linked file was written in round " << round;
                    restore(victim, victimBytes);
                }
                if (ok) {
                    ++saved;
                    EXPECT_TRUE(holds) << "a save that said it succeeded left other content, round " << round;
                }
            }
            // The swaps did not stop every save: the user's work goes on.
            EXPECT_GT(saved, 0);
        }
    }

    // Puts the victim's bytes back through its own name, so that the next
    // round shows its own fault.
    static void restore(const QString& victim, const QByteArray& bytes) {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

};

// The administrator saves into a folder another user owns.
TEST_F(LinkSwap, TheAdministratorNeverWritesTheLinkedFileInAnotherUsersFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as the administrator";
    const uid_t other = 4002;
    const QString folder = path(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), other, other), 0);
    const QString victim = path(QStringLiteral("secret.conf"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("key=administrator's\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0640), 0);
    saveWhileSwapped(folder, victim, other, other, {other}, [] { return std::unique_ptr<ActAs>(); });
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(victim).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Two members of a group share a folder without the sticky bit: one saves,
// the other swaps.
TEST_F(LinkSwap, AGroupMemberNeverWritesTheLinkedFileInASharedFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as the administrator to act as two users";
    const uid_t user = 4001, other = 4002;
    const gid_t office = 4100;
    const QString folder = path(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, office), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
    // The user's own file, which only he may write.
    const QString home = path(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkdir(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), user, user), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0711), 0);
    const QString victim = home + QStringLiteral("/notes.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own notes\n");
    }
    ASSERT_EQ(::chown(QFile::encodeName(victim).constData(), user, user), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0600), 0);
    saveWhileSwapped(folder, victim, other, other, {other, office}, [&] {
        auto as = std::make_unique<ActAs>(user, user, std::vector<gid_t>{user, office});
        EXPECT_TRUE(as->ok());
        return as;
    });
}

// Another user puts a symbolic link under the name a file is then saved by.
// In a sticky folder the kernel itself would not follow it; no save follows
// it either, whoever saves and in whichever folder: the save is refused
// naming the link and its owner, the link stays as it was and nothing is
// written. A link of the user's own is followed as before.
TEST_F(LinkSwap, ALinkAnotherUserPutUnderTheNameIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as the administrator to act as two users";
    using namespace testsupport;
    const auto link = [](const QString& to, const QString& at, uid_t owner) {
        ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0);
        ASSERT_EQ(::lchown(QFile::encodeName(at).constData(), owner, owner), 0);
    };
    const auto linkTarget = [](const QString& at) {
        char buf[4096];
        const ssize_t n = ::readlink(QFile::encodeName(at).constData(), buf, sizeof buf);
        return n < 0 ? QString() : QFile::decodeName(QByteArray(buf, int(n)));
    };
    int n = 0;
    for (const SharedFolder& c : {kInOthersFolder, kInStickyFolder, kInGroupFolder}) {
        SCOPED_TRACE(c.what);
        const uid_t saver = c.saver(), other = kOther;
        const QString folder = path(QStringLiteral("shared%1").arg(++n));
        ASSERT_TRUE(QDir().mkdir(folder));
        c.apply(folder);
        // The saver's own folder and a file in it only he may write.
        const QString home = path(QStringLiteral("home%1").arg(n));
        ASSERT_TRUE(QDir().mkdir(home));
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), saver, saver), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0711), 0);
        // A workbook, so that even the writer that reads it first gets as far
        // as the write.
        const QString victim = home + QStringLiteral("/secret.xlsx");
        exportGrid(victim, QStringLiteral("HT-0"));
        const QByteArray secret = xlsxfixture::readAll(victim);
        ASSERT_EQ(::chown(QFile::encodeName(victim).constData(), saver, saver), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), c.byMember ? 0600 : 0640), 0);
        const auto as = [&] { return c.actAsSaver(); };

        for (const Writer& w : writers()) {
            if (w.removesFirst) continue;
            SCOPED_TRACE(w.what);
            const QString file = QDir(folder).filePath(QString::fromUtf8(w.fileName));
            link(victim, file, other);
            bool ok = true;
            {
                const auto user = as();
                ok = w.save(file, 1);
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(xlsxfixture::readAll(victim), secret);
            EXPECT_EQ(linkTarget(file), victim);
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                          .join(u' ').toStdString(),
                      w.fileName);
            ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);

            // His own link there is followed: the file it names is written.
            const QString mine = home + QStringLiteral("/mine-") + QString::fromUtf8(w.fileName);
            link(mine, file, saver);
            {
                const auto user = as();
                EXPECT_TRUE(w.save(file, 2));
                EXPECT_TRUE(w.holds(mine, 2));
            }
            EXPECT_EQ(linkTarget(file), mine);
            ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);
        }

        // The refusal names the link and its owner; a chain that passes
        // through another user's link is refused alike.
        const QString planted = QDir(folder).filePath(QStringLiteral("设置.ini"));
        const QString hop = home + QStringLiteral("/hop.ini");
        link(victim, planted, other);
        link(planted, hop, saver);
        for (const QString& chosen : {planted, hop}) {
            QString why;
            {
                const auto user = as();
                EXPECT_FALSE(platform::writeOwnerFile(chosen, "x", platform::FileWrite::Replace, &why));
            }
            EXPECT_TRUE(why.contains(planted) && why.contains(QString::number(other))) << why.toStdString();
        }
        EXPECT_EQ(xlsxfixture::readAll(victim), secret);
    }
}


}  // namespace
