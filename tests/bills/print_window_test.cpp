// The template bill print window driven as a user does, opened from the
// receipt window's 票据打印.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "bill_seed.h"
#include "bills/bill_register.h"
#include "bills/frm自定义票据打印.h"
#include "common/connection_procs.h"
#include "db/connection.h"
#include "db/query.h"
#include "receipts/bill_choice.h"
#include "receipts/item_grid.h"
#include "receipts/receipt_plan.h"
#include "receipts/receipt_records.h"
#include "receipts/receipt_window_fixture.h"
#include "support/db_fixture.h"
#include "support/file_calls.h"
#include "support/fit_check.h"
#include "support/lost_for_good.h"
#include "support/outcome_unknown.h"
#include "support/pg_proxy.h"
#include "support/platform_fakes.h"
#include "support/wait_margin.h"

using namespace receipttest;
using platform::Answer;

namespace {

// Ends the shared session from the server's side, as a restart does, and
// waits until the server has let it go.
void endSharedSessionFromTheServer() {
    QSqlQuery pid(db::Connection::shared().database());
    ASSERT_TRUE(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
    const int backend = pid.value(0).toInt();
    pid = QSqlQuery();
    db::Query kill(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"), testsupport::adminConnection());
    kill.bind(backend).exec();
    db::Query alive(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)"),
                    testsupport::adminConnection());
    alive.bind(backend);
    for (QDeadlineTimer patience(testsupport::kLoadMargin.count()); !patience.hasExpired(); QThread::msleep(1)) {
        alive.exec();
        if (db::scalar(alive).toInt() == 0) return;
    }
    FAIL() << "the server did not end the session";
}

class PrintWindow : public ReceiptWindow {
protected:
    void SetUp() override {
        ReceiptWindow::SetUp();
        billseed::printableTemplates();
        receipts::billWindows().templatePrinter = [this](const receipts::TemplatePrint& p) {
            bills::openTemplatePrinter(p, [this] { ++ended; });
        };
    }
    void TearDown() override {
        platform::unloadForm<frm自定义票据打印>();
        if (setupBefore) platform::setCurrentPrinterSetup(*setupBefore);
        ReceiptWindow::TearDown();
    }

    // Prepares a receipt of 100 on plan row 1 with `billType`, presses
    // 票据打印 and drives the print window with `drive`.
    void printWith(const QString& billType, const std::function<void(frm自定义票据打印&)>& drive,
                   const std::function<void()>& beforePrint = {}) {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            auto& w = static_cast<frm合同收款&>(f);
            prepare(w);
            choose(w.Combo2, billType);
            if (beforePrint) beforePrint();
            w.Command16->click();
            key = frm合同收款::tagOf(w.Command16);
        });
        modals.then([&](platform::Form& f) { drive(static_cast<frm自定义票据打印&>(f)); });
        receipts::openReceipt(QStringLiteral("C1"), QStringLiteral("名称C1"), QStringLiteral("02 财务部"));
        EXPECT_TRUE(modals.allUsed());
    }

    static QString boxOf(const frm自定义票据打印& w, const QString& tag) {
        for (QLineEdit* b : w.boxes)
            if (b->property("tag").toString() == tag) return b->text();
        return QStringLiteral("<none>");
    }

    int records(const QString& book, const QString& number) {
        return count(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = ? AND 票据编号 = '%1'").arg(number),
                     book);
    }

    // The share's refusals for the print file's folder, where the user may
    // not delete: renames, links and deletes of the print file refused; the
    // database's own files stay on a disk that deletes.
    static void refusingDeletesOf(testsupport::FileCalls& share, const QByteArray& printFile) {
        share.asNetworkShare(testsupport::FileCalls::LinksRefused);
        share.failUnlink(printFile, EPERM);
        share.refuseRenames(EACCES);
    }

    // Prints on the real printer, into the PDF file `leaf` of a folder of
    // the test's own once the print dialog chooses it (answered by
    // `dialogs`, which checks the name as Qt's dialog does); the set-up as
    // it was comes back as the test ends.
    platform::PrinterSetup toAPdfFile(const QString& leaf, testsupport::PrinterDialogs& dialogs) {
        platform::setPrinter(nullptr);
        setupBefore = platform::currentPrinterSetup();
        platform::PrinterSetup toFile;
        toFile.pdfPath = pdfFolder.filePath(leaf);
        dialogs.answerChecked(toFile);
        return toFile;
    }

    testsupport::Printouts printer;
    QString key;
    int ended = 0;
    std::optional<platform::PrinterSetup> setupBefore;
    QTemporaryDir pdfFolder;
};

