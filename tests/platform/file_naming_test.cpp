// New files given their names in folders other programs write too: on a
// network share, where the kernel's no-replace calls are missing, as on a
// local disk, a file that comes under the name meanwhile is never replaced,
// and what a killed write left is cleared by the next one.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/held_folder.h"
#include "platform/replace_file.h"
#include "support/file_calls.h"

using testsupport::FileCalls;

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

// A write killed after writing leaves its passing file on a share; the next
// write in that folder, either kind, removes it, but never a running
// write's, nor a file that only looks alike.
TEST(FileNaming, APassingFileAKilledWriteLeftIsRemovedByTheNextWrite) {
    for (const Writer& next : kWriters) {
        SCOPED_TRACE(next.name);
        QTemporaryDir dir;
        const QStringList alike{".~contractmgr.12.abc.taken", ".~contractmgr.x", ".~contractmgr.12.abc.XML", "notes.txt"};
        for (const QString& name : alike) writeFile(dir.filePath(name), "the user's");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileCalls share;
            share.asNetworkShare();
            // Stopped once the document is whole, before it is named.
            share.beforeNaming(dir.filePath("1.XML"), [] { ::raise(SIGSTOP); });
            try {
                kWriters[0].write(dir.path(), "1.XML", "written whole");
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status));
        QStringList passing = entriesOf(dir.path());
        for (const QString& name : alike) passing.removeOne(name);
        ASSERT_EQ(passing.size(), 1);
        EXPECT_TRUE(passing[0].startsWith(QStringLiteral(".~contractmgr.%1.").arg(child))) << passing[0].toStdString();
        next.write(dir.path(), "2.XML", "second");
        EXPECT_TRUE(QFile::exists(dir.filePath(passing[0]))) << "a running write's file was removed";
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        next.write(dir.path(), "3.XML", "third");
        QStringList left = alike + QStringList{"2.XML", "3.XML"};
        left.sort();
        EXPECT_EQ(entriesOf(dir.path()), left);
        for (const QString& name : alike) EXPECT_EQ(bytesOf(dir.filePath(name)), "the user's");
    }
}
