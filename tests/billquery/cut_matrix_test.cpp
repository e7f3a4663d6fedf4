// The bill query's void and its confirmation of a pre-issued bill, with the
// connection cut at each statement from the window's opening on: the change
// is made and the list shows it, or a box says it was not and the bill and
// its records are as they were.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>

#include "bill_query_seed.h"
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
                              {3, 8});
}

TEST_F(BillQueryCuts, AConfirmationIsMadeWholeOrNotAtAll) {
    testsupport::runCutMatrix(action(QStringLiteral("P1"), &frm票据查询::Command2,
                                     [](const frm票据查询& w) {
                                         const int i = w.List1->currentRow();
                                         return i >= 0 && w.ListedBills[i].payee == QStringLiteral("李四") &&
                                                !w.Command2->isEnabled();
                                     }),
                              {3, 8});
}