TEST_F(PrintWindow, ProgramNumberedBillIsNumberedPrintedAndHandedBack) {
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
    printWith(QStringLiteral("A01 收据"), [&](frm自定义票据打印& w) {
        EXPECT_TRUE(w.Command1->isEnabled());
        EXPECT_FALSE(w.Command4->isVisible());
        EXPECT_EQ(boxOf(w, QStringLiteral("付款人")), QStringLiteral("甲公司"));
        EXPECT_EQ(boxOf(w, QStringLiteral("票据编号")), QStringLiteral("<打印完成后自动生成>"));
        w.Command1->click();
    });
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(key, "A01,00000001");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'A01' AND 开票日期 IS NOT NULL "
                                   "AND 流水号 = 1 AND 付款人 = ?"),
                    QStringLiteral("甲公司")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 入库单编号 = ? AND 票据编号 = '00000001'"),
                    "A01"),
              1);
    EXPECT_EQ(records("A01", "00000001"), 1);
    const auto number = printer.findText("00000001");
    ASSERT_TRUE(number);
    EXPECT_NEAR(number->item.x, 150, 0.01);
    EXPECT_NEAR(number->item.y, 10, 0.01);
    const auto total = printer.findText("100.00");
    ASSERT_TRUE(total);
    EXPECT_NEAR(total->item.y, 80, 0.01);
}

// The press of 打印 sends what issuing the bill sends, nothing more: the
// next number is read once, inside the transaction that takes it.
TEST_F(PrintWindow, ThePressReadsTheNextNumberOnceInsideItsTransaction) {
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
    int press = 0, issueAlone = 0;
    printWith(QStringLiteral("A01 收据"), [&](frm自定义票据打印& w) {
        const bills::BillValues v = w.values;
        db::faults::cutAtStatement(0);
        w.Command1->click();
        press = db::faults::statementsSent();
        db::faults::cutAtStatement(0);
        bills::issueProgramNumbered(QStringLiteral("A01"), v, {}, {QStringLiteral("02"), QStringLiteral("测试")});
        issueAlone = db::faults::statementsSent();
    });
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(key, "A01,00000001");
    EXPECT_GT(issueAlone, 0);
    EXPECT_EQ(press, issueAlone);
}

// Back in the receipt window after a print, the receipt records are
// written and the window's activation reads the rows again, once.
TEST_F(PrintWindow, TheReceiptWindowReadsItsRowsOnceAfterAPrint) {
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
    int afterPrint = 0, refreshAlone = 0, recordsAlone = 0;
    testsupport::Modals modals;
    modals.then([&](platform::Form& f) {
        auto& w = static_cast<frm合同收款&>(f);
        prepare(w);
        choose(w.Combo2, QStringLiteral("A01 收据"));
        w.Command16->click();
        afterPrint = db::faults::statementsSent();
        ASSERT_EQ(frm合同收款::tagOf(w.Command16), QStringLiteral("A01,00000001"));
        db::faults::cutAtStatement(0);
        w.activate();
        refreshAlone = db::faults::statementsSent();
        // The same write on the same row, as it owes now.
        std::optional<Decimal> owed;
        for (const receipts::PlanRow& r : receipts::loadPlanRows(QStringLiteral("C1")))
            if (r.id == p1) owed = r.outstanding();
        ASSERT_TRUE(owed);
        db::faults::cutAtStatement(0);
        receipts::insertReceiptRecords(QStringLiteral("A01"), QStringLiteral("00000002"),
                                       {receipts::ReceiptLine{p1, Decimal(1), owed}}, QDateTime::currentDateTime());
        recordsAlone = db::faults::statementsSent();
    });
    modals.then([&](platform::Form& f) {
        static_cast<frm自定义票据打印&>(f).Command1->click();
        // Counted from the print window's closing.
        db::faults::cutAtStatement(0);
    });
    receipts::openReceipt(QStringLiteral("C1"), QStringLiteral("名称C1"), QStringLiteral("02 财务部"));
    ASSERT_TRUE(modals.allUsed());
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_GT(refreshAlone, 0);
    EXPECT_EQ(afterPrint, recordsAlone + refreshAlone);
}

// 票据打印 → 打印 over a link, as the user sees it: the print window's
// opening, the press that numbers the bill, and the receipt records with
// the window read again. The BEGINs go with the first reads, the last
// rows with the COMMITs.
TEST_F(PrintWindow, FromThePrintButtonToThePrintedBillTakesAtMostTenRoundTrips) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "round trips are a server's";
    testsupport::PgProxy relay(connectionString());
    conn().open(relay.connectionString());
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
    int opening = 0, press = 0, whole = 0;
    testsupport::Modals modals;
    modals.then([&](platform::Form& f) {
        auto& w = static_cast<frm合同收款&>(f);
        prepare(w);
        choose(w.Combo2, QStringLiteral("A01 收据"));
        relay.resetRoundTrips();
        w.Command16->click();
        whole = relay.roundTrips();
        ASSERT_EQ(frm合同收款::tagOf(w.Command16), QStringLiteral("A01,00000001"));
    });
    modals.then([&](platform::Form& f) {
        opening = relay.roundTrips();
        const int before = relay.roundTrips();
        static_cast<frm自定义票据打印&>(f).Command1->click();
        press = relay.roundTrips() - before;
    });
    receipts::openReceipt(QStringLiteral("C1"), QStringLiteral("名称C1"), QStringLiteral("02 财务部"));
    conn().open(connectionString());
    ASSERT_TRUE(modals.allUsed());
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(records("A01", "00000001"), 1);
    std::printf("票据打印: opening=%d press=%d whole=%d\n", opening, press, whole);
    EXPECT_LE(opening, 2);
    EXPECT_LE(press, 3) << "BEGIN with the number's turn and the highest number; the numbers past it; the bill with its COMMIT";
    EXPECT_LE(whole, 10);
}

