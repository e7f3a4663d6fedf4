// The contract record's attachments: stored whole, listed, opened from the
// Temp folder, deleted; driven as a user drives the window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QTemporaryDir>

#include "common/stored_file.h"
#include "contract/attachments.h"
#include "platform/grid.h"
#include "platform/settings.h"
#include "record_fixture.h"
#include "support/db_fixture.h"
#include "support/platform_fakes.h"
#include "support/wait_margin.h"

using platform::Answer;

namespace {

// Byte i is (i * 131 + i / 7) & 0xff: index 1 gives 131, index 2 gives 262 & 255 = 6, and index 7
// gives 918 & 255 = 150. The i / 7 term keeps the pattern from repeating every 256 bytes: index
// 256 gives 36 where index 0 gives 0. A chunk that is lost, doubled or swapped therefore shows in
// a comparison, which a constant fill would hide.
QByteArray patternBytes(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char((i * 131 + i / 7) & 0xff);
    return b;
}
// WriteOnly truncates a file that already exists, and the destructor flushes and closes it, so the
// bytes can be read by path once this returns. The ASSERT leaves only this helper; the calling
// test goes on after a failed open.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}
// The mask drops the file type bits and keeps the permissions, so the result compares directly
// with an octal literal such as 0600. A failed stat gives -1, which no masked mode can equal.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
// The name is joined as it stands. A stored name that contains separators has to go through
// platform::safeBaseName first, or this path would point out of Temp.
QString tempCopy(const QString& name) { return QDir(platform::programFolder()).filePath(QStringLiteral("Temp/") + name); }

// Each test starts with the contract HT-1 and an empty folder of source files. Rows are either
// added through the window with add(), which exercises the whole path from dialog to table, or put
// straight into the table with attach(), which can also store names and contents the window would
// not produce.
class Attachments : public RecordDb {
public:
    // The folder and what is in it are removed with the fixture, so source files stay readable for
    // the whole test.
    QTemporaryDir files;
    int contractId = 0;

    void SetUp() override {
        RecordDb::SetUp();
        contractId = addContract(QStringLiteral("HT-1"));
    }
    // The file is written before its path is returned, so the result can be handed directly to a
    // dialog answer.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    // Bypasses the window, so a row has to be inserted before openContract for the tests to find
    // it in the grid. The default content is eight bytes long, one more than the seven that still
    // count as no file. The result is the new row's ID, for later lookups with stored().
    int attach(int contract, const QString& name, const QVariant& bytes = QByteArray("12345678")) {
        return insert(QStringLiteral("合同信息附件"),
                      {{"合同ID", contract}, {"名称", name}, {"附件", bytes}, {"类别", "文件"}}, QStringLiteral("ID"));
    }
    // Row 0 is the header and is included, so a contract without attachments gives one entry, not
    // none.
    static QStringList gridRows(const Frm合同信息& w) {
        QStringList rows;
        for (int r = 0; r < w.MSFlexGrid2->rows(); ++r)
            rows << w.MSFlexGrid2->textMatrix(r, 0) + u'|' + w.MSFlexGrid2->textMatrix(r, 1) + u'|' +
                        w.MSFlexGrid2->textMatrix(r, 2);
        return rows;
    }
    // Tells three cases apart: the bytes, a null value for a row stored without content, and the
    // text "<no row>" for a row that is gone.
    static QVariant stored(int id) {
        db::Query q(QStringLiteral("SELECT 附件 FROM 合同信息附件 WHERE ID = ?"));
        q.bind(id).exec();
        return q.next() ? q.value(0) : QVariant(QStringLiteral("<no row>"));
    }
    // Adds the file through 添加资料 and answers the dialog with it.
    void add(Frm合同信息& w, const QString& path) {
        // The answer has to be queued before the click, because the click itself brings up the
        // dialog and uses it. The size check below then proves that one click asked exactly once.
        testsupport::FileDialogs dialogs;
        dialogs.answer(path);
        w.Command11->click();
        ASSERT_EQ(dialogs.shown().size(), 1u);
    }
};

}  // namespace

