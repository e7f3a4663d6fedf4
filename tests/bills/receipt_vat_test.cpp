// A receipt finished with a VAT invoice from end to end: the receipt window
// opens the VAT invoice window, the user exports by hand, types the printed
// invoice's number, and the receipt is recorded under it.
#include <QStringDecoder>
#include <QTemporaryDir>

#include "bills/frm增值税发票打印.h"
#include "bills/vat_files.h"
#include "receipts/receipt_window_fixture.h"
#include "vat_window_fixture.h"

using namespace receipttest;

namespace {
QStringList records() {
    db::Query q(QStringLiteral("SELECT 合同收款计划ID, 收款金额, 入库单编号, 票据编号 FROM 合同收款记录 "
                               "WHERE 入库单编号 <> 'BK0' ORDER BY 合同收款计划ID"));
    q.exec();
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1 %2 %3,%4").arg(q.toLongLong(0)).arg(q.dec(1).toString(2), q.text(2), q.text(3));
    return out;
}
}  // namespace

// Extends the receipt fixture with department numbering, export folders and the real VAT window,
// so a click in the receipt window runs the whole path.
class ReceiptWithVat : public ReceiptWindow {
protected:
    void SetUp() override {
        ReceiptWindow::SetUp();
        // Export names are the prefix followed by the counter padded to eight digits, so 888 and 7
        // make the first export 88800000007. The tests depend on both values.
        db::Query(QStringLiteral("UPDATE 设置管理处 SET 编号字 = 888, 起始编号 = 7 WHERE GYD_DH = 'G1'")).exec();
        // Of these paths, "e" receives the document sent by Command1, "b" holds the reply to it,
        // and "m" takes the export made by hand with Command5.
        bills::writeSettingLines(cfg(), {dir_.filePath("e"), dir_.filePath("b"), dir_.filePath("k"), dir_.filePath("m")});
        receipts::billWindows().vatPrinter = bills::openVatInvoice;
    }
    void TearDown() override {
        // The settings file lies in the program folder, outside dir_, so the temporary directory's
        // own cleanup would not reach it.
        QFile::remove(cfg());
        ReceiptWindow::TearDown();
    }
    static QString cfg() { return QDir(platform::programFolder()).filePath(QStringLiteral("一号管理处.Cfg")); }
    QTemporaryDir dir_;
};

TEST_F(ReceiptWithVat, TheTypedInvoiceIsRecordedAndTheExportNumberRaised) {
    // The row's ID is taken before the windows run, so the final query checks this very bill
    // whatever the run changes in it.
    const qint64 id = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000102'");
    testsupport::Boxes boxes;
    testsupport::Modals modals;
    modals
        .then([&](platform::Form& f) {
            auto& w = static_cast<frm合同收款&>(f);
            w.Check6->click();
            prepare(w, "1234.5");
            w.Command16->click();
            // The row already exists before the VAT window opens. It is not final yet: the other
            // tests leave that window through Command3 and then expect no record.
            EXPECT_EQ(records(), QStringList{QStringLiteral("%1 1234.50 BK1,00000102").arg(p1)});
            w.Command4->click();
        })
        .then([&](platform::Form& f) {
            // A dynamic_cast to a reference throws if the second window is some other form, so a
            // wrongly wired bill window fails here.
            auto& w = dynamic_cast<frm增值税发票打印&>(f);
            // The answer has to be queued before the choice is made, because the box comes up
            // while choose() is running.
            boxes.expect(QStringLiteral("您选择了01 增值税普通发票"), platform::Answer::No);
            choose(w.Combo1, QStringLiteral("01 增值税普通发票"));
            w.Command5->click();
            EXPECT_TRUE(QFile::exists(QDir(dir_.filePath("m")).filePath("88800000007.XML")));
            boxes.expect(QStringLiteral("请输入票据编号"));
            w.Command6->click();
            boxes.expect(QStringLiteral("请核对票据入库单编号"));
            w.Text1->setText("00000102");
            // setText does not emit returnPressed, so Enter is simulated here. It is what locates
            // the bill for Command2.
            emit w.Text1->returnPressed();
            w.Command2->click();
        });
    // Both scripted steps run inside this call, so the script must be complete before it and the
    // results are checked after it.
    receipts::openReceipt(QStringLiteral("C1"), QStringLiteral("名称C1"), QStringLiteral("02 财务部"));
    EXPECT_TRUE(modals.allUsed());
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    // One export used up number 7, so the next one must get 8.
    EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'").toInt(), 8);
    db::Query q(QStringLiteral("SELECT 开票日期, 管理处 FROM 票据 WHERE ID = ?"));
    q.bind(id).exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.date(0), QDate::currentDate());
    EXPECT_EQ(q.text(1), "G1");
}