TEST_F(PrintWindow, AFigureTooWideForItsBoxIsRefusedBeforeANumberIsTaken) {
    // An amount typed into the preview that no print size fits in its 40-mm box.
    const QString wide = QString(60, u'9');
    for (const char* type : {"A01 收据", "B01 收款收据"}) {
        SCOPED_TRACE(type);
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("第1行的“金额”栏太窄"));
        printWith(QString::fromUtf8(type), [&](frm自定义票据打印& w) {
            if (w.Command4->isVisible()) w.Command5->click();
            for (int i = 0; i < w.sheet.boxes.size(); ++i)
                if (w.sheet.boxes[i].field.key == QStringLiteral("金额")) w.boxes[i]->setText(wide);
            w.Command1->click();
            EXPECT_EQ(w.Command1->text(), QStringLiteral("打印"));
            w.Command2->click();
        });
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(key, "");
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL OR 入库单编号 = ?"), "A01"), 0);
    EXPECT_TRUE(printer.documents().isEmpty());
}

TEST_F(PrintWindow, AMisprintIsReprintedUnderTheSameNumberOrVoidedOnLeaving) {
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::No)
        .expect(QStringLiteral("请确认打印机处于正常,然后按[重新打印]按钮"))
        .expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
    printWith(QStringLiteral("A01 收据"), [&](frm自定义票据打印& w) {
        w.Command1->click();
        EXPECT_EQ(w.Command1->text(), QStringLiteral("重新打印"));
        w.Command1->click();
    });
    EXPECT_EQ(key, "A01,00000001");
    EXPECT_EQ(printer.documents().size(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), "A01"), 1);

    boxes.clear();
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::No)
        .expect(QStringLiteral("重新打印"))
        .expect(QStringLiteral("确认不再重新打印票据？"), Answer::No)
        .expect(QStringLiteral("确认不再重新打印票据？"), Answer::Yes);
    printWith(QStringLiteral("A01 收据"), [&](frm自定义票据打印& w) {
        w.Command1->click();
        w.Command2->click();
        EXPECT_TRUE(w.isVisible());  // No keeps the window open
        w.Command2->click();
    });
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(key, "");
    EXPECT_EQ(one(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE 票据编号 = '00000002' AND 入库单编号 = ?"), "A01"),
              QStringLiteral("打印失败"));
    EXPECT_EQ(one(QStringLiteral("SELECT 作废人 FROM 票据 WHERE 票据编号 = '00000002' AND 入库单编号 = ?"), "A01"),
              QStringLiteral("张三"));
    EXPECT_EQ(records("A01", "00000002"), 0);

    // A misprinted bill voided meanwhile from the bill query keeps that void.
    boxes.clear();
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::No)
        .expect(QStringLiteral("重新打印"))
        .expect(QStringLiteral("确认不再重新打印票据？"), Answer::Yes);
    printWith(QStringLiteral("A01 收据"), [&](frm自定义票据打印& w) {
        w.Command1->click();
        db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = '2024-01-02 08:00:00', 作废原因 = '无', 作废人 = '李四' "
                                "WHERE 票据编号 = '00000003'"));
        w.Command2->click();
    });
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(one(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE 票据编号 = '00000003' AND 入库单编号 = ?"), "A01"),
              QStringLiteral("无"));
}

TEST_F(PrintWindow, LeavingBeforePrintingWritesNothing) {
    printWith(QStringLiteral("A01 收据"), [&](frm自定义票据打印& w) { w.Command2->click(); });
    EXPECT_EQ(key, "");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), "A01"), 0);
    EXPECT_EQ(printer.documents().size(), 0);
}