// Both kinds of separator count on every platform, since a stored path may have either. Only the
// last one matters, so further dots in the name survive, and a path that ends in a separator gives
// an empty name.
TEST(AttachmentRules, FileNameIsThePartAfterTheLastSeparator) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("C:\\合同\\扫描件.pdf"), QStringLiteral("扫描件.pdf")},
        {QStringLiteral("/home/u/a.b.docx"), QStringLiteral("a.b.docx")},
        {QStringLiteral("无目录.jpg"), QStringLiteral("无目录.jpg")},
        {QStringLiteral("C:\\dir\\"), QString()},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(contract::文件名(path), name) << path.toStdString();
}

// Folder and file name are checked separately: the folder must be Temp itself, not a folder below
// or above it, and the name must be what safeBaseName makes of the stored one.
TEST(AttachmentRules, CopiesStayInTheTempFolderWhateverTheStoredName) {
    const QString temp = QDir(platform::programFolder()).filePath(QStringLiteral("Temp"));
    // ".." is listed by itself because it has no separator to cut at and still names the parent
    // folder.
    for (const QString name : {QStringLiteral("../../evil.txt"), QStringLiteral("..\\..\\evil.txt"),
                               QStringLiteral("/etc/passwd"), QStringLiteral(".."), QStringLiteral("合同.pdf")}) {
        const QString path = contract::attachmentCopyPath(name);
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(temp).absoluteFilePath()) << name.toStdString();
        EXPECT_EQ(QFileInfo(path).fileName(), platform::safeBaseName(name));
    }
}

