// Finishing a receipt in the receipt window: recording it against a bill
// written by hand, the print and VAT hand-offs, a write that fails after
// the bill was issued, and electronic invoices.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>

#include "receipt_window_fixture.h"
#include "receipts/item_grid.h"
#include "support/pg_proxy.h"
#include "support/http_server.h"
#include "support/outcome_unknown.h"
#include "support/platform_fakes.h"

using namespace receipttest;
using platform::Answer;
using testsupport::Boxes;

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

QStringList filesLike(const QString& prefix) {
    return QDir(platform::programFolder()).entryList({prefix + u'*'}, QDir::Files);
}

void removeFilesLike(const QString& prefix) {
    for (const QString& f : filesLike(prefix)) QDir(platform::programFolder()).remove(f);
}

}  // namespace

TEST_F(ReceiptWindow, RecordingAgainstABillWrittenByHand) {
    withWindow([&](frm合同收款& w) {
        tickWith(w, 1, "300");
        tickWith(w, 2, "0");
        w.Command5->click();
        pick(w, "F01");
        choose(w.Combo5, QStringLiteral("BK1 增值税普通发票"));
        EXPECT_EQ(w.Combo8->currentText(), QStringLiteral("00000101"));
        choose(w.Combo1, QStringLiteral("转账"));
        Boxes boxes;
        boxes.expect(QStringLiteral("收款记录处理完成！"));
        w.Command1->click();

        // One record: the row with 0 is passed over.
        EXPECT_EQ(records(), QStringList{QStringLiteral("%1 300.00 BK1,00000101").arg(p1)});
        db::Query q(QStringLiteral("SELECT 开票日期, 金额, 税额, 收款方式, 收款人, 管理处, 合同编号, 无需打印票据, 付款人 "
                                   "FROM 票据 WHERE 票据编号 = '00000101'"));
        q.exec();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.date(0), QDate::currentDate());
        EXPECT_EQ(q.dec(1), d("300"));
        EXPECT_EQ(q.dec(2), d("16.98"));
        EXPECT_EQ(q.text(3), QStringLiteral("转账"));
        EXPECT_EQ(q.text(4), QStringLiteral("张三"));
        EXPECT_EQ(q.text(5), "G1");
        EXPECT_EQ(q.text(6), "C1");
        EXPECT_EQ(q.toInt(7), 1);
        EXPECT_EQ(q.text(8), QStringLiteral("甲公司"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = '00000101'"), 1);

        // The panel is closed and emptied, the rows show the receipt, and
        // the next free number of the book is chosen.
        EXPECT_FALSE(w.Picture4->isVisible());
        EXPECT_EQ(w.MSFlexGrid2->rows(), 1);
        EXPECT_EQ(w.Text1[1]->text(), QStringLiteral("0"));
        EXPECT_EQ(planRow(w, 1), (QStringList{"2024-01-10", "600.00", "300.00", "300.00", ""}));
        EXPECT_FALSE(anyTicked(w));
        EXPECT_EQ(w.Combo8->currentText(), QStringLiteral("00000102"));
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, ConfirmationChecksStopBeforeAnythingIsWritten) {
    withWindow([&](frm合同收款& w) {
        Boxes boxes;
        tickWith(w, 1, "100");
        w.Command5->click();
        w.Text1[1]->setText("0");
        boxes.expect(QStringLiteral("合计金额不能为0，请确定收费项目!"));
        w.Command1->click();
        w.Text1[1]->setText("100");
        boxes.expect(QStringLiteral("请选择收款方式!"), Answer::Yes);
        w.Command1->click();
        EXPECT_EQ(boxes.shown()[1].buttons, platform::Buttons::YesNo);
        // A pre-issued bill needs no payment method, but a bill number...
        w.Check2->setChecked(true);
        boxes.expect(QStringLiteral("请选择票据编号!"), Answer::No);
        w.Command1->click();
        // ...and every line its charge item.
        choose(w.Combo5, QStringLiteral("BK1 增值税普通发票"));
        boxes.expect(QStringLiteral("请确定收费项目!"));
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_TRUE(records().isEmpty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);

        // The pre-issued bill then goes through without a payment method.
        pick(w, "F01");
        boxes.expect(QStringLiteral("收款记录处理完成！"));
        w.Command1->click();
        EXPECT_EQ(one("SELECT 预开 FROM 票据 WHERE 票据编号 = '00000101'"), "1");
        EXPECT_EQ(records().size(), 1);
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, ABillNeverExceedsTheMoneyRecorded) {
    int printed = 0;
    receipts::billWindows().templatePrinter = [&](const receipts::TemplatePrint&) { ++printed; };
    withWindow([&](frm合同收款& w) {
        prepare(w, "300");
        choose(w.Combo5, QStringLiteral("BK1 增值税普通发票"));
        // The line's amount raised above the receipt in the item grid.
        using namespace receipts::items;
        w.MSFlexGrid2->clickCell(1, Amount);
        Boxes boxes;
        {
            // More than a number is refused and leaves the line as it was.
            boxes.expect(QStringLiteral("金额“500x”不是数字"));
            typeInto(w.Text4, "500x");
            EXPECT_TRUE(boxes.allShown());
            EXPECT_EQ(w.MSFlexGrid2->textMatrix(1, Amount), QStringLiteral("300.00"));
            EXPECT_EQ(w.Text1[1]->text(), QStringLiteral("300.00"));
        }
        QTest::keyClick(w.Text4, Qt::Key_A, Qt::ControlModifier);  // the refused text typed over
        typeInto(w.Text4, "500");
        ASSERT_EQ(w.Text1[1]->text(), QStringLiteral("500.00"));
        boxes.expect(QStringLiteral("票据金额500.00超过了本次收款合计300.00，请核对！"));
        w.Command1->click();
        w.Check6->click();
        choose(w.Combo2, QStringLiteral("A01 收据"));
        boxes.expect(QStringLiteral("票据金额500.00超过了本次收款合计300.00，请核对！"));
        w.Command16->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(printed, 0);
        EXPECT_TRUE(records().isEmpty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, AProgramMadeNumberIsReservedAndIssuedTogether) {
    withWindow([&](frm合同收款& w) {
        choose(w.Combo2, QStringLiteral("A01 收据"));
        w.Check6->click();
        tickWith(w, 1, "100");
        w.Command5->click();
        choose(w.Combo1, QStringLiteral("现金"));
        Boxes boxes;
        // Refused for the missing item: no number is taken.
        boxes.expect(QStringLiteral("请确定收费项目!"));
        w.Command1->click();
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'A01'"), 0);
        EXPECT_EQ(w.Combo5->currentText(), QStringLiteral("A01 自定义票据"));

        pick(w, "F01");
        boxes.expect(QStringLiteral("收款记录处理完成！"));
        w.Command1->click();
        tickWith(w, 2, "50");
        w.Command5->click();
        pick(w, "F01");
        boxes.expect(QStringLiteral("收款记录处理完成！"));
        w.Command1->click();
        EXPECT_EQ(records(), (QStringList{QStringLiteral("%1 100.00 A01,00000001").arg(p1),
                                          QStringLiteral("%1 50.00 A01,00000002").arg(p2)}));
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'A01' AND 开票日期 IS NULL"), 0);
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, ABillTakenMeanwhileIsNotWrittenOver) {
    withWindow([&](frm合同收款& w) {
        prepare(w);
        choose(w.Combo5, QStringLiteral("BK1 增值税普通发票"));
        // Another workstation issues the listed number first.
        db::exec(QStringLiteral("UPDATE 票据 SET 开票日期 = '2024-01-01', 付款人 = '别人' WHERE 票据编号 = '00000101'"));
        Boxes boxes;
        boxes.expect(QStringLiteral("票据00000101已被使用或作废，请重新选择票据！"));
        w.Command1->click();
        EXPECT_EQ(one("SELECT 付款人 FROM 票据 WHERE 票据编号 = '00000101'"), QStringLiteral("别人"));
        EXPECT_TRUE(records().isEmpty());
        EXPECT_EQ(w.Combo8->currentText(), QStringLiteral("00000102"));
        EXPECT_TRUE(w.Picture4->isVisible());
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, TemplatePrinterHandsBackItsBill) {
    QList<receipts::TemplatePrint> opened;
    QString keyToHandBack;
    receipts::billWindows().templatePrinter = [&](const receipts::TemplatePrint& t) {
        opened << t;
        frm合同收款& w = platform::form<frm合同收款>();
        EXPECT_TRUE(frm合同收款::tagOf(w.Command16).isEmpty());
        if (keyToHandBack.isEmpty()) return;  // closed without printing
        bill("A01", "00000012", {{"开票日期", QDate::currentDate()}, {"金额", w.Text1[1]->text()}});
        frm合同收款::setTag(w.Command16, keyToHandBack);
    };
    withWindow([&](frm合同收款& w) {
        choose(w.Combo2, QStringLiteral("A01 收据"));
        prepare(w);
        // Closed without a bill: nothing is recorded, and the return
        // reloads the rows.
        w.Command16->click();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].code, 2);
        EXPECT_EQ(opened[0].billTypeText, QStringLiteral("A01 收据"));
        EXPECT_TRUE(records().isEmpty());
        EXPECT_FALSE(w.Picture4->isVisible());
        EXPECT_FALSE(anyTicked(w));

        prepare(w, "120");
        keyToHandBack = QStringLiteral("A01,00000012");
        w.Command16->click();
        EXPECT_EQ(records(), QStringList{QStringLiteral("%1 120.00 A01,00000012").arg(p1)});
        EXPECT_EQ(w.billKeyParts(), (QStringList{"A01", "00000012"}));
        EXPECT_EQ(planRow(w, 1), (QStringList{"2024-01-10", "600.00", "120.00", "480.00", ""}));
        EXPECT_FALSE(w.Picture4->isVisible());
        EXPECT_EQ(w.MSFlexGrid2->rows(), 1);

        // A template of bill books opens in book mode.
        choose(w.Combo2, QStringLiteral("B01 收款收据"));
        prepare(w);
        keyToHandBack.clear();
        w.Command16->click();
        ASSERT_EQ(opened.size(), 3);
        EXPECT_EQ(opened[2].code, 3);
        EXPECT_EQ(opened[2].billTypeText, QStringLiteral("B01 收款收据"));
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, PrintChecksAndThePrintExportType) {
    int printed = 0;
    receipts::billWindows().templatePrinter = [&](const receipts::TemplatePrint&) { ++printed; };
    withWindow([&](frm合同收款& w) {
        Boxes boxes;
        w.Combo2->setCurrentIndex(-1);
        w.Check6->click();
        boxes.expect(QStringLiteral("请选择票据类型"));
        w.Command16->click();
        choose(w.Combo2, QStringLiteral("A01 收据"));
        tickWith(w, 1, "1000");
        w.Command5->click();
        boxes.expect(QStringLiteral("请选择收款方式!"));
        w.Command16->click();
        // The amount is there but no item gives it tax.
        w.Check2->setChecked(true);
        boxes.expect(QStringLiteral("请确定收费项目!"));
        w.Command16->click();
        pick(w, "F01");
        choose(w.Combo2, QStringLiteral("09 打印导出"));
        w.Command16->click();
        EXPECT_EQ(printed, 0);
        EXPECT_TRUE(w.Picture4->isVisible());
        // 收款确定 in print mode offers to print.
        choose(w.Combo2, QStringLiteral("A01 收据"));
        boxes.expect(QStringLiteral("是否要开始打印票据？"), Answer::Yes);
        w.Command1->click();
        EXPECT_EQ(printed, 1);
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, VatInvoiceFilledAndCompleted) {
    const qint64 id = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000101'");
    receipts::VatInvoiceFill filled;
    receipts::billWindows().vatPrinter = [&](const receipts::VatInvoiceFill& f) {
        filled = f;
        frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("BK1,00000101,%1").arg(id));
    };
    withWindow([&](frm合同收款& w) {
        w.Check6->click();
        prepare(w, "1234.5");
        using namespace receipts::items;
        w.MSFlexGrid2->clickCell(1, Summary);
        typeInto(w.Text4, "202401,202402,202403,202404,202405,202406,202407");
        w.Text4->hide();
        w.Text5[1]->setText("91310000");
        w.Command16->click();

        EXPECT_EQ(filled.invoiceTypeCaption, QStringLiteral("发票类型：01 增值税普通发票"));
        EXPECT_EQ(filled.officeText, QStringLiteral("G1 一号管理处"));
        EXPECT_EQ(filled.itemRowCount, 2);
        ASSERT_EQ(filled.items.size(), 1);
        EXPECT_EQ(QStringList(filled.items[0].begin(), filled.items[0].end()),
                  (QStringList{QStringLiteral("物业服务"), "202401-07", "", "1", "1164.622642", "1164.62", "0.06",
                               "69.88", "SK01"}));
        EXPECT_EQ(filled.buyer[0], QStringLiteral("甲公司"));
        EXPECT_EQ(filled.buyer[1], "91310000");
        EXPECT_EQ(filled.totalsCaption, QStringLiteral("价税合计：1234.50元     税额：69.88元"));

        EXPECT_EQ(records(), QStringList{QStringLiteral("%1 1234.50 BK1,00000101").arg(p1)});
        db::Query q(QStringLiteral("SELECT 开票日期, 管理处, 税号, 金额, 税额 FROM 票据 WHERE ID = ?"));
        q.bind(id).exec();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.date(0), QDate::currentDate());
        EXPECT_EQ(q.text(1), "G1");
        EXPECT_EQ(q.text(2), "91310000");
        EXPECT_EQ(q.dec(3), d("1234.5"));
        EXPECT_EQ(q.dec(4), d("69.88"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ?", id), 1);
        EXPECT_FALSE(w.Picture4->isVisible());
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, AVatInvoiceStaysRegisteredWhenItsRecordsAreGivenUp) {
    const qint64 id = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000101'");
    receipts::billWindows().vatPrinter = [&](const receipts::VatInvoiceFill&) {
        frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("BK1,00000101,%1").arg(id));
        db::exec(QStringLiteral("ALTER TABLE 合同收款记录 RENAME TO 合同收款记录_停"));
    };
    removeFilesLike(QStringLiteral("收款记录未保存"));
    withWindow([&](frm合同收款& w) {
        w.Check6->click();
        prepare(w, "100");
        ScriptedBoxes boxes([&](const platform::MsgBoxRequest& r) {
            if (!r.text.contains(QStringLiteral("是否重试"))) return Answer::Ok;
            db::exec(QStringLiteral("ALTER TABLE 合同收款记录_停 RENAME TO 合同收款记录"));
            return Answer::Cancel;
        });
        w.Command16->click();
        ASSERT_EQ(boxes.shown.size(), 3);
        EXPECT_EQ(boxes.shown[1], QStringLiteral("增值税发票BK1,00000101已开具并登记，但收款记录未能保存，是否重试？"));
        EXPECT_TRUE(boxes.shown[2].startsWith(QStringLiteral("未保存的收款记录已写入日志文件：")));
        w.Command4->click();
    });
    // The printed invoice is not offered as free again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE ID = ? AND 开票日期 IS NOT NULL", id), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = ?", id), 1);
    EXPECT_TRUE(records().isEmpty());
    EXPECT_EQ(filesLike(QStringLiteral("收款记录未保存")).size(), 1);
    removeFilesLike(QStringLiteral("收款记录未保存"));
}

TEST_F(ReceiptWindow, AVatInvoiceOnABillTakenMeanwhileOverwritesNothing) {
    const qint64 id = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000101'");
    receipts::billWindows().vatPrinter = [&](const receipts::VatInvoiceFill&) {
        frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("BK1,00000101,%1").arg(id));
        // Another station recorded its invoice on the number meanwhile.
        db::exec(QStringLiteral("UPDATE 票据 SET 开票日期 = '2024-01-01', 付款人 = '别人' WHERE 票据编号 = '00000101'"));
    };
    removeFilesLike(QStringLiteral("收款记录未保存"));
    withWindow([&](frm合同收款& w) {
        w.Check6->click();
        prepare(w, "100");
        // One box for the one failure: what failed and where the receipt went.
        Boxes boxes;
        boxes.expect(QStringLiteral("增值税发票BK1,00000101已被使用或作废，本次收款未能登记！\n\n"
                                    "未保存的收款记录已写入日志文件："));
        w.Command16->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(boxes.shown().size(), 1u) << boxes.texts().join('|').toStdString();
        w.Command4->click();
    });
    EXPECT_EQ(one("SELECT 付款人 FROM 票据 WHERE ID = ?", id), QStringLiteral("别人"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据"), 0);
    EXPECT_TRUE(records().isEmpty());
    EXPECT_EQ(filesLike(QStringLiteral("收款记录未保存")).size(), 1);
    removeFilesLike(QStringLiteral("收款记录未保存"));
}

TEST_F(ReceiptWindow, ReceiptRecordsOfAPrintedBillAreRetriedNotLost) {
    const auto breakRecords = [] { db::exec(QStringLiteral("ALTER TABLE 合同收款记录 RENAME TO 合同收款记录_停")); };
    const auto mendRecords = [] { db::exec(QStringLiteral("ALTER TABLE 合同收款记录_停 RENAME TO 合同收款记录")); };
    // The records' table fails while the bill is being printed.
    receipts::billWindows().templatePrinter = [&](const receipts::TemplatePrint&) {
        frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("A01,00000012"));
        breakRecords();
    };
    removeFilesLike(QStringLiteral("收款记录未保存"));
    withWindow([&](frm合同收款& w) {
        choose(w.Combo2, QStringLiteral("A01 收据"));
        prepare(w);
        {
            ScriptedBoxes boxes([&](const platform::MsgBoxRequest& r) {
                if (!r.text.contains(QStringLiteral("是否重试"))) return Answer::Ok;
                mendRecords();
                return Answer::Retry;
            });
            w.Command16->click();
            ASSERT_EQ(boxes.shown.size(), 2);
            EXPECT_TRUE(boxes.shown[0].startsWith(QStringLiteral("错误号: ")));
            EXPECT_EQ(boxes.shown[1], QStringLiteral("票据A01,00000012已开具并登记，但收款记录未能保存，是否重试？"));
        }
        EXPECT_EQ(records(), QStringList{QStringLiteral("%1 100.00 A01,00000012").arg(p1)});

        // Given up, the receipt goes to a log file in the program folder.
        prepare(w, "40");
        {
            ScriptedBoxes boxes([&](const platform::MsgBoxRequest& r) {
                if (!r.text.contains(QStringLiteral("是否重试"))) return Answer::Ok;
                mendRecords();  // for the reload that follows
                return Answer::Cancel;
            });
            w.Command16->click();
            ASSERT_EQ(boxes.shown.size(), 3);
            EXPECT_TRUE(boxes.shown[2].startsWith(QStringLiteral("未保存的收款记录已写入日志文件：")));
        }
        EXPECT_EQ(records().size(), 1);
        const QStringList logs = filesLike(QStringLiteral("收款记录未保存"));
        ASSERT_EQ(logs.size(), 1);
        QFile f(QDir(platform::programFolder()).filePath(logs[0]));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QStringDecoder("GBK").decode(f.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("合同编号=C1 入库单编号=A01 票据编号=00000012")));
        EXPECT_TRUE(text.contains(QStringLiteral("合同收款计划ID=%1 收款金额=40.00\r\n").arg(p1)));
        w.Command4->click();
    });
    removeFilesLike(QStringLiteral("收款记录未保存"));
}

TEST_F(ReceiptWindow, ALostConnectionAfterTheBillIsKeptIsToldByTheRetryBoxAlone) {
    // The bill is committed; the records meet a session the server ended.
    // "没有保存" before the retry would send the user to receive again.
    const qint64 vatId = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000101'");
    receipts::billWindows().templatePrinter = [&](const receipts::TemplatePrint&) {
        bill("A01", "00000012", {{"开票日期", QDate::currentDate()}});
        frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("A01,00000012"));
        db::faults::cutAtStatement(1);
    };
    receipts::billWindows().vatPrinter = [&](const receipts::VatInvoiceFill&) {
        frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("BK1,00000101,%1").arg(vatId));
        // After the invoice's BEGIN, UPDATE, lines and COMMIT.
        db::faults::cutAtStatement(5);
    };
    for (const bool vat : {false, true}) {
        SCOPED_TRACE(vat ? "VAT invoice" : "template bill");
        db::exec(QStringLiteral("DELETE FROM 合同收款记录 WHERE 合同收款计划ID = %1").arg(p1));
        withWindow([&](frm合同收款& w) {
            if (vat) w.Check6->click();
            else choose(w.Combo2, QStringLiteral("A01 收据"));
            prepare(w);
            ScriptedBoxes boxes([](const platform::MsgBoxRequest& r) {
                return r.text.contains(QStringLiteral("是否重试")) ? Answer::Retry : Answer::Ok;
            });
            w.Command16->click();
            db::faults::cutAtStatement(0);
            EXPECT_EQ(boxes.shown, QStringList{(vat ? QStringLiteral("增值税发票BK1,00000101")
                                                    : QStringLiteral("票据A01,00000012")) +
                                               QStringLiteral("已开具并登记，但收款记录未能保存，是否重试？")});
            EXPECT_EQ(records(), QStringList{QStringLiteral("%1 100.00 %2").arg(p1).arg(
                                     vat ? QStringLiteral("BK1,00000101") : QStringLiteral("A01,00000012"))});
            w.Command4->click();
        });
    }
}

TEST_F(ReceiptWindow, AReceiptWhosePlanRowIsGoneGoesToTheLogWithoutARetry) {
    // The contract was deleted while its bill was being printed: no retry
    // can record the receipt, so none is offered and the log keeps it.
    const qint64 vatId = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000101'");
    const auto planGone = [this] { db::exec(QStringLiteral("DELETE FROM 合同收款计划表 WHERE ID = %1").arg(p1)); };
    receipts::billWindows().templatePrinter = [&](const receipts::TemplatePrint&) {
        frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("A01,00000012"));
        planGone();
    };
    receipts::billWindows().vatPrinter = [&](const receipts::VatInvoiceFill&) {
        frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("BK1,00000101,%1").arg(vatId));
        planGone();
    };
    for (const bool vat : {false, true}) {
        SCOPED_TRACE(vat ? "VAT invoice" : "template bill");
        if (count("SELECT COUNT(*) FROM 合同收款计划表 WHERE ID = ?", p1) == 0)
            db::exec(QStringLiteral("INSERT INTO 合同收款计划表 (ID, 合同编号, 收款日期, 收款金额, 余额) "
                                    "VALUES (%1, 'C1', '2024-01-10', 600, 600)")
                         .arg(p1));
        removeFilesLike(QStringLiteral("收款记录未保存"));
        withWindow([&](frm合同收款& w) {
            if (vat) w.Check6->click();
            else choose(w.Combo2, QStringLiteral("A01 收据"));
            prepare(w);
            ScriptedBoxes boxes([](const platform::MsgBoxRequest&) { return Answer::Cancel; });
            w.Command16->click();
            ASSERT_EQ(boxes.shown.size(), 1) << boxes.shown.join('|').toStdString();
            EXPECT_TRUE(boxes.shown[0].startsWith(
                QStringLiteral("收款计划（ID %1）已不存在，合同可能已被删除：收款记录未保存。\n\n%2已开具，"
                               "重试也无法保存这笔收款。\n\n未保存的收款记录已写入日志文件：")
                    .arg(p1)
                    .arg(vat ? QStringLiteral("增值税发票BK1,00000101") : QStringLiteral("票据A01,00000012"))))
                << boxes.shown[0].toStdString();
            w.Command4->click();
        });
        EXPECT_TRUE(records().isEmpty());
        EXPECT_EQ(filesLike(QStringLiteral("收款记录未保存")).size(), 1);
    }
    removeFilesLike(QStringLiteral("收款记录未保存"));
}

TEST_F(ReceiptWindow, ARecordWriteCutOffAtItsCommitIsAskedOfTheServerNeverWrittenAgain) {
    // The server took the COMMIT but its answer never came. Read back over a
    // new session, the records are found and the receipt is done; only when
    // the read cannot be made is the user told to look, once, and the log
    // keeps the receipt for that check. A retry could record the money twice:
    // none is offered either way.
    if (!testsupport::usePostgres()) GTEST_SKIP() << "the relay speaks PostgreSQL's protocol";
    for (const bool readable : {true, false}) {
        // The server is waited for as long as a lock is: briefly here.
        const db::SessionBounds bounds = db::sessionBounds();
        db::SessionBounds brief = bounds;
        brief.lockWait = 1;
        db::setSessionBounds(brief);
        SCOPED_TRACE(readable ? "asked" : "no new session");
        testsupport::PgProxy proxy(connectionString());
        conn().open(proxy.connectionString());
        db::exec(QStringLiteral("DELETE FROM 合同收款记录 WHERE 合同收款计划ID = %1").arg(p1));
        receipts::billWindows().templatePrinter = [&](const receipts::TemplatePrint&) {
            frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("A01,00000012"));
            proxy.cutAtNextCommit();
            proxy.refuseSessions(!readable);
        };
        removeFilesLike(QStringLiteral("收款记录未保存"));
        withWindow([&](frm合同收款& w) {
            choose(w.Combo2, QStringLiteral("A01 收据"));
            prepare(w);
            // The server is back by the time the user has read the box.
            ScriptedBoxes boxes([&](const platform::MsgBoxRequest&) {
                proxy.refuseSessions(false);
                return Answer::Retry;
            });
            w.Command16->click();
            ASSERT_TRUE(proxy.commitCut());
            if (readable) {
                EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join('|').toStdString();
                EXPECT_EQ(planRow(w, 1), (QStringList{"2024-01-10", "600.00", "100.00", "500.00", ""}));
            } else {
                // One box: the bill, the cut-off write and where the receipt went.
                ASSERT_EQ(boxes.shown.size(), 1) << boxes.shown.join('|').toStdString();
                EXPECT_TRUE(boxes.shown[0].startsWith(QStringLiteral("票据A01,00000012已开具。")))
                    << boxes.shown[0].toStdString();
                EXPECT_TRUE(boxes.shown[0].contains(QStringLiteral("本次操作可能已经保存，请核对后再操作")))
                    << boxes.shown[0].toStdString();
                EXPECT_TRUE(boxes.shown[0].contains(
                    QStringLiteral("\n\n收款记录可能已经保存，请核对；这笔收款已写入日志文件：")))
                    << boxes.shown[0].toStdString();
            }
            w.Command4->click();
        });
        db::setSessionBounds(bounds);
        conn().open(connectionString());
        EXPECT_EQ(records(), QStringList{QStringLiteral("%1 100.00 A01,00000012").arg(p1)});
        EXPECT_EQ(filesLike(QStringLiteral("收款记录未保存")).size(), readable ? 0 : 1);
        removeFilesLike(QStringLiteral("收款记录未保存"));
    }
}

TEST_F(ReceiptWindow, AVatInvoiceWhoseRegisterCommitLostItsAnswerIsReadBackAndItsReceiptRecorded) {
    // The invoice's register side was kept, its answer lost: read back, the
    // receipt goes on to be recorded as after any commit.
    if (!testsupport::usePostgres()) GTEST_SKIP() << "the relay speaks PostgreSQL's protocol";
    const qint64 id = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000101'");
    testsupport::PgProxy proxy(connectionString());
    conn().open(proxy.connectionString());
    receipts::billWindows().vatPrinter = [&](const receipts::VatInvoiceFill&) {
        frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("BK1,00000101,%1").arg(id));
        proxy.cutAtNextCommit();
    };
    removeFilesLike(QStringLiteral("收款记录未保存"));
    withWindow([&](frm合同收款& w) {
        w.Check6->click();
        prepare(w);
        ScriptedBoxes boxes([](const platform::MsgBoxRequest&) { return Answer::Cancel; });
        w.Command16->click();
        ASSERT_TRUE(proxy.commitCut());
        EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join('|').toStdString();
        EXPECT_EQ(planRow(w, 1), (QStringList{"2024-01-10", "600.00", "100.00", "500.00", ""}));
        w.Command4->click();
    });
    conn().open(connectionString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE ID = ? AND 开票日期 IS NOT NULL", id), 1);
    EXPECT_EQ(records(), QStringList{QStringLiteral("%1 100.00 BK1,00000101").arg(p1)});
    EXPECT_TRUE(filesLike(QStringLiteral("收款记录未保存")).isEmpty());
}

// The COMMIT that issues the bill never reaches the server, and before the
// program asks what became of it another station, offered the same free
// number, issues it with its own payer and amount and records its receipt.
// The program is told by the server that its own work was not kept: it says
// so, and the other station's bill and receipt stay as that station saved
// them.
TEST_F(ReceiptWindow, AReceiptWhoseCommitWasNotTakenIsNotToldSavedOnTheBillAnotherStationTook) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "only a server's COMMIT can go untaken";
    int pressed = 0;
    const auto act = [&] {
        withWindow([&](frm合同收款& w) {
            prepare(w);
            choose(w.Combo5, QStringLiteral("BK1 增值税普通发票"));
            ASSERT_EQ(w.Combo8->currentText(), QStringLiteral("00000101"));
            pressed = db::faults::statementsSent();
            w.Command1->click();
            w.Command4->click();
        });
    };
    QString theirs;
    const QStringList boxes = testsupport::boxesWhenACommitIsNotTaken(
        act, pressed,
        [&](db::Connection& other) {
            anotherStationIssues(other, QStringLiteral("BK1"), QStringLiteral("00000101"), p2);
            theirs = billWithReceipts(QStringLiteral("BK1"), QStringLiteral("00000101"), other);
        },
        [] { forgetWindow(); });
    ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes[0].contains(db::connectionLostMessage())) << boxes[0].toStdString();
    EXPECT_EQ(billWithReceipts(QStringLiteral("BK1"), QStringLiteral("00000101")), theirs);
    EXPECT_TRUE(theirs.contains(QStringLiteral("乙公司 999.00"))) << theirs.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 合同收款计划ID = ?", p1), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 1);
}

// The invoicing software has printed the invoice; the COMMIT that registers
// it never reaches the server, and another station registers its own
// invoice on the same row before the program asks. The invoice of this
// station stands unregistered: the user is told so, a retry does not write
// over the other's, and the receipt goes to the log.
TEST_F(ReceiptWindow, AVatInvoiceWhoseRegisterCommitWasNotTakenLeavesTheRowAnotherStationTook) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "only a server's COMMIT can go untaken";
    const qint64 id = count("SELECT ID FROM 票据 WHERE 票据编号 = '00000101'");
    int handedBack = 0;
    receipts::billWindows().vatPrinter = [&](const receipts::VatInvoiceFill&) {
        frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("BK1,00000101,%1").arg(id));
        handedBack = db::faults::statementsSent();
    };
    const auto act = [&] {
        withWindow([&](frm合同收款& w) {
            w.Check6->click();
            prepare(w);
            w.Command16->click();
            w.Command4->click();
        });
    };
    removeFilesLike(QStringLiteral("收款记录未保存"));
    QString theirs;
    const QStringList boxes = testsupport::boxesWhenACommitIsNotTaken(
        act, handedBack,
        [&](db::Connection& other) {
            anotherStationIssues(other, QStringLiteral("BK1"), QStringLiteral("00000101"), p2);
            theirs = billWithReceipts(QStringLiteral("BK1"), QStringLiteral("00000101"), other);
        },
        [] { forgetWindow(); },
        [](const platform::MsgBoxRequest& r) {
            return r.text.contains(QStringLiteral("是否重试")) ? Answer::Retry : Answer::Ok;
        });
    // The retry box alone tells that the printed invoice was not
    // registered; the retry finds the row taken and the log keeps the
    // receipt.
    ASSERT_EQ(boxes.size(), 2) << boxes.join('|').toStdString();
    EXPECT_EQ(boxes[0], QStringLiteral("增值税发票BK1,00000101已开具，但未能登记，是否重试？"));
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("增值税发票BK1,00000101已被使用或作废，本次收款未能登记！\n\n"
                                                         "未保存的收款记录已写入日志文件：")))
        << boxes[1].toStdString();
    EXPECT_EQ(billWithReceipts(QStringLiteral("BK1"), QStringLiteral("00000101")), theirs);
    EXPECT_TRUE(theirs.contains(QStringLiteral("乙公司 999.00"))) << theirs.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 合同收款计划ID = ?", p1), 0);
    EXPECT_EQ(filesLike(QStringLiteral("收款记录未保存")).size(), 1);
    removeFilesLike(QStringLiteral("收款记录未保存"));
}

namespace {

// Row 1 as loaded owes 600; another station has received all of it since.
const QString kRowOneReceived = QStringLiteral(
    "计划收款日期为 2024-01-10 的收款计划已被其他用户收款，现余额 0.00，本次收款没有保存！\n\n请按新的余额重新收款。");

}  // namespace

TEST_F(ReceiptWindow, AReceiptOnARowReceivedMeanwhileIsRefusedBeforeItTakesABill) {
    int printerOpened = 0;
    receipts::billWindows().templatePrinter = [&](const receipts::TemplatePrint&) { ++printerOpened; };
    struct Case {
        const char* name;
        std::function<void(frm合同收款&)> prepareBill;
        QPushButton* frm合同收款::*button;
        const char* billsTaken;  // counts the bills the receipt would have used
    };
    const QList<Case> cases{
        {"bill book, recorded without printing",
         [](frm合同收款& w) {
             prepare(w, "600");
             choose(w.Combo5, QStringLiteral("BK1 增值税普通发票"));
         },
         &frm合同收款::Command1, "SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'BK1' AND 开票日期 IS NOT NULL"},
        {"program-numbered, recorded without printing",
         [](frm合同收款& w) {
             choose(w.Combo2, QStringLiteral("A01 收据"));
             w.Check6->click();
             prepare(w, "600");
         },
         &frm合同收款::Command1, "SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'A01'"},
        {"template printer",
         [](frm合同收款& w) {
             choose(w.Combo2, QStringLiteral("A01 收据"));
             prepare(w, "600");
         },
         &frm合同收款::Command16, "SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'A01'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::exec(QStringLiteral("DELETE FROM 合同收款记录 WHERE 合同收款计划ID = %1").arg(p1));
        withWindow([&](frm合同收款& w) {
            c.prepareBill(w);
            // The other station receives between the loading and the press.
            record(p1, "600");
            Boxes boxes;
            boxes.expect(kRowOneReceived);
            (w.*c.button)->click();
            EXPECT_TRUE(records().isEmpty());
            EXPECT_EQ(count(QString::fromUtf8(c.billsTaken)), 0);
            // The rows as they stand now, with the bill panel closed.
            EXPECT_EQ(planRow(w, 1), (QStringList{"2024-01-10", "600.00", "600.00", "0.00", ""}));
            EXPECT_FALSE(anyTicked(w));
            EXPECT_FALSE(w.Picture4->isVisible());
            w.Command4->click();
        });
    }
    EXPECT_EQ(printerOpened, 0);
}

TEST_F(ReceiptWindow, ARowReceivedWhileTheBillWasPrintedLeavesTheReceiptInTheLog) {
    // The check before the hand-off passed; the other station received on
    // the row while the bill was being printed.
    receipts::billWindows().templatePrinter = [&](const receipts::TemplatePrint&) {
        bill("A01", "00000012", {{"开票日期", QDate::currentDate()}});
        frm合同收款::setTag(platform::form<frm合同收款>().Command16, QStringLiteral("A01,00000012"));
        record(p1, "600");
    };
    removeFilesLike(QStringLiteral("收款记录未保存"));
    withWindow([&](frm合同收款& w) {
        choose(w.Combo2, QStringLiteral("A01 收据"));
        prepare(w, "600");
        ScriptedBoxes boxes([](const platform::MsgBoxRequest&) { return Answer::Ok; });
        w.Command16->click();
        ASSERT_EQ(boxes.shown.size(), 1) << boxes.shown.join('|').toStdString();
        EXPECT_TRUE(boxes.shown[0].startsWith(kRowOneReceived +
                                              QStringLiteral("\n\n票据A01,00000012已开具，重试也无法保存这笔收款。"
                                                             "\n\n未保存的收款记录已写入日志文件：")))
            << boxes.shown[0].toStdString();
        EXPECT_TRUE(records().isEmpty());
        EXPECT_EQ(planRow(w, 1), (QStringList{"2024-01-10", "600.00", "600.00", "0.00", ""}));
        w.Command4->click();
    });
    EXPECT_EQ(filesLike(QStringLiteral("收款记录未保存")).size(), 1);
    removeFilesLike(QStringLiteral("收款记录未保存"));
}

class ElectronicInvoice : public ReceiptWindow {
protected:
    void SetUp() override {
        ReceiptWindow::SetUp();
        server.setHandler([this](const testsupport::HttpServer::Request& r) {
            testsupport::HttpServer::Reply reply;
            const bool ticket = r.path.startsWith("/ticket");
            reply.body = ticket ? ticketReply : invoiceReply;
            reply.contentType = ticket ? ticketType : invoiceType;
            return reply;
        });
        row("系统设置表", {{"名称", QStringLiteral("获取PC小票接口")}, {"值", server.url("/ticket?key=secret")}});
        row("系统设置表", {{"名称", QStringLiteral("电子发票PC开票接口")}, {"值", server.url("/invoice")}});
        for (const char* prefix : {"获取PC小票失败", "电子发票请求失败"}) removeFilesLike(QString::fromUtf8(prefix));
    }
    // The panel ready for an electronic invoice of 100 with F01.
    static void ready(frm合同收款& w) {
        choose(w.Combo2, QStringLiteral("02 电子发票"));
        prepare(w);
        w.Option2[0]->click();
        w.Text1[4]->setText("13800000000");
        w.Text1[5]->setText("a@b.c");
    }

    testsupport::HttpServer server;
    QByteArray ticketReply = "{\"code\":\"100\",\"ticket\":\"PC0001\"}";
    QByteArray invoiceReply = "{\"code\":\"100\"}";
    QByteArray ticketType = "text/plain; charset=utf-8";
    QByteArray invoiceType = "text/plain; charset=utf-8";
};

TEST_F(ElectronicInvoice, IssuedForTheTicketOfTheService) {
    withWindow([&](frm合同收款& w) {
        ready(w);
        Boxes boxes;
        boxes.expect(QStringLiteral("收款处理完成，电子发票已开具！"));
        w.Command1->click();
        ASSERT_EQ(server.requests().size(), 2);
        EXPECT_TRUE(server.requests()[0].body.isEmpty());
        EXPECT_EQ(server.requests()[1].body, "pjbh=PC0001");
        EXPECT_EQ(one("SELECT 票据类型编号 FROM 票据入库单 WHERE 入库单编号 = 'PC小票'"), "02");
        db::Query q(QStringLiteral("SELECT 开票日期, 预开, 无需打印票据, 手机号码, 邮箱地址, 金额 FROM 票据 "
                                   "WHERE 入库单编号 = 'PC小票' AND 票据编号 = 'PC0001'"));
        q.exec();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.date(0), QDate::currentDate());
        EXPECT_EQ(q.toInt(1), 0);
        EXPECT_EQ(q.toInt(2), 0);
        EXPECT_EQ(q.text(3), "13800000000");
        EXPECT_EQ(q.text(4), "a@b.c");
        EXPECT_EQ(q.dec(5), d("100"));
        EXPECT_EQ(records(), QStringList{QStringLiteral("%1 100.00 PC小票,PC0001").arg(p1)});
        EXPECT_TRUE(w.Text1[4]->text().isEmpty());
        EXPECT_EQ(w.Text1[5]->text(), "a@b.c");
        EXPECT_FALSE(w.Picture4->isVisible());
        EXPECT_TRUE(w.isEnabled());

        // A second invoice adds no second book row.
        ticketReply = "{\"code\":\"100\",\"ticket\":\"PC0002\"}";
        ready(w);
        boxes.expect(QStringLiteral("收款处理完成，电子发票已开具！"));
        w.Command1->click();
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据入库单 WHERE 入库单编号 = 'PC小票'"), 1);
        w.Command4->click();
    });
}

TEST_F(ElectronicInvoice, NoTicketIsAskedForOnARowReceivedMeanwhile) {
    withWindow([&](frm合同收款& w) {
        ready(w);
        record(p1, "100");
        Boxes boxes;
        boxes.expect(QStringLiteral("计划收款日期为 2024-01-10 的收款计划已被其他用户收款，现余额 500.00，"
                                    "本次收款没有保存！\n\n请按新的余额重新收款。"));
        w.Command1->click();
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_TRUE(records().isEmpty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'PC小票'"), 0);
        EXPECT_EQ(planRow(w, 1), (QStringList{"2024-01-10", "600.00", "100.00", "500.00", ""}));
        w.Command4->click();
    });
}

TEST_F(ElectronicInvoice, ContactAndBillTypeChecks) {
    withWindow([&](frm合同收款& w) {
        ready(w);
        struct Case {
            QString billType, mobile, email, message;
        };
        const QList<Case> cases = {
            {"01 增值税普通发票", "138", "", "您目前开具的是电子发票，\n票据类型请选择电子发票！"},
            {"02 电子发票", " ", " ", "请输入手机号码或E_Mail地址！"},
            {"02 电子发票", "138", "ab.c", "请输入合法EMail地址！"},
        };
        Boxes boxes;
        for (const Case& c : cases) {
            w.Combo2->setCurrentIndex(w.Combo2->findText(c.billType));
            w.Text1[4]->setText(c.mobile);
            w.Text1[5]->setText(c.email);
            boxes.expect(c.message);
            w.Command1->click();
        }
        w.Text1[3]->setText("0");
        boxes.expect(QStringLiteral("合计税额不能为0，请确定收费项目!"));
        w.Command1->click();
        EXPECT_TRUE(server.requests().isEmpty());
        w.Command4->click();
    });
}

TEST_F(ElectronicInvoice, ATicketRefusedIsLoggedWithoutItsKey) {
    ticketReply = "{\"code\":\"500\",\"msg\":\"余额不足\"}";
    withWindow([&](frm合同收款& w) {
        ready(w);
        Boxes boxes;
        boxes.expect(QStringLiteral("获取PC小票失败，请重新开具电子发票！"));
        w.Command1->click();
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'PC小票'"), 0);
        EXPECT_TRUE(records().isEmpty());
        EXPECT_TRUE(w.Picture4->isVisible());
        db::Query q(QStringLiteral("SELECT operation, requestUrl, method, params, result FROM API日志记录"));
        q.exec();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.text(0), QStringLiteral("PC合同开票"));
        EXPECT_EQ(q.text(1), server.url("/ticket"));
        EXPECT_EQ(q.text(2), "POST");
        EXPECT_EQ(q.text(3), QStringLiteral("C1  CzyDH=E1"));
        EXPECT_EQ(q.text(4), QString::fromUtf8(ticketReply));
        const QStringList logs = filesLike(QStringLiteral("获取PC小票失败"));
        ASSERT_EQ(logs.size(), 1);
        QFile f(QDir(platform::programFolder()).filePath(logs[0]));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QStringDecoder("GBK").decode(f.readAll()), QString::fromUtf8(ticketReply) + "\r\n");

        // An empty reply is neither logged nor recorded.
        ticketReply.clear();
        boxes.expect(QStringLiteral("获取PC小票失败，请重新开具电子发票！"));
        w.Command1->click();
        EXPECT_EQ(count("SELECT COUNT(*) FROM API日志记录"), 1);
        EXPECT_EQ(filesLike(QStringLiteral("获取PC小票失败")).size(), 1);
        w.Command4->click();
    });
}

TEST_F(ElectronicInvoice, RepliesThatReportFailureAreNotTakenForSuccess) {
    // A portal's login page that a proxy answers with in the service's
    // place; its style sheet says "width:100%".
    const QByteArray portal = "<!DOCTYPE html><html><head><style>table{width:100%}</style></head>"
                              "<body>\xe8\xaf\xb7\xe7\x99\xbb\xe5\xbd\x95</body></html>";
    const QByteArray plain = "text/plain; charset=utf-8";
    withWindow([&](frm合同收款& w) {
        // An empty or unreadable ticket, a code other than 100 or no code at
        // all whatever the message says, an HTML page however it is
        // declared: the ticket failure, logged, and nothing written; the
        // panel stays as it was.
        ready(w);
        const QList<QPair<QByteArray, QByteArray>> replies = {
            {"{\"code\":\"100\",\"pjbh\":\"\"}", plain},
            {"{\"code\":\"100\",\"pjbh\":\"PC 0001\"}", plain},
            {"{\"code\":\"500\",\"msg\":\"超过100次\"}", plain},
            {"{\"errcode\":\"500\",\"msg\":\"今日请求超过100次\"}", plain},
            {portal, "text/html; charset=utf-8"},
            {portal, plain},
        };
        for (const auto& [reply, type] : replies) {
            SCOPED_TRACE(reply.toStdString());
            ticketReply = reply;
            ticketType = type;
            const qsizetype asked = server.requests().size();
            const int logged = count("SELECT COUNT(*) FROM API日志记录");
            Boxes boxes;
            boxes.expect(QStringLiteral("获取PC小票失败，请重新开具电子发票！"));
            w.Command1->click();
            EXPECT_TRUE(boxes.allShown());
            EXPECT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(server.requests().size(), asked + 1);  // no invoice request
            EXPECT_EQ(count("SELECT COUNT(*) FROM API日志记录"), logged + 1);
            EXPECT_GE(count("SELECT COUNT(*) FROM API日志记录 WHERE result = ?", QString::fromUtf8(reply)), 1);
            EXPECT_TRUE(w.Picture4->isVisible());
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'PC小票'"), 0);
        EXPECT_TRUE(records().isEmpty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM API日志记录 WHERE operation = 'PC合同开票'"), replies.size());
        EXPECT_FALSE(filesLike(QStringLiteral("获取PC小票失败")).isEmpty());

        // An invoice refused with "100" in its message, or answered by the
        // portal, is a failure too, and goes to its log file.
        ticketType = plain;
        const QList<QPair<QByteArray, QByteArray>> invoiceReplies = {
            {"{\"code\":\"300\",\"msg\":\"余额不足100元\"}", plain},
            {portal, "text/html"},
        };
        int n = 0;
        for (const auto& [reply, type] : invoiceReplies) {
            SCOPED_TRACE(reply.toStdString());
            ticketReply = QStringLiteral("{\"code\":\"100\",\"pjbh\":\"PC000%1\"}").arg(++n).toUtf8();
            invoiceReply = reply;
            invoiceType = type;
            removeFilesLike(QStringLiteral("电子发票请求失败"));
            if (!w.Picture4->isVisible()) ready(w);
            Boxes boxes;
            boxes.expect(QStringLiteral("电子发票请求失败！\n请到已开票据查询点击【票据补开】按钮！"));
            w.Command1->click();
            EXPECT_TRUE(boxes.allShown());
            EXPECT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(filesLike(QStringLiteral("电子发票请求失败")).size(), 1);
        }
        w.Command4->click();
    });
}

TEST_F(ElectronicInvoice, AFailedRequestIsOneMessageSayingWhatFailed) {
    const auto setAddress = [](const QString& name, const QString& address) {
        db::Query(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = ?")).bind(address).bind(name).exec();
    };
    // An address where nothing listens any more.
    QString gone;
    {
        testsupport::HttpServer closed;
        gone = closed.url(QStringLiteral("/gone"));
    }
    withWindow([&](frm合同收款& w) {
        ready(w);
        setAddress(QStringLiteral("获取PC小票接口"), gone);
        Boxes boxes;
        boxes.expect(QStringLiteral("获取PC小票失败，请重新开具电子发票！"));
        w.Command1->click();
        ASSERT_EQ(boxes.shown().size(), 1u) << boxes.texts().join('|').toStdString();
        // The box says why: the reason the request got no reply.
        EXPECT_GT(boxes.shown()[0].text.size(), QStringLiteral("获取PC小票失败，请重新开具电子发票！").size());
        EXPECT_EQ(count("SELECT COUNT(*) FROM API日志记录"), 0);
        EXPECT_TRUE(w.Picture4->isVisible());

        // The ticket comes, the invoice request gets no reply: the bill is
        // kept for the reissue, and one box says so.
        setAddress(QStringLiteral("获取PC小票接口"), server.url("/ticket"));
        setAddress(QStringLiteral("电子发票PC开票接口"), gone);
        boxes.clear();
        boxes.expect(QStringLiteral("电子发票请求失败！\n请到已开票据查询点击【票据补开】按钮！"));
        w.Command1->click();
        ASSERT_EQ(boxes.shown().size(), 1u) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(records(), QStringList{QStringLiteral("%1 100.00 PC小票,PC0001").arg(p1)});
        EXPECT_TRUE(filesLike(QStringLiteral("电子发票请求失败")).isEmpty());
        w.Command4->click();
    });
}

TEST_F(ElectronicInvoice, AFailedInvoiceRequestKeepsTheBillForTheReissue) {
    invoiceReply = "{\"code\":\"300\"}";
    withWindow([&](frm合同收款& w) {
        ready(w);
        Boxes boxes;
        boxes.expect(QStringLiteral("电子发票请求失败！\n请到已开票据查询点击【票据补开】按钮！"));
        w.Command1->click();
        EXPECT_EQ(records(), QStringList{QStringLiteral("%1 100.00 PC小票,PC0001").arg(p1)});
        EXPECT_EQ(filesLike(QStringLiteral("电子发票请求失败")).size(), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM API日志记录"), 0);
        EXPECT_FALSE(w.Picture4->isVisible());
        w.Command4->click();
    });
}

TEST_F(ElectronicInvoice, AnErrorPageOrARedirectIsNeverTheServicesSuccess) {
    // A gateway's error page names its host, 10.0.0.100; another host that
    // a redirect points at says {"code":"100"}. Neither is the service.
    testsupport::HttpServer elsewhere;
    elsewhere.setReply(200, "{\"code\":\"100\"}");
    const QByteArray gateway = "<html><body>502 Bad Gateway: 10.0.0.100 did not answer</body></html>";
    bool redirectInvoice = false;
    server.setHandler([&](const testsupport::HttpServer::Request& r) {
        testsupport::HttpServer::Reply reply;
        if (r.path.startsWith("/ticket") && !redirectInvoice) {
            reply.status = 502;
            reply.body = gateway;
            reply.contentType = "text/html";
        } else if (r.path.startsWith("/ticket")) {
            reply.body = ticketReply;
        } else {
            reply.status = 307;
            reply.headers = {{"Location", elsewhere.url(QStringLiteral("/invoice")).toUtf8()}};
        }
        return reply;
    });
    withWindow([&](frm合同收款& w) {
        ready(w);
        Boxes boxes;
        boxes.expect(QStringLiteral("获取PC小票失败，请重新开具电子发票！"));
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'PC小票'"), 0);
        EXPECT_EQ(one("SELECT result FROM API日志记录 WHERE operation = 'PC合同开票'"), QString::fromUtf8(gateway));

        redirectInvoice = true;
        boxes.expect(QStringLiteral("电子发票请求失败！\n请到已开票据查询点击【票据补开】按钮！"));
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_TRUE(elsewhere.requests().isEmpty());
        w.Command4->click();
    });
}

// ---------------------------------------------------------------- procedures no control calls

TEST_F(ReceiptWindow, ScanToPayOnceItsAddressIsRead) {
    row("收款方式列表", {{"收款方式", QStringLiteral("微信支付")}});
    row("系统设置表", {{"名称", QStringLiteral("扫码支付接口URL")}, {"值", "https://pay.example/scan"}});
    withWindow([&](frm合同收款& w) {
        prepare(w, "80");
        // Nothing has read the address: scan-to-pay stays off.
        choose(w.Combo1, QStringLiteral("微信支付"));
        EXPECT_FALSE(w.Command26->isEnabled());
        EXPECT_TRUE(w.Command1->isEnabled());
        w.获取扫码支付接口设置();
        choose(w.Combo1, QStringLiteral("微信支付"));
        EXPECT_TRUE(w.Command26->isEnabled());
        EXPECT_FALSE(w.Command1->isEnabled());
        w.Command26->click();
        EXPECT_TRUE(w.Picture7->isVisible());
        EXPECT_EQ(w.Text12[1]->text(), w.Text1[1]->text());
        EXPECT_TRUE(w.Text12[0]->text().isEmpty());
        w.Command19->click();
        EXPECT_FALSE(w.Picture7->isVisible());
        choose(w.Combo1, QStringLiteral("现金"));
        EXPECT_FALSE(w.Command26->isEnabled());
        EXPECT_TRUE(w.Command1->isEnabled());
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, TheTickedRowsLeaveThePlanGrid) {
    withWindow([&](frm合同收款& w) {
        platform::FlexGrid& g = *w.MSFlexGrid1;
        ASSERT_EQ(g.rows(), 4);
        g.setTicked(2, 1, true);
        w.自定义票据最终处理();
        ASSERT_EQ(g.rows(), 3);
        EXPECT_EQ(planRow(w, 1)[0], "2024-01-10");
        EXPECT_EQ(planRow(w, 2)[0], "2024-03-10");
        EXPECT_EQ(g.textMatrix(2, 0), "2");
        EXPECT_TRUE(g.isVisible());
        g.setTicked(1, 1, true);
        w.自定义票据最终处理();
        ASSERT_EQ(g.rows(), 2);
        EXPECT_EQ(planRow(w, 1)[0], "2024-03-10");
        EXPECT_EQ(g.textMatrix(1, 0), "1");
        // The last row is not removed but the grid cut to its heading.
        g.setTicked(1, 1, true);
        w.自定义票据最终处理();
        EXPECT_EQ(g.rows(), 1);
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, AnIssueReplyCarryingTheInvoiceSavesItsBill) {
    const auto replyWith = [](const QString& xml) {
        return QStringLiteral("<reply><code>0000</code><content>") + QString::fromLatin1(xml.toUtf8().toBase64()) +
               QStringLiteral("</content></reply>");
    };
    const QString issued = replyWith(QStringLiteral(
        "<FPQQLSH>Q1</FPQQLSH><FP_DM>044031900111</FP_DM><FP_HM>12345678</FP_HM><JYM>999</JYM>"
        "<PDF_URL><![CDATA[[https://inv.example/a.pdf]]]></PDF_URL><SP_URL>[https://inv.example/s]</SP_URL>"));
    withWindow([&](frm合同收款& w) {
        prepare(w, "100");
        // No content, or content without an invoice number: nothing saved.
        EXPECT_FALSE(w.电子发票开具成功处理(QStringLiteral("{\"code\":\"100\"}")));
        EXPECT_FALSE(w.电子发票开具成功处理(replyWith(QStringLiteral("<FP_DM>0440</FP_DM>"))));
        // Nor does one whose number or code could not be a bill's.
        EXPECT_FALSE(w.电子发票开具成功处理(replyWith(QStringLiteral("<FP_DM>0440</FP_DM><FP_HM>123 45</FP_HM>"))));
        EXPECT_FALSE(w.电子发票开具成功处理(replyWith(QStringLiteral("<FP_DM>a&amp;b</FP_DM><FP_HM>12345</FP_HM>"))));
        EXPECT_FALSE(w.电子发票开具成功处理(replyWith(QStringLiteral("<FP_HM>12345678</FP_HM>"))));
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 0);

        EXPECT_TRUE(w.电子发票开具成功处理(issued));
        db::Query q(QStringLiteral("SELECT PDFURL, SPURL, 金额 FROM 票据 WHERE 入库单编号 = '044031900111' "
                                   "AND 票据编号 = '12345678'"));
        q.exec();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.text(0), "https://inv.example/a.pdf");
        EXPECT_EQ(q.text(1), "https://inv.example/s");
        EXPECT_EQ(q.dec(2), d("100"));
        EXPECT_EQ(records(), QStringList{QStringLiteral("%1 100.00 044031900111,12345678").arg(p1)});
        EXPECT_FALSE(w.Picture4->isVisible());

        // Its PDF opens through the shell.
        testsupport::ShellCalls shell;
        w.OpenInvoicePdf(QStringLiteral("044031900111"), QStringLiteral("12345678"));
        w.OpenInvoicePdf(QStringLiteral("044031900111"), QStringLiteral("00000000"));
        ASSERT_EQ(shell.calls().size(), 1u);
        EXPECT_EQ(shell.calls()[0].target, "https://inv.example/a.pdf");
        w.Command4->click();
    });
}

TEST_F(ReceiptWindow, TheShellOpensOnlyWebAddressesAndLocalFiles) {
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("发票.pdf"));
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct Case {
        QString target;
        bool opened;
    };
    const QList<Case> cases = {
        {"https://inv.example/a.pdf", true},
        {"HTTP://inv.example/a.pdf", true},
        {local, true},
        {QUrl::fromLocalFile(local).toString(), true},
        {"javascript:alert(1)", false},
        {"ftp://inv.example/a.pdf", false},
        {"mailto:a@b.c", false},
        {"\\\\server\\share\\a.pdf", false},
        {"file://server/share/a.pdf", false},
        {dir.filePath("none.pdf"), false},
        {dir.path(), false},
        {"http://", false},
        {"", false},
        // What is opened is what was checked: no blanks, line ends, second
        // lines or user info.
        {" https://inv.example/a.pdf", false},
        {"https://inv.example/a.pdf\r\n", false},
        {"https://inv.example/a.pdf\nfile:///etc/passwd", false},
        {"http://inv.example/6 7.pdf", false},
        {"http://user:pass@inv.example/a.pdf", false},
        {" " + local, false},
    };
    withWindow([&](frm合同收款& w) {
        for (const Case& c : cases) {
            testsupport::ShellCalls shell;
            ScriptedBoxes boxes([](const platform::MsgBoxRequest&) { return Answer::Ok; });
            EXPECT_EQ(w.ShellOpenFile(c.target), c.opened) << c.target.toStdString();
            ASSERT_EQ(shell.calls().size(), c.opened ? 1u : 0u) << c.target.toStdString();
            if (c.opened)
                EXPECT_EQ(shell.calls()[0].target,
                          c.target.startsWith(u'H')       ? QStringLiteral("http://inv.example/a.pdf")
                          : c.target.startsWith(u"file:") ? local
                                                          : c.target);
            EXPECT_EQ(boxes.shown.size(), c.opened ? 0 : 1) << c.target.toStdString();
        }
        w.Command4->click();
    });
}