TEST_F(PrintWindow, BillBookBillIsChosenVoidedWhenMisprintedAndHandedBack) {
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::No)
        .expect(QStringLiteral("根据打印机上的票据编号选择票据"))
        .expect(QStringLiteral("确认要作废0001 这张单据"), Answer::Yes)
        .expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
    printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
        EXPECT_FALSE(w.Command1->isEnabled());
        EXPECT_TRUE(w.Command4->isVisible());
        EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("BK7 收款收据"));
        EXPECT_EQ(w.Combo2->currentText(), "0001");
        w.Command4->click();
        EXPECT_TRUE(w.Picture4->isVisible());
        w.Command5->click();
        EXPECT_TRUE(w.Command1->isEnabled());
        w.Command1->click();
        EXPECT_TRUE(w.Command6->isVisible() && w.Command6->isEnabled());
        EXPECT_FALSE(w.Command1->isEnabled());
        w.Command6->click();
        EXPECT_EQ(w.Combo2->count(), 1);
        EXPECT_EQ(w.Combo2->currentText(), "0002");
        w.Command5->click();
        w.Command1->click();
    });
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(key, "BK7,0002");
    EXPECT_EQ(one(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE 票据编号 = ?"), "0001"), QStringLiteral("打印错误"));
    EXPECT_EQ(one(QStringLiteral("SELECT 作废人 FROM 票据 WHERE 票据编号 = ?"), "0001"), "E1");
    EXPECT_EQ(one(QStringLiteral("SELECT 收款日期 FROM 票据 WHERE 票据编号 = ?"), "0002").left(10),
              QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(records("BK7", "0002"), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = ?"), "0002"), 1);
}

// A printer that refuses the next document.
class RefusingPrinter : public testsupport::Printouts {
public:
    bool refuse = true;

protected:
    void deliver(const QList<platform::PrintedPage>& pages) override {
        if (refuse) {
            refuse = false;
            throw platform::PrintError(QStringLiteral("打印机未就绪"));
        }
        testsupport::Printouts::deliver(pages);
    }
};

// A misprinted bill-book bill is issued: whatever the user presses next, it
// stays listed and chosen for 作废票据 until it is voided, and the window is
// not left with it issued and out of every list.
TEST_F(PrintWindow, AMisprintedBillBookBillStaysVoidableWhateverTheUserPresses) {
    const QString refused = QStringLiteral("票据0001没有正常打印");
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::No)
        .expect(QStringLiteral("根据打印机上的票据编号选择票据"))
        .expect(refused)  // 确定 on the misprinted number
        .expect(refused)  // 确定 on another number
        .expect(QStringLiteral("尚未作废"), Answer::No)
        .expect(QStringLiteral("确认要作废0001 这张单据"), Answer::Yes)
        .expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
    printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
        w.Command5->click();
        w.Command1->click();
        const auto chosenForVoid = [&w] {
            EXPECT_EQ(w.Combo2->currentText(), "0001");
            EXPECT_TRUE(w.Command6->isVisible() && w.Command6->isEnabled());
            EXPECT_FALSE(w.Command1->isEnabled());
        };
        chosenForVoid();
        w.Command5->click();
        chosenForVoid();
        choose(w.Combo2, "0002");
        w.Command5->click();
        chosenForVoid();
        // The book chosen again lists its numbers afresh: the misprint with them.
        choose(w.Combo1, QStringLiteral("BK7 收款收据"));
        EXPECT_EQ(w.Combo2->count(), 2);
        chosenForVoid();
        w.Command2->click();
        EXPECT_TRUE(w.isVisible());
        chosenForVoid();
        w.Command6->click();
        EXPECT_EQ(w.Combo2->currentText(), "0002");
        w.Command5->click();
        w.Command1->click();
    });
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(key, "BK7,0002");
    EXPECT_EQ(one(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE 票据编号 = ?"), "0001"), QStringLiteral("打印错误"));
    EXPECT_EQ(records("BK7", "0002"), 1);
}

// A bill-book bill whose print failed, the window then left: the bill is
// voided on the way out, not left issued with no receipt.
TEST_F(PrintWindow, ABillBookBillWhosePrintFailedIsVoidedWhenTheWindowIsLeft) {
    RefusingPrinter refusing;
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("打印机未就绪"))
        .expect(QStringLiteral("票据0001没有正常打印"))
        .expect(QStringLiteral("尚未作废"), Answer::Yes);
    printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
        w.Command5->click();
        w.Command1->click();
        w.Command5->click();
        EXPECT_FALSE(w.Command1->isEnabled());
        w.Command2->click();
    });
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(key, "");
    EXPECT_EQ(one(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE 票据编号 = ?"), "0001"), QStringLiteral("打印错误"));
    EXPECT_EQ(one(QStringLiteral("SELECT 作废人 FROM 票据 WHERE 票据编号 = ?"), "0001"), "E1");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '0002' AND 开票日期 IS NULL "
                                   "AND 作废日期 IS NULL AND 入库单编号 = ?"),
                    "BK7"),
              1);
}

// The void made, the numbers read after it over a session lost for good:
// the box says the void was saved.
TEST_F(PrintWindow, AVoidWhoseNumbersCannotBeReadIsToldSaved) {
    printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
        testsupport::LostForGoodAction a;
        a.reset = [&] {
            db::exec(QStringLiteral("UPDATE 票据 SET 作废日期 = NULL, 作废原因 = NULL, 作废人 = NULL "
                                    "WHERE 入库单编号 = 'BK7'"));
            choose(w.Combo1, QStringLiteral("BK7 收款收据"));
        };
        a.act = [&] { w.Command6->click(); };
        a.saved = [] {
            return count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 作废日期 IS NOT NULL AND 入库单编号 = ?"),
                         "BK7") > 0;
        };
        // The void's own statements (BEGIN, UPDATE, COMMIT) meet the retries
        // that end the program.
        a.first = 4;
        testsupport::expectTruthWhenLostForGood(a);
        w.Command2->click();
    });
    EXPECT_EQ(key, "");
}

TEST_F(PrintWindow, ABillBookBillShowsAndPrintsItsChosenNumber) {
    testsupport::ProgramFont font;
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
    printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
        // The number is known from the moment it is chosen: the placeholder
        // would put a false text on a bill whose number is printed already.
        EXPECT_EQ(boxOf(w, QStringLiteral("票据编号")), "0001");
        w.Command4->click();
        choose(w.Combo2, "0002");
        w.Command5->click();
        EXPECT_EQ(boxOf(w, QStringLiteral("票据编号")), "0002");
        for (QLineEdit* b : w.boxes)
            if (b->property("tag").toString() == QStringLiteral("票据编号")) {
                b->setText(QStringLiteral("00000004"));
                EXPECT_TRUE(testsupport::showsWhole(*b));
                b->setText(QStringLiteral("<打印完成后自动生成>"));
                EXPECT_TRUE(testsupport::showsWhole(*b));
                b->setText(QStringLiteral("0002"));
            }
        w.Command1->click();
    });
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(key, "BK7,0002");
    ASSERT_EQ(printer.documents().size(), 1);
    EXPECT_TRUE(printer.findText("0002"));
    EXPECT_FALSE(printer.findText(QStringLiteral("<打印完成后自动生成>")));
}