TEST_F(Attachments, AddedFileIsStoredListedAndOpensByteIdentical) {
    auto& w = openContract(QStringLiteral("HT-1"));
    ASSERT_TRUE(w.Frame3->isEnabled());
    ASSERT_TRUE(w.Command11->isEnabled());
    // Deleting needs a chosen row, and nothing is chosen in a list that has just been loaded
    // empty.
    EXPECT_FALSE(w.Command8->isEnabled());

    // A whole number of chunks, a remainder before them, and a remainder alone.
    const std::pair<QString, int> sizes[] = {{QStringLiteral("整块.pdf"), 4096},
                                             {QStringLiteral("余数.docx"), 2049},
                                             {QStringLiteral("小.jpg"), 100}};
    {
        testsupport::FileDialogs dialogs;
        // All three answers are queued first and used in this order, one for each click below, so
        // sizes[r - 1] describes grid row r in the rest of the test.
        for (const auto& [name, n] : sizes) dialogs.answer(file(name, patternBytes(n)));
        for (int i = 0; i < 3; ++i) w.Command11->click();
        ASSERT_EQ(dialogs.shown().size(), 3u);
        const auto& d = dialogs.shown()[0];
        EXPECT_EQ(d.kind, platform::FileDialogRequest::Kind::Open);
        EXPECT_EQ(d.filter, QStringLiteral("所有文件|*.pdf;*.doc;*.docx;*.xls;*.Xlsx;*.Jpg;*.Jpeg;*.Bmp|PDF文件|*.pdf|"
                                           "Word文件|*.doc;*.docx|Excel文件|*.Xls;*.xlsx|图片文件|*.Jpg;*.Jpeg;*.Bmp|"));
        EXPECT_EQ(d.filterIndex, 1);
    }
    EXPECT_EQ(gridRows(w), (QStringList{QStringLiteral("序|附件文件名称|浏览"), QStringLiteral("1|整块.pdf|浏览"),
                                        QStringLiteral("2|余数.docx|浏览"), QStringLiteral("3|小.jpg|浏览")}));
    // The row added last becomes the current one, which is also what turns the delete button on
    // without a click in the grid.
    EXPECT_EQ(w.MSFlexGrid2->row(), 3);
    EXPECT_TRUE(w.Command8->isEnabled());
    EXPECT_EQ(w.MSFlexGrid2->cellStyle(2, 2).foreColor, QColor(Qt::blue));

    for (int r = 1; r <= 3; ++r) {
        // rowData holds the attachment's ID. It is the link from a grid row to its table row; the
        // number in column 0 is only a position.
        const int id = int(w.MSFlexGrid2->rowData(r));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息附件 WHERE ID = ") + QString::number(id) +
                        QStringLiteral(" AND 合同ID = ") + QString::number(contractId) +
                        QStringLiteral(" AND 类别 = '文件' AND 名称 = ?"),
                        sizes[r - 1].first),
                  1);
        EXPECT_EQ(stored(id).toByteArray(), patternBytes(sizes[r - 1].second));
    }

    // An older, longer copy in Temp is replaced, not overwritten in place.
    writeFile(tempCopy(QStringLiteral("余数.docx")), patternBytes(9000));
    for (int r = 1; r <= 3; ++r) {
        // A new recorder for each row, so the count of one below belongs to this click alone.
        testsupport::ShellCalls shell;
        w.MSFlexGrid2->clickCell(r, 2);
        ASSERT_EQ(shell.calls().size(), 1u);
        EXPECT_EQ(shell.calls()[0].kind, platform::ShellRequest::Kind::Open);
        EXPECT_EQ(shell.calls()[0].target, tempCopy(sizes[r - 1].first));
        EXPECT_EQ(fileBytes(tempCopy(sizes[r - 1].first)), patternBytes(sizes[r - 1].second));
        // Row 2 matters most here: its earlier copy came from writeFile, which sets no
        // permissions, and the copy that replaces it must still end up readable and writable by
        // the owner only.
        EXPECT_EQ(modeOf(tempCopy(sizes[r - 1].first)), 0600);
        // A click in one cell selects the row across its columns, checked at the first and the
        // last.
        EXPECT_TRUE(w.MSFlexGrid2->isSelected(r, 0) && w.MSFlexGrid2->isSelected(r, 2));
    }

    // The copies' folder is the owner's alone, as the program folder is.
    EXPECT_EQ(modeOf(QDir(platform::programFolder()).filePath(QStringLiteral("Temp"))), 0700);

    // Reloading lists what was stored, in the order it was added.
    w.activate();
    // Four entries are the header and three attachments; a reload that appended to the old rows
    // would give seven.
    EXPECT_EQ(gridRows(w).size(), 4);
    EXPECT_EQ(w.MSFlexGrid2->textMatrix(2, 1), QStringLiteral("余数.docx"));
}

TEST_F(Attachments, AFileNoProgramCanOpenSaysWhereItsCopyIs) {
    // The content is longer than seven bytes, so the click gets as far as the shell instead of
    // stopping at the message for an empty attachment.
    attach(contractId, QStringLiteral("图纸.dwg"), patternBytes(3000));
    auto& w = openContract(QStringLiteral("HT-1"));
    // The argument makes the recorded request report failure, which is how the window learns that
    // no program took the file.
    testsupport::ShellCalls failing(false);
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("没有能打开“图纸.dwg”的程序"));
    w.MSFlexGrid2->clickCell(1, 2);
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    ASSERT_EQ(failing.calls().size(), 1u);
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The message gives the full path in the platform's own separators, so the user can find the
    // copy by hand. That is also why the copy must still be there, complete, after the failed
    // open.
    EXPECT_TRUE(boxes.shown()[0].text.contains(QDir::toNativeSeparators(tempCopy(QStringLiteral("图纸.dwg")))));
    EXPECT_EQ(fileBytes(tempCopy(QStringLiteral("图纸.dwg"))), patternBytes(3000));
}

