// The receipt window's ways of finishing a receipt without a printer, with
// the connection cut at each statement from the window's opening to the
// last refresh: the receipt is saved whole and said to be, or said not to
// be and nothing of it (no record, no bill issued, no number used) is kept.
#include <gtest/gtest.h>

#include "receipt_window_fixture.h"
#include "receipts/receipt_records.h"
#include "support/commit_cuts.h"
#include "support/cut_matrix.h"
#include "support/db_fixture.h"

using namespace receipttest;

namespace {

// What a receipt writes: its records, the bills issued and their lines.
QString receiptWritten() {
    QStringList out;
    db::Query r(QStringLiteral("SELECT 合同收款计划ID, 收款金额, 入库单编号, 票据编号 FROM 合同收款记录 "
                               "WHERE 入库单编号 <> 'BK0' ORDER BY 合同收款计划ID, 票据编号"));
    r.exec();
    while (r.next())
        out << QStringLiteral("record %1 %2 %3,%4").arg(r.toLongLong(0)).arg(r.dec(1).toString(2), r.text(2), r.text(3));
    db::Query b(QStringLiteral("SELECT 入库单编号, 票据编号, 金额, 付款人, 作废原因 FROM 票据 "
                               "WHERE 开票日期 IS NOT NULL OR 入库单编号 = 'A01' ORDER BY 入库单编号, 票据编号"));
    b.exec();
    while (b.next())
        out << QStringLiteral("bill %1,%2 %3 %4 %5").arg(b.text(0), b.text(1), b.dec(2).toString(2), b.text(3), b.text(4));
    out << QStringLiteral("lines %1").arg(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据")));
    return out.join(u'\n');
}

class ReceiptCuts : public ReceiptWindow {
protected:
    // Opens the window for C1 and drives it with `steps` until the receipt
    // is confirmed; a step that meets a failure box ends the run, as the
    // user stops there. A window whose opening failed must not be shown.
    void drive(const std::function<void(frm合同收款&)>& steps) {
        bool shown = false;
        platform::setModalHook([&](platform::Form& f) {
            auto& w = static_cast<frm合同收款&>(f);
            shown = w.isVisible();
            if (!shown) return;
            EXPECT_FALSE(testsupport::cutRunShownFailure()) << "the window opened after its opening failed";
            if (!testsupport::cutRunShownFailure()) steps(w);
            w.Command4->click();
        });
        receipts::openReceipt(QStringLiteral("C1"), QStringLiteral("名称C1"), QStringLiteral("02 财务部"));
        { testsupport::Modals unscriptedFail; }
        if (!shown) EXPECT_TRUE(testsupport::cutRunShownFailure()) << "the window stayed shut without a word";
    }

    testsupport::CutAction action(const std::function<void(frm合同收款&)>& steps) {
        testsupport::CutAction a;
        a.prepare = [] {};
        a.act = [this, steps] { drive(steps); };
        a.after = [] {
            platform::unloadForm<frm合同收款>();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        a.written = receiptWritten;
        a.success = QStringLiteral("收款记录处理完成！");
        a.loseCommitAnswers = true;
        return a;
    }
};

// Each step of the user's, skipped once a box has said the action ended.
#define STEP(x)                                              \
    do {                                                     \
        if (testsupport::cutRunShownFailure()) return;       \
        x;                                                   \
    } while (0)

}  // namespace

TEST_F(ReceiptCuts, AProgramNumberedBillIsReservedAndIssuedWholeOrNotAtAll) {
    testsupport::runCutMatrix(action([](frm合同收款& w) {
                                  STEP(choose(w.Combo2, QStringLiteral("A01 收据")));
                                  STEP(if (!w.Check6->isChecked()) w.Check6->click());
                                  STEP(tickWith(w, 1, "100"));
                                  STEP(w.Command5->click());
                                  STEP(pick(w, "F01"));
                                  STEP(choose(w.Combo1, QStringLiteral("现金")));
                                  STEP(w.Command1->click());
                              }),
                              {22, 24, 25});
}

TEST_F(ReceiptCuts, ABillBookBillIsIssuedWholeOrNotAtAll) {
    testsupport::runCutMatrix(action([](frm合同收款& w) {
                                  STEP(tickWith(w, 1, "300"));
                                  STEP(w.Command5->click());
                                  STEP(pick(w, "F01"));
                                  STEP(choose(w.Combo5, QStringLiteral("BK1 增值税普通发票")));
                                  STEP(choose(w.Combo1, QStringLiteral("转账")));
                                  STEP(w.Command1->click());
                              }),
                              {19, 21, 22});
}

namespace {
class BillBookCuts : public SchemaDbTest {};
}  // namespace

// A bill book met for the first time (an electronic invoice's code) is
// registered in one statement, in a transaction of its own.
TEST_F(BillBookCuts, ABillBookIsRegisteredWholeOrNotAtAll) {
    testsupport::CutAction a;
    a.prepare = [] {};
    a.act = [] {
        try {
            receipts::registerBook(QStringLiteral("044001"), QStringLiteral("09"), QDateTime(QDate(2024, 5, 6), QTime(8, 0)));
            platform::msgBox(QStringLiteral("票据簿已登记"));
        } catch (const std::exception& e) {
            platform::msgBox(QString::fromUtf8(e.what()));
        }
    };
    a.written = [] {
        db::Query q(QStringLiteral("SELECT 入库单编号, 票据类型编号, 入库时间 FROM 票据入库单 ORDER BY 入库单编号"));
        q.exec();
        QStringList out;
        while (q.next()) out << q.text(0) + u' ' + q.text(1) + u' ' + q.text(2);
        return out.join(u'\n');
    };
    a.success = QStringLiteral("票据簿已登记");
    a.loseCommitAnswers = true;
    testsupport::expectCommitCutsToldNotSavedOnce(testsupport::runCutMatrix(a));
}