TEST_F(PrintWindow, AVoidOnAStaleListLeavesABillIssuedMeanwhile) {
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("确认要作废0002 这张单据"), Answer::Yes)
        .expect(QStringLiteral("票据0002已被使用或作废，不能作废！"));
    printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
        choose(w.Combo2, "0002");
        // Another station issues 0002 after the list was built.
        db::exec(QStringLiteral("UPDATE 票据 SET 开票日期 = '2024-01-01', 付款人 = '别人' WHERE 票据编号 = '0002'"));
        w.Command6->click();
        EXPECT_EQ(w.Combo2->count(), 1);
        EXPECT_EQ(w.Combo2->currentText(), "0001");
        w.Command2->click();
    });
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 作废日期 IS NOT NULL")), 0);
    EXPECT_EQ(one(QStringLiteral("SELECT 付款人 FROM 票据 WHERE 票据编号 = ?"), "0002"), QStringLiteral("别人"));
}

TEST_F(PrintWindow, ATemplateShortOfRowsCannotPrint) {
    db::Query q(QStringLiteral("DELETE FROM 票据自定义格式内容 WHERE 内容 = ?"));
    q.bind(QStringLiteral("项目")).exec();
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("行数少于应打票据的行数"));
    printWith(QStringLiteral("A01 收据"), [&](frm自定义票据打印& w) {
        EXPECT_FALSE(w.Command1->isEnabled());
        EXPECT_EQ(boxOf(w, QStringLiteral("合计金额")), "100.00");  // the headers are still filled
        w.Command2->click();
    });
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), "A01"), 0);
}

TEST_F(PrintWindow, AVoidRetriesAfterAReconnectAndEndsTheProgramAfterThreeFailures) {
    const QString good = db::Connection::shared().connectionString();
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("确认要作废0001 这张单据"), Answer::Yes)
        .expect(QStringLiteral("确认要作废0002 这张单据"), Answer::Yes)
        .expect(QString())
        .expect(QString())
        .expect(QString())
        .expect(QStringLiteral("请记住本票据的编号"))
        .expect(QStringLiteral("本系统将自动退出"));
    printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
        // The connection drops once; the reconnect brings it back.
        DbConnectionString() = good;
        db::Connection::shared().close();
        w.Command6->click();
        EXPECT_EQ(w.Combo2->currentText(), "0002");
        // The server stays away.
        DbConnectionString() = QStringLiteral("Data Source=127.0.0.1;Port=1;User ID=nobody;Password=;Database=none");
        db::Connection::shared().close();
        w.Command6->click();
        EXPECT_EQ(ended, 1);
        DbConnectionString() = good;
        db::Connection::shared().open(good);
    });
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(one(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE 票据编号 = ?"), "0001"), QStringLiteral("打印错误"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '0002' AND 作废日期 IS NULL AND 入库单编号 = ?"),
                    "BK7"),
              1);
    EXPECT_EQ(key, "");
}

// The server ended the window's session (restarted) while the misprint
// waited; the connection still counts as open until a statement meets it.
// The void reconnects and is made on the same press, without a failure box.
TEST_F(PrintWindow, AVoidAfterTheServerEndedTheSessionIsMadeOnTheSamePress) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "only a server ends a session from its side";
    DbConnectionString() = db::Connection::shared().connectionString();
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("确认要作废0001 这张单据"), Answer::Yes);
    printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
        endSharedSessionFromTheServer();
        w.Command6->click();
        EXPECT_EQ(w.Combo2->currentText(), "0002");
    });
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(boxes.shown().size(), 1u) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(one(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE 票据编号 = ?"), "0001"), QStringLiteral("打印错误"));
}

TEST_F(PrintWindow, ABillWrittenButNotPrintedIsReprintedUnderItsNumber) {
    RefusingPrinter refusing;
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("打印机未就绪")).expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
    printWith(QStringLiteral("A01 收据"), [&](frm自定义票据打印& w) {
        w.Command1->click();
        EXPECT_EQ(w.Command1->text(), QStringLiteral("重新打印"));
        w.Command1->click();
    });
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(key, "A01,00000001");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), "A01"), 1);
    EXPECT_EQ(refusing.documents().size(), 1);
}