TEST_F(Attachments, CancelledOrUnreadableFileStoresNothing) {
    auto& w = openContract(QStringLiteral("HT-1"));
    {
        testsupport::Boxes boxes;  // cancelling shows nothing
        // An empty path is how a cancelled dialog answers.
        add(w, QString());
    }
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("没有.pdf"));
        // The path lies in an existing folder but the file was never created, so the open fails
        // and the message has to name the file.
        add(w, files.filePath(QStringLiteral("没有.pdf")));
        EXPECT_TRUE(boxes.allShown());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息附件")), 0);
    EXPECT_EQ(w.MSFlexGrid2->rows(), 1);
    EXPECT_FALSE(w.Command8->isEnabled());
}

// What is not a file is refused by name at once: a FIFO would freeze the
// window, and a device or a kernel file would be stored as an empty
// attachment and reported as added.
TEST_F(Attachments, WhatIsNotARegularFileIsRefusedAndStoresNothing) {
    auto& w = openContract(QStringLiteral("HT-1"));
    // The name ends in .pdf, so a check of the extension alone would let it through.
    const QString fifo = files.filePath(QStringLiteral("管道.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Each path goes wrong in its own way if read: the FIFO waits for a writer, /dev/zero never
    // ends, /dev/null ends at once, a /proc file reports size 0 although it has content, and the
    // last is a directory.
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null"),
                                QStringLiteral("/proc/self/stat"), files.path()}) {
        SCOPED_TRACE(path.toStdString());
        testsupport::Boxes boxes;
        boxes.expect(path);
        add(w, path);
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息附件")), 0);
    EXPECT_EQ(w.MSFlexGrid2->rows(), 1);
}

// A file larger than an attachment may be is refused by its size before
// anything of it is read (a sparse file of 4 GiB was once stored as its last
// 3 bytes and told as added); one just at the limit is stored whole.
TEST_F(Attachments, AFileOverTheLimitIsRefusedByItsSizeAndOneAtItIsStored) {
    auto& w = openContract(QStringLiteral("HT-1"));
    const qint64 limit = storedfile::kMaxBytes;
    // resize sets the length without writing data, so a file of several GiB costs almost no disk
    // space on file systems that support holes.
    const auto sparse = [&](const QString& name, qint64 size) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size));
        return path;
    };
    // The first size is the smallest one refused. The second is 4294967299, which cut to 32 bits
    // becomes 3 and would pass a limit check made on the narrowed value. The cast comes before the
    // shift because 4 << 30 does not fit in an int.
    for (const qint64 size : {limit + 1, (qint64(4) << 30) + 3}) {
        SCOPED_TRACE(size);
        const QString big = sparse(QStringLiteral("大.pdf"), size);
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("大.pdf"));
        // Counted in bytes read, which a busy machine does not change: the
        // refusal reads nothing of the file.
        const qint64 readBefore = testsupport::bytesReadSoFar();
        QElapsedTimer clock;
        clock.start();
        add(w, big);
        // The allowance of a quarter of the limit leaves room for unrelated reads by the process,
        // yet is far below what reading either file up to the limit would take.
        EXPECT_LT(testsupport::bytesReadSoFar() - readBefore, limit / 4) << "the file was read before it was refused";
        EXPECT_LT(clock.elapsed(), testsupport::kLoadMargin.count());
        ASSERT_TRUE(boxes.allShown());
        // The message must give both the file's size and the limit, in plain digits without
        // grouping.
        const QString text = boxes.shown()[0].text;
        EXPECT_TRUE(text.contains(QString::number(size)) && text.contains(QString::number(limit))) << text.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息附件")), 0);
        ASSERT_EQ(w.MSFlexGrid2->rows(), 1);
    }
    add(w, sparse(QStringLiteral("正好.pdf"), limit));
    ASSERT_EQ(w.MSFlexGrid2->rows(), 2);
    // No row was stored in the loop above, so the single match is this file, and its length shows
    // that nothing was cut at the boundary.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息附件 WHERE LENGTH(附件) = ") + QString::number(limit)), 1);
}

