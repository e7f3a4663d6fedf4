// The folder an export makes for a library's passing files in the temporary
// folder, which others' folders share: what a killed export left there goes
// with a later export, and nothing of the user's named like it ever does.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "files/scratch_folder.h"
#include "support/file_calls.h"
#include "support/stopped_child.h"

namespace {

const QString kPrefix = QStringLiteral("contractmgr-");

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What a folder holds, one level down: each entry's name and bytes ("/" for
// a folder, whose entries follow as "<folder>/<name>").
std::map<QString, QByteArray> contentOf(const QString& folder) {
    std::map<QString, QByteArray> out;
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& e : QDir(folder).entryInfoList(filters)) {
        if (e.isDir()) {
            out[e.fileName()] = "/";
            for (const QFileInfo& inner : QDir(e.filePath()).entryInfoList(filters)) {
                QFile f(inner.filePath());
                out[e.fileName() + u'/' + inner.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : "?";
            }
            continue;
        }
        QFile f(e.filePath());
        out[e.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : "?";
    }
    return out;
}

// `content` as "name=bytes", one entry after another, to be read in a
// failure.
std::string shown(const std::map<QString, QByteArray>& content) {
    std::string out;
    for (const auto& [name, bytes] : content) out += name.toStdString() + '=' + bytes.toStdString() + "; ";
    return out;
}

// The scratch folders standing in `parent`.
QStringList scratchFolders(const QString& parent) {
    return QDir(parent).entryList({kPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Folders of the user's named as the program names its own, however they
// look inside (a claim file's name among the user's files, empty, a copy of
// a folder a killed export left), have stood long enough and are held by
// nobody: the sweep leaves them whole. A folder a killed export left goes,
// and a running export's stays.
TEST(ScratchFolder, OnlyAFolderTheProgramMadeIsEverSwept) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString parent = temp.path();
    const auto at = [&](const QString& name) { return QDir(parent).filePath(name); };

    // An export killed while its library wrote a part.
    QString killed;
    {
        testsupport::StoppedChild child([&] {
            platform::ScratchFolder scratch(parent, kPrefix);
            if (!scratch.isValid()) ::_exit(2);
            QFile part(QDir(scratch.path()).filePath(QStringLiteral("xl_sheet1.tmp")));
            if (!part.open(QIODevice::WriteOnly) || part.write("<row/>") != 6) ::_exit(2);
            part.close();
            ::raise(SIGSTOP);
        });
        ASSERT_TRUE(child.stopped());
        ASSERT_TRUE(child.kill());
        const QStringList made = scratchFolders(parent);
        ASSERT_EQ(made.size(), 1) << made.join(u' ').toStdString();
        killed = made[0];
    }
    ASSERT_EQ(contentOf(at(killed)).count(QStringLiteral("xl_sheet1.tmp")), 1u);

    // The user's folders.
    const struct {
        const char* name;
        std::map<QString, QByteArray> files;
    } users[] = {
        {"contractmgr-backup", {{"held", ""}, {"2024.xlsx", "last year's book"}}},
        {"contractmgr-report", {}},
        {"contractmgr-notes1", {{"held", "what the user wrote"}}},
        {"contractmgr-nested", {{"held", ""}, {"sub", "/"}, {"sub/a.txt", "kept"}}},
        // A copy the user made of a killed export's folder.
        {"contractmgr-Copy01", contentOf(at(killed))},
    };
    for (const auto& user : users) {
        const QString folder = at(QString::fromLatin1(user.name));
        ASSERT_TRUE(QDir().mkdir(folder));
        for (const auto& [name, bytes] : user.files) {
            if (bytes == "/") ASSERT_TRUE(QDir(folder).mkdir(name));
            else writeFile(QDir(folder).filePath(name), bytes);
        }
    }
    // Each as old as a killed export's, held by nobody.
    for (const auto& user : users) testsupport::leftLongAgo(at(QString::fromLatin1(user.name)));
    testsupport::leftLongAgo(at(killed));

    // A running export's folder, as old.
    platform::ScratchFolder running(parent, kPrefix);
    ASSERT_TRUE(running.isValid());
    testsupport::leftLongAgo(running.path());

    // The next export sweeps as it makes its own.
    {
        const platform::ScratchFolder next(parent, kPrefix);
        ASSERT_TRUE(next.isValid());
        EXPECT_FALSE(QFileInfo::exists(at(killed))) << "a killed export's folder stayed";
        EXPECT_TRUE(QFileInfo::exists(running.path())) << "a running export's folder was swept";
    }
    for (const auto& user : users) {
        SCOPED_TRACE(user.name);
        EXPECT_EQ(shown(contentOf(at(QString::fromLatin1(user.name)))), shown(user.files));
    }
    EXPECT_EQ(scratchFolders(parent).size(), std::size(users) + 1);
}