TEST_F(PrintWindow, ABillWhoseCommitLostItsAnswerIsAskedOfTheServerAndPrintedNeverIssuedTwice) {
    // The server kept the bill, but its answer to COMMIT was lost. Read back
    // over a new session, the bill is printed and its receipt recorded; when
    // no new session can be had, the user is told to look, and the next
    // press prints the same bill rather than issue the next number.
    if (!testsupport::usePostgres()) GTEST_SKIP() << "the relay speaks PostgreSQL's protocol";
    for (const bool readable : {true, false}) {
        // The server is waited for as long as a lock is: briefly here.
        const db::SessionBounds bounds = db::sessionBounds();
        db::SessionBounds brief = bounds;
        brief.lockWait = 1;
        db::setSessionBounds(brief);
        SCOPED_TRACE(readable ? "asked" : "no new session");
        db::exec(QStringLiteral("DELETE FROM 合同收款记录 WHERE 入库单编号 = 'A01'"));
        db::exec(QStringLiteral("DELETE FROM 票据开票数据 WHERE 入库单编号 = 'A01'"));
        db::exec(QStringLiteral("DELETE FROM 票据 WHERE 入库单编号 = 'A01'"));
        testsupport::PgProxy proxy(connectionString());
        conn().open(proxy.connectionString());
        ScriptedBoxes boxes([](const platform::MsgBoxRequest& r) {
            return r.buttons == platform::Buttons::YesNo ? Answer::Yes : Answer::Ok;
        });
        printWith(QStringLiteral("A01 收据"), [&](frm自定义票据打印& w) {
            proxy.cutAtNextCommit();
            proxy.refuseSessions(!readable);
            w.Command1->click();
            ASSERT_TRUE(proxy.commitCut());
            if (!readable) {
                ASSERT_EQ(boxes.shown.size(), 1) << boxes.shown.join('|').toStdString();
                EXPECT_TRUE(boxes.shown[0].startsWith(QStringLiteral("与数据库的连接在提交时中断，本次操作可能已经保存")))
                    << boxes.shown[0].toStdString();
                EXPECT_TRUE(boxes.shown[0].contains(QStringLiteral("A01,00000001"))) << boxes.shown[0].toStdString();
                EXPECT_EQ(printer.documents().size(), 0);
                proxy.refuseSessions(false);
                w.Command1->click();
            }
        });
        EXPECT_EQ(boxes.shown.last(), QStringLiteral("是否正常打印票据了？"));
        EXPECT_EQ(key, "A01,00000001");
        EXPECT_EQ(printer.documents().size(), 1);
        db::setSessionBounds(bounds);
        conn().open(connectionString());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), "A01"), 1);
        EXPECT_EQ(records("A01", "00000001"), 1);
        printer.clearRecords();
    }
}

// The COMMIT that issues the chosen bill-book bill never reaches the
// server, and before the program asks what became of it another station,
// offered the same free number, issues it with its own payer and amount.
// The server says this station's bill was not kept: the user is told so,
// nothing is printed, and the other station's bill stays as it saved it.
TEST_F(PrintWindow, ABillBookBillWhoseCommitWasNotTakenIsNeitherPrintedNorWrittenOverTheOtherStations) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "only a server's COMMIT can go untaken";
    int pressed = 0;
    const auto act = [&] {
        printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
            w.Command4->click();
            w.Command5->click();
            ASSERT_EQ(w.Combo2->currentText(), "0001");
            pressed = db::faults::statementsSent();
            w.Command1->click();
            if (platform::loadedForm<frm自定义票据打印>()) w.Command2->click();
        });
    };
    QString theirs;
    const QStringList boxes = testsupport::boxesWhenACommitIsNotTaken(
        act, pressed,
        [&](db::Connection& other) {
            anotherStationIssues(other, QStringLiteral("BK7"), QStringLiteral("0001"), p2);
            theirs = billWithReceipts(QStringLiteral("BK7"), QStringLiteral("0001"), other);
        },
        [&] {
            EXPECT_EQ(key, "BK7,0001") << "uncut, the bill was not handed back";
            key.clear();
            printer.clearRecords();
            platform::unloadForm<frm自定义票据打印>();
            forgetWindow();
        },
        [](const platform::MsgBoxRequest& r) {
            return r.buttons == platform::Buttons::YesNo ? Answer::Yes : Answer::Ok;
        });
    EXPECT_EQ(boxes, QStringList{db::connectionLostMessage()});
    EXPECT_EQ(printer.documents().size(), 0);
    EXPECT_TRUE(key.isEmpty()) << key.toStdString();
    EXPECT_EQ(billWithReceipts(QStringLiteral("BK7"), QStringLiteral("0001")), theirs);
    EXPECT_TRUE(theirs.contains(QStringLiteral("乙公司 999.00"))) << theirs.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 合同收款计划ID = ?", p1), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL"), 1);
}

