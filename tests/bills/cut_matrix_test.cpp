// Receipts finished through a bill printer, and the void of a misprinted
// bill, with the connection cut at each statement from the receipt
// window's opening on. A bill printed (or an invoice made by the invoicing
// software) exists outside the database: what the printer committed before
// the print stays when a later step fails, whole, and the receipt records
// are saved whole or the user is told they were not.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "bill_seed.h"
#include "bills/frm增值税发票打印.h"
#include "bills/frm自定义票据打印.h"
#include "bills/vat_files.h"
#include "common/connection_procs.h"
#include "receipts/receipt_window_fixture.h"
#include "support/cut_matrix.h"
#include "support/platform_fakes.h"

using namespace receipttest;
using platform::Answer;

namespace {

QString receiptRecords() {
    QStringList out;
    db::Query r(QStringLiteral("SELECT 合同收款计划ID, 收款金额, 入库单编号, 票据编号 FROM 合同收款记录 "
                               "WHERE 入库单编号 <> 'BK0' ORDER BY 合同收款计划ID, 票据编号"));
    r.exec();
    while (r.next())
        out << QStringLiteral("record %1 %2 %3,%4").arg(r.toLongLong(0)).arg(r.dec(1).toString(2), r.text(2), r.text(3));
    return out.join(u'\n');
}

// The bills of `book` that are issued or voided, with their lines.
QString billsOf(const QString& book) {
    QStringList out;
    db::Query b(QStringLiteral("SELECT 票据编号, 开票日期, 金额, 付款人, 管理处, 作废原因, 作废人 FROM 票据 "
                               "WHERE 入库单编号 = ? AND (开票日期 IS NOT NULL OR 作废日期 IS NOT NULL) ORDER BY 票据编号"));
    b.bind(book).exec();
    while (b.next())
        out << QStringLiteral("bill %1 %2 %3 %4 %5 %6 %7")
                   .arg(b.text(0), b.text(1), b.dec(2).toString(2), b.text(3), b.text(4), b.text(5), b.text(6));
    db::Query l(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 入库单编号 = ?"));
    l.bind(book).exec();
    out << QStringLiteral("lines %1").arg(db::scalar(l).toInt());
    return out.join(u'\n');
}

// Every step of the user's, skipped once a box has said the action ended.
#define STEP(x)                                        \
    do {                                               \
        if (testsupport::cutRunShownFailure()) return; \
        x;                                             \
    } while (0)

class BillCuts : public ReceiptWindow {
protected:
    void SetUp() override {
        ReceiptWindow::SetUp();
        billseed::printableTemplates();
        db::Query(QStringLiteral("UPDATE 设置管理处 SET 编号字 = 888, 起始编号 = 7 WHERE GYD_DH = 'G1'")).exec();
        bills::writeSettingLines(cfg(), {dir_.filePath("e"), dir_.filePath("b"), dir_.filePath("k"), dir_.filePath("m")});
        receipts::billWindows().templatePrinter = [](const receipts::TemplatePrint& p) {
            bills::openTemplatePrinter(p, [] { ADD_FAILURE() << "the program was ended"; });
        };
        receipts::billWindows().vatPrinter = bills::openVatInvoice;
    }
    void TearDown() override {
        platform::unloadForm<frm自定义票据打印>();
        platform::unloadForm<frm增值税发票打印>();
        QFile::remove(cfg());
        ReceiptWindow::TearDown();
    }
    static QString cfg() { return QDir(platform::programFolder()).filePath(QStringLiteral("一号管理处.Cfg")); }

    // Drives each modal window as it is shown: the receipt window with
    // `receipt` (it is closed after), a bill printer with `printer`, the
    // VAT invoice window with `vat`. A window whose opening failed must not
    // be shown; a failure box ends the run where it comes. `done` is set
    // from the receipt window once its steps are through.
    struct Drivers {
        std::function<void(frm合同收款&)> receipt;
        std::function<void(frm自定义票据打印&)> printer;
        std::function<void(frm增值税发票打印&)> vat;
        std::function<bool(frm合同收款&)> done;
    };
    testsupport::CutAction action(const Drivers& d) {
        auto shownDone = std::make_shared<bool>(false);
        testsupport::CutAction a;
        a.prepare = [] {};
        a.act = [d, shownDone] {
            *shownDone = false;
            // The bill printer's void reconnects as the program was
            // connected: to this run's database.
            const QString program = std::exchange(DbConnectionString(), db::Connection::shared().connectionString());
            bool receiptShown = false;
            platform::setModalHook([&](platform::Form& f) {
                const bool openedAfterFailure = testsupport::cutRunShownFailure();
                if (!f.isVisible()) return;
                EXPECT_FALSE(openedAfterFailure) << "a window opened after its opening failed: "
                                                 << f.windowTitle().toStdString();
                if (openedAfterFailure) return;
                if (auto* r = dynamic_cast<frm合同收款*>(&f)) {
                    receiptShown = true;
                    d.receipt(*r);
                    if (d.done) *shownDone = d.done(*r);
                    r->Command4->click();
                } else if (auto* p = dynamic_cast<frm自定义票据打印*>(&f)) {
                    if (d.printer) d.printer(*p);
                } else if (auto* v = dynamic_cast<frm增值税发票打印*>(&f)) {
                    if (d.vat) d.vat(*v);
                } else {
                    ADD_FAILURE() << "unexpected window: " << f.windowTitle().toStdString();
                }
            });
            receipts::openReceipt(QStringLiteral("C1"), QStringLiteral("名称C1"), QStringLiteral("02 财务部"));
            { testsupport::Modals unscriptedFail; }
            if (!receiptShown) EXPECT_TRUE(testsupport::cutRunShownFailure()) << "the window stayed shut without a word";
            DbConnectionString() = program;
        };
        a.after = [] {
            platform::unloadForm<frm自定义票据打印>();
            platform::unloadForm<frm增值税发票打印>();
            platform::unloadForm<frm合同收款>();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        a.shows = [shownDone] { return *shownDone; };
        // A receipt whose records are given up goes into the log: the
        // retry is the user's to ask for, and the log the one outcome
        // that says the receipt was not saved. The choice of a VAT bill
        // type is not kept, so that every run starts alike.
        a.answer = [](const platform::MsgBoxRequest& r) {
            if (r.buttons == platform::Buttons::RetryCancel) return Answer::Cancel;
            if (r.text.contains(QStringLiteral("您选择了"))) return Answer::No;
            if (r.buttons == platform::Buttons::YesNo || r.buttons == platform::Buttons::YesNoCancel)
                return Answer::Yes;
            return Answer::Ok;
        };
        a.written = receiptRecords;
        a.failures << QStringLiteral("未保存的收款记录已写入日志文件");
        a.loseCommitAnswers = true;
        return a;
    }

    // The receipt of 100 on plan row 1 with `billType`, sent to its printer.
    static void printReceipt(frm合同收款& w, const QString& billType) {
        STEP(if (w.Check6->isChecked()) w.Check6->click());
        STEP(tickWith(w, 1, "100"));
        STEP(w.Command5->click());
        STEP(pick(w, "F01"));
        STEP(choose(w.Combo1, QStringLiteral("现金")));
        STEP(choose(w.Combo2, billType));
        STEP(w.Command16->click());
    }
    // The plan row shows the receipt: its records were saved and read back.
    static bool received(frm合同收款& w) { return w.MSFlexGrid1->textMatrix(1, 4) == QStringLiteral("100.00"); }

    testsupport::Printouts printouts;
    QTemporaryDir dir_;
};

}  // namespace

// The bill and its lines are committed and printed before the receipt
// window writes the records: on a later failure the bill stays issued,
// whole.
TEST_F(BillCuts, AProgramNumberedBillPrintedThenItsReceiptRecorded) {
    Drivers d;
    d.receipt = [](frm合同收款& w) { printReceipt(w, QStringLiteral("A01 收据")); };
    d.printer = [](frm自定义票据打印& p) { STEP(p.Command1->click()); };
    d.done = received;
    testsupport::CutAction a = action(d);
    a.kept = [] { return billsOf(QStringLiteral("A01")); };
    testsupport::runCutMatrix(a, {22, 30, 35});
}

TEST_F(BillCuts, ABillBookBillPrintedThenItsReceiptRecorded) {
    Drivers d;
    d.receipt = [](frm合同收款& w) { printReceipt(w, QStringLiteral("B01 收款收据")); };
    d.printer = [](frm自定义票据打印& p) {
        STEP(p.Command4->click());
        STEP(p.Command5->click());
        STEP(p.Command1->click());
    };
    d.done = received;
    testsupport::CutAction a = action(d);
    a.kept = [] { return billsOf(QStringLiteral("BK7")); };
    testsupport::runCutMatrix(a, {20, 29, 34});
}

// The export number is taken when the document is written and stays taken
// (the invoicing software may have read it): at most one is used. The
// invoice the software printed is registered whole before the records.
TEST_F(BillCuts, AVatInvoiceConfirmedThenItsReceiptRecorded) {
    Drivers d;
    d.receipt = [](frm合同收款& w) { printReceipt(w, QStringLiteral("01 增值税普通发票")); };
    d.vat = [](frm增值税发票打印& v) {
        STEP(choose(v.Combo1, QStringLiteral("01 增值税普通发票")));
        STEP(v.Command5->click());
        STEP(v.Command6->click());
        STEP(v.Text1->setText(QStringLiteral("00000101")));
        STEP(emit v.Text1->returnPressed());
        STEP(v.Command2->click());
    };
    d.done = received;
    testsupport::CutAction a = action(d);
    a.kept = [] {
        const int used = count(QStringLiteral("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'")) - 7;
        return QStringLiteral("export numbers used at most one: %1\n").arg(used <= 1) + billsOf(QStringLiteral("BK1"));
    };
    testsupport::runCutMatrix(a, {20, 27, 31, 36});
}

// A bill-book bill misprinted and voided in the bill printer: the bill was
// issued before the print and stays so; the void is made whole or not, and
// the list shows the next free bill.
TEST_F(BillCuts, AMisprintedBillIsVoidedWholeOrNotAtAll) {
    auto listed = std::make_shared<QString>();
    Drivers d;
    d.receipt = [](frm合同收款& w) { printReceipt(w, QStringLiteral("B01 收款收据")); };
    d.printer = [listed](frm自定义票据打印& p) {
        listed->clear();
        STEP(p.Command4->click());
        STEP(p.Command5->click());
        STEP(p.Command1->click());
        STEP(p.Command6->click());
        QStringList numbers;
        for (int i = 0; i < p.Combo2->count(); ++i) numbers << p.Combo2->itemText(i);
        *listed = numbers.join(u',');
    };
    testsupport::CutAction a = action(d);
    a.act = [act = a.act, listed] {
        listed->clear();
        act();
    };
    a.shows = [listed] { return *listed == QStringLiteral("0002"); };
    a.answer = [](const platform::MsgBoxRequest& r) {
        if (r.text.contains(QStringLiteral("是否正常打印票据了"))) return Answer::No;
        if (r.buttons == platform::Buttons::YesNo) return Answer::Yes;
        return Answer::Ok;
    };
    a.written = [] {
        db::Query q(QStringLiteral("SELECT 作废原因, 作废人 FROM 票据 WHERE 入库单编号 = 'BK7' AND 作废日期 IS NOT NULL "
                                   "ORDER BY 票据编号"));
        q.exec();
        QStringList out;
        while (q.next()) out << q.text(0) + u' ' + q.text(1);
        return out.join(u'\n');
    };
    a.kept = [] {
        db::Query q(QStringLiteral("SELECT 票据编号, 开票日期, 金额, 付款人 FROM 票据 WHERE 入库单编号 = 'BK7' "
                                   "AND 开票日期 IS NOT NULL ORDER BY 票据编号"));
        q.exec();
        QStringList out;
        while (q.next()) out << QStringList{q.text(0), q.text(1), q.dec(2).toString(2), q.text(3)}.join(u' ');
        return out.join(u'\n');
    };
    testsupport::runCutMatrix(a, {2, 28});
}
