// The bill query's void and its confirmation of a pre-issued bill, with the
// connection cut at each statement from the window's opening on: the change
// is made and the list shows it, or a box says it was not and the bill and
// its records are as they were.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "bill_query_seed.h"
#include "print_export_fixture.h"
#include "billquery/frm票据查询.h"
#include "platform/controls.h"
#include "support/cut_matrix.h"
#include "support/harness.h"

using namespace billqueryseed;

namespace {

class BillQueryCuts : public BillQueryDb {
protected:
    void SetUp() override {
        BillQueryDb::SetUp();
        issued("BK7", "U1", {p1, q1});
        issued("BK7", "P1", {p2}, {{"收款日期", QVariant()}, {"收款人", QVariant()}, {"收款方式", QVariant()}, {"预开", 1}});
    }
    void TearDown() override {
        platform::unloadForm<frm票据查询>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BillQueryDb::TearDown();
    }

    // The two bills and their records as the actions leave them.
    static QString written() {
        QStringList out;
        db::Query b(QStringLiteral("SELECT 票据编号, 作废日期, 作废人, 收款日期, 收款人, 收款方式 FROM 票据 ORDER BY 票据编号"));
        b.exec();
        while (b.next()) {
            QStringList cells;
            for (int c = 0; c < 6; ++c) cells << b.text(c);
            out << cells.join(u'|');
        }
        db::Query r(QStringLiteral("SELECT 票据编号, 合同收款计划ID, 作废 FROM 合同收款记录 ORDER BY 票据编号, 合同收款计划ID"));
        r.exec();
        while (r.next()) out << QStringLiteral("record %1 %2 %3").arg(r.text(0)).arg(r.toLongLong(1)).arg(r.text(2));
        return out.join(u'\n');
    }

    // Opens the bill query for C1, selects `number` and presses `button`;
    // `done` reads from the window whether it shows the change made. A
    // failure box ends the run where it comes; a window whose opening
    // failed must not be shown.
    testsupport::CutAction action(const QString& number, QPushButton* frm票据查询::*button,
                                  std::function<bool(const frm票据查询&)> done) {
        auto shownDone = std::make_shared<bool>(false);
        testsupport::CutAction a;
        a.prepare = [] {};
        a.act = [=] {
            *shownDone = false;
            bool shown = false;
            platform::setModalHook([&](platform::Form& f) {
                auto& w = static_cast<frm票据查询&>(f);
                shown = w.isVisible();
                if (!shown) return;
                EXPECT_FALSE(testsupport::cutRunShownFailure()) << "the window opened after its opening failed";
                if (testsupport::cutRunShownFailure()) return;
                for (int i = 0; i < w.ListedBills.size(); ++i)
                    if (w.ListedBills[i].number == number) w.List1->setCurrentRow(i);
                if (testsupport::cutRunShownFailure()) return;
                if (w.Combo3->isEnabled()) w.Combo3->setCurrentIndex(w.Combo3->findText(QStringLiteral("李四")));
                (w.*button)->click();
                *shownDone = done(w);
            });
            billquery::openBillQuery(QStringLiteral("C1"));
            { testsupport::Modals unscriptedFail; }
            if (!shown) EXPECT_TRUE(testsupport::cutRunShownFailure()) << "the window stayed shut without a word";
        };
        a.shows = [shownDone] { return *shownDone; };
        a.written = written;
        a.loseCommitAnswers = true;
        return a;
    }
};

}  // namespace

TEST_F(BillQueryCuts, AVoidIsMadeWholeOrNotAtAll) {
    testsupport::runCutMatrix(action(QStringLiteral("U1"), &frm票据查询::Command1,
                                     [](const frm票据查询& w) {
                                         return w.List1->currentItem() &&
                                                w.List1->currentItem()->text() == QStringLiteral("U1 (已作废)");
                                     }),
                              {4, 9});
}

TEST_F(BillQueryCuts, AConfirmationIsMadeWholeOrNotAtAll) {
    testsupport::runCutMatrix(action(QStringLiteral("P1"), &frm票据查询::Command2,
                                     [](const frm票据查询& w) {
                                         const int i = w.List1->currentRow();
                                         return i >= 0 && w.ListedBills[i].payee == QStringLiteral("李四") &&
                                                !w.Command2->isEnabled();
                                     }),
                              {4, 9});
}

namespace {

using printtest::PrintExport;

class PrintExportCuts : public PrintExport {
protected:
    void SetUp() override {
        PrintExport::SetUp();
        receiptseed::book("P1", "09", "02", "I1");
        for (const char* n : {"0001", "0002"}) receiptseed::bill("P1", n);
        printtest::writeTemplate(template_);
        keepSettings();
    }
    static QString written() {
        QStringList out;
        db::Query q(QStringLiteral("SELECT 票据编号, 实际票据编号, 开票日期, 作废日期 FROM 票据 WHERE 入库单编号 = 'P1' "
                                   "ORDER BY 票据编号"));
        q.exec();
        // The void's time is the clock's: only whether there is one.
        while (q.next())
            out << QStringList{q.text(0), q.text(1), q.text(2), q.value(3).isNull() ? QString() : QStringLiteral("voided")}
                       .join(u'|');
        return out.join(u'\n');
    }
};

}  // namespace