// What the database keeps is compared with what was read: a difference is
// an error, and nothing of the attachment is kept or listed.
TEST_F(Attachments, WhatTheDatabaseKeepsIsComparedWithTheFile) {
    // Must be in place before the add, because the comparison is made while the file is being
    // stored. The 5000 bytes then differ from what the table holds, and the row has to be gone
    // again afterwards.
    testsupport::cutStoredBytes(QStringLiteral("合同信息附件"), QStringLiteral("附件"), 3);
    auto& w = openContract(QStringLiteral("HT-1"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("合同.pdf"));
    add(w, file(QStringLiteral("合同.pdf"), patternBytes(5000)));
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息附件")), 0);
    EXPECT_EQ(w.MSFlexGrid2->rows(), 1);
}

TEST_F(Attachments, EmptyFileIsStoredNullAndOpensNothing) {
    auto& w = openContract(QStringLiteral("HT-1"));
    add(w, file(QStringLiteral("空.pdf"), QByteArray()));
    // Seven bytes is the longest content that still counts as no file, so this row tests the
    // boundary and the one before it tests null.
    add(w, file(QStringLiteral("七字节.txt"), QByteArray("1234567")));
    ASSERT_EQ(w.MSFlexGrid2->rows(), 3);
    EXPECT_TRUE(stored(int(w.MSFlexGrid2->rowData(1))).isNull());

    // Fields of seven bytes or fewer hold no file: the user is told so.
    testsupport::ShellCalls shell;  // an unexpected call would fail the test anyway
    testsupport::Boxes boxes;
    // One message is expected for each click, so both rows have to report it; a single box for the
    // two would leave an expectation open.
    for (int r : {1, 2}) {
        boxes.expect(QStringLiteral("该附件没有文件内容"));
        w.MSFlexGrid2->clickCell(r, 2);
    }
    EXPECT_TRUE(boxes.allShown());
    EXPECT_TRUE(shell.calls().empty());
    EXPECT_FALSE(QFile::exists(tempCopy(QStringLiteral("空.pdf"))));
}

TEST_F(Attachments, OnlyTheOpenColumnOpensAndAStoredNameCannotLeaveTemp) {
    const int other = addContract(QStringLiteral("HT-2"));
    attach(other, QStringLiteral("别的合同.pdf"));
    // Inserted directly because adding through the window keeps only the part after the last
    // separator and would never store such a name.
    attach(contractId, QStringLiteral("../../越界.txt"), patternBytes(3000));
    auto& w = openContract(QStringLiteral("HT-1"));
    // The list shows the stored name unchanged and only this contract's row; the name is reduced
    // only when the copy's path is built.
    ASSERT_EQ(gridRows(w), (QStringList{QStringLiteral("序|附件文件名称|浏览"), QStringLiteral("1|../../越界.txt|浏览")}));

    testsupport::ShellCalls shell;
    // The number and name columns choose the row, which turns deleting on, but they must not reach
    // the shell.
    for (int c : {0, 1}) {
        w.MSFlexGrid2->clickCell(1, c);
        EXPECT_TRUE(w.Command8->isEnabled());
    }
    EXPECT_TRUE(shell.calls().empty());

    w.MSFlexGrid2->clickCell(1, 2);
    const QString safe = tempCopy(platform::safeBaseName(QStringLiteral("../../越界.txt")));
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls()[0].target, safe);
    EXPECT_EQ(fileBytes(safe), patternBytes(3000));
    // Joined unchanged, ../../ would climb from Temp to the program folder and then to its parent,
    // so the parent is where a stray file would appear.
    EXPECT_FALSE(QFile::exists(QDir(platform::programFolder()).filePath(QStringLiteral("../越界.txt"))));
}