// pdftotext's reading of a PDF file, or nothing when it cannot run.
QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(testsupport::kProcessNetMs)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(PrintWindow, WithoutAPrinterNoNumberIsTakenAndAPdfFileChosenTakesThePrint) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // No system printer and nothing chosen yet.
    platform::setPrinter(nullptr);
    const platform::PrinterSetup before = platform::currentPrinterSetup();
    platform::setCurrentPrinterSetup(platform::PrinterSetup{});
    QTemporaryDir dir;
    platform::PrinterSetup toFile;
    toFile.pdfPath = dir.filePath(QStringLiteral("收据.pdf"));

    testsupport::Boxes boxes;
    testsupport::PrinterDialogs dialogs;
    dialogs.answer(toFile);
    boxes.expect(QStringLiteral("没有可用的打印机"))
        .expect(QStringLiteral("没有可用的打印机"))
        .expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
    for (const char* type : {"A01 收据", "B01 收款收据"}) {
        printWith(QString::fromUtf8(type), [&](frm自定义票据打印& w) {
            if (w.Command4->isVisible()) w.Command5->click();
            w.Command1->click();
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(w.Command1->text(), QStringLiteral("打印"));
            w.Command2->click();
        });
        EXPECT_EQ(key, "");
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL OR 入库单编号 = ?"), "A01"), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = ?"), "A01"), 0);

    // The print dialog's PDF file takes the bill.
    printWith(QStringLiteral("A01 收据"), [&](frm自定义票据打印& w) {
        w.Command3->click();
        EXPECT_EQ(w.Label2->text(), QStringLiteral("选择打印机：") + toFile.pdfPath);
        w.Command1->click();
    });
    platform::setCurrentPrinterSetup(before);
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.shownCount(), 1);
    EXPECT_EQ(key, "A01,00000001");
    const QString text = pdfText(toFile.pdfPath);
    EXPECT_TRUE(text.contains(QStringLiteral("甲公司"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("00000001"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("100.00"))) << text.toStdString();
}

// Qt's print dialog checks a new PDF name by making the file and removing
// it; a share without the right to delete keeps that empty file, and one
// without the right to rename will not put the print in its place. The
// bill prints into that file at the first press: no number is spent on a
// print refused for a file the user never made.
TEST_F(PrintWindow, ABillPrintsToANewPdfNameOnAShareThatRefusesDeletesAtTheFirstPress) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    testsupport::Boxes boxes;
    testsupport::PrinterDialogs dialogs;
    const platform::PrinterSetup toFile = toAPdfFile(QStringLiteral("p2.pdf"), dialogs);
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes);
    {
        testsupport::FileCalls share;
        refusingDeletesOf(share, "p2.pdf");
        printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
            w.Command3->click();
            ASSERT_TRUE(QFile::exists(toFile.pdfPath)) << "the share removed the dialog's file";
            w.Command5->click();
            w.Command1->click();
        });
    }
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(key, "BK7,0001");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 作废日期 IS NOT NULL")), 0);
    const QString text = pdfText(toFile.pdfPath);
    EXPECT_TRUE(text.contains(QStringLiteral("甲公司"))) << text.toStdString();
    EXPECT_EQ(QDir(pdfFolder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("p2.pdf")});
}

// There the bill's file, once printed, cannot be replaced: the next bill to
// that file is refused at 打印 before it takes a number, with no question
// whose 是 could not be kept, and the first bill's file stays as it was.
TEST_F(PrintWindow, TheNextBillToAFileTheShareWillNotReplaceTakesNoNumber) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    testsupport::Boxes boxes;
    testsupport::PrinterDialogs dialogs;
    const platform::PrinterSetup toFile = toAPdfFile(QStringLiteral("票据.pdf"), dialogs);
    boxes.expect(QStringLiteral("是否正常打印票据了？"), Answer::Yes)
        .expect(QStringLiteral("没有打印：无法保存文件“%1”").arg(toFile.pdfPath));
    QString second;
    {
        testsupport::FileCalls share;
        refusingDeletesOf(share, QFile::encodeName(QStringLiteral("票据.pdf")));
        printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
            w.Command3->click();
            w.Command5->click();
            w.Command1->click();
        });
        ASSERT_EQ(key, "BK7,0001");
        printWith(QStringLiteral("B01 收款收据"), [&](frm自定义票据打印& w) {
            w.Command5->click();
            w.Command1->click();
            EXPECT_EQ(w.Command1->text(), QStringLiteral("打印"));
            w.Command2->click();
        });
        second = key;
    }
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(second, "");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 开票日期 IS NOT NULL OR 作废日期 IS NOT NULL")), 1);
    const QString text = pdfText(toFile.pdfPath);
    EXPECT_TRUE(text.contains(QStringLiteral("0001"))) << text.toStdString();
}

// A file standing under the chosen PDF name that the dialog did not leave
// there is another's: the user is asked before the bill takes a number, and
// declined, nothing is issued and the file stays as it is.
TEST_F(PrintWindow, AnotherFileUnderTheChosenPdfNameIsAskedAboutBeforeANumberIsTaken) {
    testsupport::Boxes boxes;
    testsupport::PrinterDialogs dialogs;
    const platform::PrinterSetup toFile = toAPdfFile(QStringLiteral("p2.pdf"), dialogs);
    boxes.expect(QStringLiteral("已存在"), Answer::No).expect(QStringLiteral("没有替换"));
    printWith(QStringLiteral("A01 收据"), [&](frm自定义票据打印& w) {
        w.Command3->click();
        QFile theirs(toFile.pdfPath);
        ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
        theirs.write("ANOTHER PROGRAM'S DOC");
        theirs.close();
        w.Command1->click();
        EXPECT_EQ(w.Command1->text(), QStringLiteral("打印"));
        w.Command2->click();
    });
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(key, "");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), "A01"), 0);
    QFile f(toFile.pdfPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "ANOTHER PROGRAM'S DOC");
}