// The printed bill of a single invoice recorded: the export is made anew
// for each run, the book and bill chosen, and the bill recorded; a failure
// box on the way ends the run.
TEST_F(PrintExportCuts, ThePrintedBillIsRecordedWholeOrNotAtAll) {
    testsupport::CutAction a;
    a.prepare = [] {};
    a.loseCommitAnswers = true;
    a.act = [] {
        auto& w = platform::form<frm打印文件导出>();
        w.PJLX = QStringLiteral("09");
        w.PJLXMC = QStringLiteral("打印导出");
        w.Text6->setText(QStringLiteral("甲公司"));
        w.Text12[0]->setText(QStringLiteral("租金"));
        w.Text12[5]->setText(QStringLiteral("100"));
        w.Command4->click();
        if (testsupport::cutRunShownFailure()) return;
        w.Command1->click();
        if (testsupport::cutRunShownFailure()) return;
        EXPECT_GT(w.Combo1->count(), 0);
        w.Combo1->setCurrentIndex(0);
        w.Combo1_Click();
        if (testsupport::cutRunShownFailure()) return;
        w.Text2->setText(QStringLiteral("A-77"));
        w.Command10->click();
    };
    a.after = [] {
        platform::unloadForm<frm打印文件导出>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    a.written = written;
    a.success = QStringLiteral("打印处理完成！");
    testsupport::runCutMatrix(a, {3, 6});
}

// A misprinted bill voided: the remaining count shown is read after the void.
TEST_F(PrintExportCuts, AVoidedBillIsVoidedWholeOrNotAtAllAndTheCountShownFollowsIt) {
    auto count = std::make_shared<QString>();
    testsupport::CutAction a;
    a.prepare = [] {};
    a.loseCommitAnswers = true;
    a.act = [count] {
        count->clear();
        auto& w = platform::form<frm打印文件导出>();
        w.PJLX = QStringLiteral("09");
        w.PJLXMC = QStringLiteral("打印导出");
        // 作废票据 is reached once a file was exported; the steps after it
        // are what the cuts are about.
        w.Command1_Click();
        if (testsupport::cutRunShownFailure()) return;
        w.Combo1->setCurrentIndex(0);
        w.Combo1_Click();
        if (testsupport::cutRunShownFailure()) return;
        w.Command12_Click();
        *count = w.Label1[7]->text();
    };
    a.shows = [count] { return *count == QStringLiteral("票据剩余张数：1"); };
    a.after = [] {
        platform::unloadForm<frm打印文件导出>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    a.written = written;
    testsupport::runCutMatrix(a, {2, 6});
}

// A batch of two invoices: the bills given out from the chosen book, then
// the batch recorded. Bills that could not be read are never taken for a
// book that has run out.
TEST_F(PrintExportCuts, ABatchIsGivenItsBillsAndRecordedWholeOrNotAtAll) {
    testsupport::CutAction a;
    a.prepare = [] {};
    a.loseCommitAnswers = true;
    a.act = [] {
        printexport::BatchPrintRecords& records = printexport::batchPrintRecords();
        records.erase();
        records.dimension(2);
        for (int n = 1; n <= 2; ++n) {
            printexport::BatchPrintRecord& r = records.at(n);
            r.BillingItem = QStringLiteral("0706 租赁业");
            r.PayerType = QStringLiteral("1 单位");
            r.PayerMobile = QStringLiteral("13800000000");
            r.PayerIdType = QStringLiteral("6 身份证");
            r.PayerIdNumber = QStringLiteral("110101199003077777");
            r.PayerName = QStringLiteral("付款方%1").arg(n);
            r.TotalAmount = QStringLiteral("%1.00").arg(n * 100);
            r.DetailLines = QStringLiteral("租金%1,%2.00,备注|").arg(n).arg(n * 100);
        }
        auto& w = platform::form<frm打印文件导出>();
        w.PJLX = QStringLiteral("09");
        w.PJLXMC = QStringLiteral("打印导出");
        w.Picture7Tag = QStringLiteral("批处理");
        w.activate();
        w.Command4->click();
        if (testsupport::cutRunShownFailure()) return;
        w.Command1_Click();
        if (testsupport::cutRunShownFailure()) return;
        w.Combo1->setCurrentIndex(0);
        w.Combo1_Click();
        if (testsupport::cutRunShownFailure()) return;
        w.Command10_Click();
        if (testsupport::cutRunShownFailure()) {
            EXPECT_NE(w.Picture7Tag, QStringLiteral("pclok")) << "the batch went on without its bills read";
            return;
        }
        EXPECT_EQ(records.at(2).BillNo, QStringLiteral("0002")) << "the batch was given bills it could not read";
        // The numbers the bill printing software printed, as typed into
        // the bill popups.
        records.at(1).ActualBillNo = QStringLiteral("实印1");
        records.at(2).ActualBillNo = QStringLiteral("实印2");
        w.Command13->click();
    };
    a.after = [] {
        platform::unloadForm<frm打印文件导出>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        printexport::batchPrintRecords().erase();
    };
    a.written = written;
    a.success = QStringLiteral("打印处理完成！");
    testsupport::runCutMatrix(a, {3, 7});
}