TEST_F(Attachments, DeleteAsksRemovesTheRowAndRenumbers) {
    const int a = attach(contractId, QStringLiteral("a.pdf"));
    const int b = attach(contractId, QStringLiteral("b.pdf"));
    const int c = attach(contractId, QStringLiteral("c.pdf"));
    auto& w = openContract(QStringLiteral("HT-1"));
    // Chooses b.pdf, the middle row, so that its removal must also move a later row up.
    w.MSFlexGrid2->clickCell(2, 1);
    {
        testsupport::Boxes boxes;
        // Answering No must leave both the row and the choice as they were, so that the same
        // button can be pressed again without another click in the grid.
        boxes.expect(QStringLiteral("确认要删除 b.pdf 这个文件？"), Answer::No);
        w.Command8->click();
        EXPECT_TRUE(boxes.allShown());
    }
    EXPECT_TRUE(w.Command8->isEnabled());
    EXPECT_EQ(w.MSFlexGrid2->rows(), 4);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("确认要删除 b.pdf 这个文件？"), Answer::Yes);
        w.Command8->click();
    }
    // The chosen row no longer exists, so deleting is off until another is chosen.
    EXPECT_FALSE(w.Command8->isEnabled());
    EXPECT_EQ(gridRows(w), (QStringList{QStringLiteral("序|附件文件名称|浏览"), QStringLiteral("1|a.pdf|浏览"),
                                        QStringLiteral("2|c.pdf|浏览")}));
    // The number shown for c.pdf changes from 3 to 2, but its ID has to move with it; otherwise
    // the next delete would hit the wrong row.
    EXPECT_EQ(w.MSFlexGrid2->rowData(2), c);
    EXPECT_EQ(stored(b).toString(), QStringLiteral("<no row>"));

    // Row 1 is clicked both times: once a is deleted, c takes its place.
    for (int id : {a, c}) {
        w.MSFlexGrid2->clickCell(1, 0);
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("这个文件？"), Answer::Yes);
        w.Command8->click();
        EXPECT_EQ(stored(id).toString(), QStringLiteral("<no row>"));
    }
    EXPECT_EQ(gridRows(w), QStringList{QStringLiteral("序|附件文件名称|浏览")});
    // With the list empty a click leaves 删除资料 off.
    w.MSFlexGrid2->clickCell(0, 1);
    EXPECT_FALSE(w.Command8->isEnabled());
}

TEST_F(Attachments, NewContractHasNoAttachmentFrameUntilSaved) {
    attach(contractId, QStringLiteral("旧.pdf"));
    auto& w = openContract(QStringLiteral("HT-1"));
    ASSERT_EQ(w.MSFlexGrid2->rows(), 2);
    // The same window is reused, so w stays valid and would still show the old contract's row if
    // the list were not cleared. A new contract has no saved record yet for attachments to belong
    // to.
    openAdd();
    EXPECT_FALSE(w.Frame3->isEnabled());
    EXPECT_EQ(w.MSFlexGrid2->rows(), 1);
}

TEST_F(Attachments, ViewModeOpensAttachmentsButNeitherAddsNorDeletes) {
    attach(contractId, QStringLiteral("扫描件.pdf"), patternBytes(3000));
    // The mode passed here is the only difference from the other tests: the file is opened as
    // usual, while adding and deleting stay off.
    auto& w = openContract(QStringLiteral("HT-1"), QStringLiteral("查看"));
    EXPECT_FALSE(w.Command11->isEnabled());
    w.MSFlexGrid2->clickCell(1, 1);
    EXPECT_FALSE(w.Command8->isEnabled());  // a row chosen offers no delete

    testsupport::ShellCalls shell;
    w.MSFlexGrid2->clickCell(1, 2);
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls()[0].target, tempCopy(QStringLiteral("扫描件.pdf")));
    // Checked again after the open, because a click in that column also selects the row and could
    // turn the button on.
    EXPECT_FALSE(w.Command8->isEnabled());
}