TEST_F(PrintWindow, WithoutItsTemplateNothingCanBePrinted) {
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("没有找到自定义票据格式设置"));
    printWith(
        QStringLiteral("A01 收据"),
        [&](frm自定义票据打印& w) {
            EXPECT_FALSE(w.Command1->isEnabled());
            w.Command2->click();
        },
        [] {
            // Retired while the receipt window still lists it.
            db::Query q(QStringLiteral("UPDATE 票据自定义格式 SET 停用日期 = ? WHERE 编号字 = 'A01'"));
            q.bind(QDate(2024, 1, 1)).exec();
        });
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), "A01"), 0);
}

TEST_F(PrintWindow, TheBillIsFilledFromTheReceiptItIsHandedWithoutTheReceiptWindow) {
    ASSERT_EQ(platform::loadedForm<frm合同收款>(), nullptr);
    receipts::ReceiptBill bill;
    bill.billTypeText = QStringLiteral("A01 收据");
    bill.paymentMethod = QStringLiteral("现金");
    bill.billDate = bill.receiptDate = QDate(2024, 3, 1);
    bill.payer = QStringLiteral("乙公司");
    bill.contractNumber = QStringLiteral("C1");
    bill.taxTotal = QStringLiteral("0");
    QStringList line(receipts::items::kColumns);
    line[receipts::items::Item] = QStringLiteral("物业费");
    line[receipts::items::Quantity] = QStringLiteral("1");
    line[receipts::items::UnitPrice] = QStringLiteral("250");
    line[receipts::items::Amount] = QStringLiteral("250");
    line[receipts::items::Rate] = QStringLiteral("0");
    line[receipts::items::Tax] = QStringLiteral("0");
    bill.items << line;

    testsupport::Modals modals;
    modals.then([&](platform::Form& f) {
        auto& w = static_cast<frm自定义票据打印&>(f);
        EXPECT_EQ(boxOf(w, QStringLiteral("付款人")), QStringLiteral("乙公司"));
        EXPECT_EQ(boxOf(w, QStringLiteral("合计金额")), QStringLiteral("250.00"));
        EXPECT_TRUE(w.Command1->isEnabled());
        w.Command2->click();
    });
    receipts::billWindows().templatePrinter(
        receipts::TemplatePrint{receipts::ProgramNumbered, bill.billTypeText, bill});
    EXPECT_TRUE(modals.allUsed());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ?"), "A01"), 0);
}

}  // namespace

TEST_F(PrintWindow, TheOtherDataSourcesFillTheirTemplates) {
    testsupport::Boxes boxes;
    // An exchanged bill and an internal exchange fill the same keys.
    for (int which = 0; which < 2; ++which) {
        auto& w = platform::form<frm自定义票据打印>();
        bills::ExchangeBill bill{QStringLiteral("收据"), QStringLiteral("乙公司"), QStringLiteral("换票"),
                                 {{QStringLiteral("物业费"), "", "", "1", "1500.5", "1500.5"}}};
        if (which == 0) w.获取调换票处理数据(bill);
        else w.获取内换票处理数据(bill);
        EXPECT_EQ(boxOf(w, QStringLiteral("付款人")), QStringLiteral("乙公司"));
        EXPECT_EQ(boxOf(w, QStringLiteral("合计金额")), "1500.50");
        EXPECT_EQ(boxOf(w, QStringLiteral("票据编号")), QStringLiteral("<打印时自动生成>"));
        EXPECT_EQ(boxOf(w, "1"), QStringLiteral("物业费"));
        EXPECT_EQ(w.values.paymentMethod, QStringLiteral("现金"));
        EXPECT_EQ(w.values.amount, d("1500.5"));
        EXPECT_EQ(w.values.billDate, QDate::currentDate());
        EXPECT_EQ(w.TemplatePrefix, "A01");
        platform::unloadForm<frm自定义票据打印>();
    }
    {
        // More rows than the template holds: nothing can be printed.
        auto& w = platform::form<frm自定义票据打印>();
        w.Command1->setEnabled(true);
        boxes.expect(QStringLiteral("行数少于应打票据的行数"));
        w.获取内换票处理数据({QStringLiteral("收据"), "", "", {{"A", "", "", "1", "1", "1"}, {"B", "", "", "1", "2", "2"}}});
        EXPECT_FALSE(w.Command1->isEnabled());
        platform::unloadForm<frm自定义票据打印>();
    }
    {
        // A renovation bill loads the template named in Picture3's tag and
        // fills nothing.
        auto& w = platform::form<frm自定义票据打印>();
        w.Picture3->setProperty("tag", QStringLiteral("收据"));
        w.获取装修票据数据();
        EXPECT_EQ(w.TemplatePrefix, "A01");
        EXPECT_EQ(boxOf(w, QStringLiteral("付款人")), "");
        EXPECT_EQ(boxOf(w, QStringLiteral("合计金额")), "");
        EXPECT_EQ(w.values.paymentMethod, QStringLiteral("现金"));
        EXPECT_EQ(w.values.amount, Decimal());
        platform::unloadForm<frm自定义票据打印>();
        auto& other = platform::form<frm自定义票据打印>();
        other.Picture3->setProperty("tag", QStringLiteral("无此格式"));
        boxes.expect(QStringLiteral("没有找到自定义票据格式设置"));
        other.获取装修票据数据();
        EXPECT_FALSE(other.Command1->isEnabled());
    }
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
}