// Command2 must act on the bill located with Enter, not on whatever text the box holds. After the
// overtyping it has to refuse, leaving both bills and the receipt table as they were.
TEST_F(ReceiptWithVat, ANumberTypedOverTheLocatedOneOverwritesNoBill) {
    // 00000099 was issued to another payer.
    bill("BK1", "00000099", {{"开票日期", QDate(2024, 1, 5)}, {"付款人", QStringLiteral("别人")}, {"金额", "5"}});
    testsupport::Boxes boxes;
    testsupport::Modals modals;
    modals
        .then([&](platform::Form& f) {
            auto& w = static_cast<frm合同收款&>(f);
            w.Check6->click();
            prepare(w, "300");
            w.Command16->click();
            w.Command4->click();
        })
        .then([&](platform::Form& f) {
            auto& w = dynamic_cast<frm增值税发票打印&>(f);
            boxes.expect(QStringLiteral("您选择了01 增值税普通发票"), platform::Answer::No);
            choose(w.Combo1, QStringLiteral("01 增值税普通发票"));
            w.Command5->click();
            boxes.expect(QStringLiteral("请输入票据编号"));
            w.Command6->click();
            boxes.expect(QStringLiteral("请核对票据入库单编号"));
            w.Text1->setText("00000102");
            emit w.Text1->returnPressed();
            // Overtyped without Enter, then 打印完成.
            w.Text1->setText("00000099");
            boxes.expect(QStringLiteral("请定位票据"));
            w.Command2->click();
            w.Command3->click();
        });
    receipts::openReceipt(QStringLiteral("C1"), QStringLiteral("名称C1"), QStringLiteral("02 财务部"));
    EXPECT_TRUE(modals.allUsed());
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    // Command16 had stored a row for this receipt. Leaving without a completed invoice must take
    // it back.
    EXPECT_TRUE(records().isEmpty());
    EXPECT_EQ(one("SELECT 付款人 FROM 票据 WHERE 票据编号 = '00000099'"), QStringLiteral("别人"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
    // A null 开票日期 marks the bill as still unissued; the successful run above fills in today's
    // date.
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00000102' AND 开票日期 IS NULL"), 1);
}

TEST_F(ReceiptWithVat, AnIssuedInvoiceThatCannotBeRegisteredGoesToTheLog) {
    // The invoicing software reports an invoice whose number no open book
    // of the department holds free, or the department holds no book at all.
    for (const char* name : {"e", "b"}) QDir(dir_.path()).mkdir(QString::fromLatin1(name));
    const QDir programFolder(platform::programFolder());
    const QString logPrefix = QStringLiteral("收款记录未保存");
    struct Case {
        const char* name;
        QString number;  // as the reply gives it
        // The box giving the reason the invoice could not be matched to a bill.
        QString located;
        QString logged;  // as the log names it
    };
    const QList<Case> cases{
        {"number not free", "00000999", QStringLiteral("票据定位失败，请核对票据的编号是否正确"), "00000999"},
        {"no book", "00000101", QStringLiteral("没有领用过 01 增值税普通发票 票据"), "00000101"},
        // An invoice made, its number not given: found by hand, or logged.
        {"no number", "", QStringLiteral("回写文件内容无法识别：开票结果：成功：1，0，"), QStringLiteral("（号码无法识别）")},
    };
    // Mirrors the department's counter, which SetUp puts at 7 and each export raises by one. The
    // three cases therefore use 88800000007, 88800000008 and 88800000009; a case exporting more or
    // less than once would put the file names below out of step.
    int document = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Old logs are cleared so that exactly one file afterwards proves this case wrote it.
        for (const QString& f : programFolder.entryList({logPrefix + u'*'}, QDir::Files)) QFile::remove(programFolder.filePath(f));
        // The deletion stays in force for the following case too, which fails on the unreadable
        // reply and so expects no message about a missing book.
        if (c.number == "00000101") db::exec(QStringLiteral("DELETE FROM 票据领用清单"));
        const QString documentNo = QStringLiteral("888%1").arg(document++, 8, 10, QChar(u'0'));
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("您选择了01 增值税普通发票"), platform::Answer::No)
            .expect(c.located)
            .expect(QStringLiteral("开票软件已开具增值税发票%1，但未能登记").arg(c.logged));
        testsupport::Modals modals;
        modals
            .then([&](platform::Form& f) {
                auto& w = static_cast<frm合同收款&>(f);
                w.Check6->click();
                prepare(w, "1234.5");
                w.Command16->click();
                w.Command4->click();
            })
            .then([&](platform::Form& f) {
                auto& w = dynamic_cast<frm增值税发票打印&>(f);
                // A reply that never reads is waited on to the end: a limit
                // short enough for a test, with room for a loaded machine.
                w.replyWait = std::chrono::milliseconds(3000);
                choose(w.Combo1, QStringLiteral("01 增值税普通发票"));
                {
                    // Plays the invoicing software, given the document's path, the reply's path
                    // and the reply text. With an empty number the text ends at the last comma.
                    // The inner block keeps it alive while Command1 runs and ends it before the
                    // window is left.
                    vattest::InvoicingSoftware software(
                        QDir(dir_.filePath("e")).filePath(documentNo + ".XML"),
                        QDir(dir_.filePath("b")).filePath(documentNo + QStringLiteral("_开票结果.txt")),
                        QStringLiteral("开票结果：成功：1，0，") + c.number);
                    w.Command1->click();
                }
                w.Command3->click();
            });
        receipts::openReceipt(QStringLiteral("C1"), QStringLiteral("名称C1"), QStringLiteral("02 财务部"));
        EXPECT_TRUE(modals.allUsed());
        // Fatal, because the last shown box is read next and back() on an empty list is undefined.
        ASSERT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        // One box: what happened, what to do, and where the receipt went.
        const QString told = boxes.shown().back().text;
        EXPECT_TRUE(told.contains(QStringLiteral("日志文件"))) << told.toStdString();
        EXPECT_TRUE(records().isEmpty());
        const QStringList logs = programFolder.entryList({logPrefix + u'*'}, QDir::Files);
        ASSERT_EQ(logs.size(), 1);
        QFile log(programFolder.filePath(logs[0]));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        // The log is written in GBK, so reading it as UTF-8 would garble the Chinese text searched
        // for below.
        const QString text = QStringDecoder("GBK").decode(log.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("合同编号=C1"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("票据编号=") + c.logged)) << text.toStdString();
        // The plan ID and amount must be in the log, since the receipt table no longer holds them.
        EXPECT_TRUE(text.contains(QStringLiteral("合同收款计划ID=%1 收款金额=1234.50").arg(p1))) << text.toStdString();
        log.remove();
    }
}
