/*
 * Takes files through a blob column and back to disk, and reads the database server's date. The
 * attachment tests write a file into a temporary folder, load it with FileToField, store and fetch
 * the row, and hand the fetched value to SaveFieldToFile. The two directions fail differently:
 * loading throws, while saving returns false, with a message box when the target cannot be
 * written. Tests that expect a box set up the Boxes recorder before the call that shows it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "common/db_utility.h"
#include "db/query.h"
#include "db/schema.h"
#include "support/db_fixture.h"
#include "support/harness.h"

namespace {

QByteArray patterned(int n) {
    QByteArray b(n, Qt::Uninitialized);
    // 2048 * 7 is a multiple of 256, so without the i / 2048 term each chunk of 2048 bytes would
    // be the same. With it the first chunk starts at 0 and the second at 1, and a repeated or
    // swapped chunk shows.
    for (int i = 0; i < n; ++i) b[i] = char((i * 7 + i / 2048) & 0xff);  // chunks differ from each other
    return b;
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so tests for a missing file ask QFile::exists
// instead.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

class BinaryField : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db::Table t(QStringLiteral("附件表"));
        t.identity(QStringLiteral("ID")).text(QStringLiteral("文件名"), 100).blob(QStringLiteral("附件"));
        db::createTables(conn(), {t});
    }
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // Stores the file as the attachment button does and returns the row's id.
    int store(const QString& file) {
        // Must start empty, because FileToField appends to what is there.
        QByteArray field;
        EXPECT_TRUE(basDBUtility::FileToField(field, file));
        db::Query q(QStringLiteral("INSERT INTO 附件表 (文件名, 附件) VALUES (?, ?) RETURNING ID"));
        q.bind(file).bind(field).exec();
        EXPECT_TRUE(q.next());
        return q.toInt(0);
    }
    // Handed on as a QVariant, the form SaveFieldToFile takes, which can also be null.
    QVariant field(int id) {
        db::Query q(QStringLiteral("SELECT 附件 FROM 附件表 WHERE ID = ?"));
        q.bind(id).exec();
        EXPECT_TRUE(q.next());
        return q.value(0);
    }

    QTemporaryDir dir_;
};

TEST_F(BinaryField, StoredFileComesBackByteForByte) {
    // 8 is the smallest size saved as a file. The others lie around the 2048 chunk: one byte
    // either side, 5000 for two chunks and 904 bytes over, and 6144 ending exactly on a boundary.
    for (int n : {8, 2047, 2048, 2049, 5000, 3 * 2048}) {
        SCOPED_TRACE(n);
        const QByteArray content = patterned(n);
        writeFile(path(QStringLiteral("in.bin")), content);
        const int id = store(path(QStringLiteral("in.bin")));
        EXPECT_EQ(field(id).toByteArray(), content);

        const QString out = path(QStringLiteral("out%1.bin").arg(n));
        EXPECT_TRUE(Module1::SaveFieldToFile(field(id), out));
        EXPECT_EQ(readFile(out), content);
    }
}

TEST_F(BinaryField, FieldsOfSevenBytesOrFewerHoldNoFile) {
    // Storing succeeds even for an empty file; the limit is applied on saving, and 7 is the last
    // size refused.
    for (int n : {0, 1, 7}) {
        SCOPED_TRACE(n);
        writeFile(path(QStringLiteral("small.bin")), patterned(n));
        const int id = store(path(QStringLiteral("small.bin")));
        const QString out = path(QStringLiteral("small-out.bin"));
        EXPECT_FALSE(Module1::SaveFieldToFile(field(id), out));
        EXPECT_FALSE(QFile::exists(out));
    }
    EXPECT_FALSE(Module1::SaveFieldToFile(QVariant(), path(QStringLiteral("null.bin"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("null.bin"))));
}

TEST_F(BinaryField, FileToFieldAppendsAndLeavesTheFieldAloneOnFailure) {
    writeFile(path(QStringLiteral("a.bin")), QByteArray("0123456789"));
    QByteArray field("head:");
    EXPECT_TRUE(basDBUtility::FileToField(field, path(QStringLiteral("a.bin"))));
    EXPECT_EQ(field, QByteArray("head:0123456789"));

    // The ten bytes appended before stay, with nothing added or cleared by the failed call.
    EXPECT_THROW(basDBUtility::FileToField(field, path(QStringLiteral("missing.bin"))), std::runtime_error);
    EXPECT_EQ(field, QByteArray("head:0123456789"));
}

TEST_F(BinaryField, UnwritableTargetIsReportedAndLeavesNoFile) {
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("no-such-folder"));
    const QString out = path(QStringLiteral("no-such-folder/out.bin"));
    // 100 bytes are well above the seven-byte limit, so the refusal can come only from the missing
    // folder.
    EXPECT_FALSE(Module1::SaveFieldToFile(QVariant(patterned(100)), out));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("下载文件出错!"));
    EXPECT_FALSE(QFile::exists(out));
}

// A file saved over an earlier one takes its place as a workbook export
// does: it keeps the earlier file's owner, group and mode. A file beside it
// named like a leftover is no save's leftover and stays.
TEST_F(BinaryField, SavingOverAFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as the administrator";
    const QString out = path(QStringLiteral("shared.bin"));
    writeFile(out, QByteArray("earlier"));
    // Giving a file to another user needs root. The two ids differ from each other, so owner and
    // group swapped by the save would show.
    ASSERT_EQ(::chown(QFile::encodeName(out).constData(), 1234, 4321), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0640), 0);
    writeFile(path(QStringLiteral(".~contractmgr.Ab12Cd")), QByteArray(100, 'x'));

    EXPECT_TRUE(Module1::SaveFieldToFile(QVariant(patterned(100)), out));
    EXPECT_EQ(readFile(out), patterned(100));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
    // The mask drops the file type but keeps the set-id and sticky bits, so one of those added by
    // the save would fail too.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Hidden is needed to list the dot file. The exact list also shows that the save left no file
    // of its own behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u' ').toStdString(),
              ".~contractmgr.Ab12Cd shared.bin");
}

class ServerDate : public DbTest {};

TEST_F(ServerDate, IsTheServersDayWithoutTime) {
    auto serverDay = [] {
        // The dialect supplies the expression, so the same test runs on either back end.
        db::Query q(QStringLiteral("SELECT %1").arg(db::Connection::shared().dialect().currentDate()));
        q.exec();
        return db::scalar(q).toString();
    };
    // Read between two reads of the server's own date, so a run across
    // midnight still has one to match.
    const QString before = serverDay();
    const QDate got = basDBUtility::GetServerDate();
    const QString after = serverDay();
    EXPECT_TRUE(got.toString(Qt::ISODate) == before || got.toString(Qt::ISODate) == after)
        << got.toString(Qt::ISODate).toStdString() << " vs " << before.toStdString();
}

TEST_F(ServerDate, FailureIsShownAndGivesNoDate) {
    // With the connection closed the query must fail, and the caller gets an invalid date, not an
    // exception.
    conn().close();
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("错误号："));
    EXPECT_FALSE(basDBUtility::GetServerDate().isValid());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("\n错误描述：")));
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("提示"));
}

}  // namespace
