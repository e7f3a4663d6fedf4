// A plan saved while the connection to the server is lost at any one of the
// statements the editor sends, from its opening to the save: the user is
// told it was saved and it is, or told it was not and nothing of it is. And
// a plan window whose opening meets the loss does not open.
#include <gtest/gtest.h>

#include "plan_editor_fixture.h"
#include "plans/frm合同履行计划.h"
#include "support/commit_cuts.h"
#include "support/cut_matrix.h"
#include "support/opening_cut.h"
#include "support/outcome_unknown.h"

using namespace planseed;

namespace {
const plans::PlanTable& R = plans::PlanTable::receipt();
}  // namespace

TEST_F(PlanEditor, ASaveCutAtAnyStatementIsAllOrNothing) {
    testsupport::CutAction a;
    a.prepare = [] {
        addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
        addPlanRow(R, "HT-001", QDate(2009, 6, 1), "200", "200");
    };
    a.act = [] {
        open([](Window& w) {
            // An editor whose opening failed is not there to type into.
            if (!platform::loadedForm<Window>()) return;
            // One stored row changed, one kept as it was, one added.
            w.MSFlexGrid1->clickCell(1, 1);
            w.Text1->setText("90");
            w.Command1->click();
            w.Command2->click();
            type(w, QDate(2009, 9, 1), "300", "验收后");
            w.Command1->click();
            w.Command8->click();
        });
    };
    a.after = [] {
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    a.written = [] { return storedPlan(R, "HT-001").join(u'\n'); };
    a.success = QStringLiteral("计划保存完成");
    a.loseCommitAnswers = true;
    testsupport::runCutMatrix(a, {2, 5});
}

// Whether the save is kept cannot be read back: the box says so once, and
// the added row, which may now be stored, is not left without its id for a
// second save to add again.
TEST_F(PlanEditor, ASaveWhoseOutcomeCannotBeLearntClosesTheEditor) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "only a server's answer to a COMMIT can be lost";
    addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
    bool leftOpen = false;
    const auto act = [&] {
        open([&](Window& w) {
            w.Command2->click();
            type(w, QDate(2009, 9, 1), "300", "验收后");
            w.Command1->click();
            w.Command8->click();
            leftOpen = platform::loadedForm<Window>() != nullptr;
        });
    };
    const QStringList boxes = testsupport::boxesWhenTheOutcomeIsUnknown(act);
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("可能已经保存"))) << boxes[0].toStdString();
    EXPECT_FALSE(leftOpen);
}

TEST_F(PlanEditor, AWindowWhoseOpeningMeetsALostConnectionDoesNotOpen) {
    addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
    addNode("HT-001", "验收", QDate(2009, 6, 1));
    {
        SCOPED_TRACE("收付款计划");
        testsupport::expectOpeningEndsAtItsError(testsupport::modalOpening<Window>([] {
            plans::openPlanEditor("HT-001", "名", "1000", "2009-01-01", "2009-12-31", "收款合同");
        }));
    }
    {
        SCOPED_TRACE("履行计划");
        testsupport::expectOpeningEndsAtItsError(
            testsupport::modalOpening<frm合同履行计划>([] { plans::openPerformancePlan("HT-001", "名"); }));
    }
}

// A stored row deleted is one statement in a transaction of its own: cut
// at it or at its COMMIT, the row stays in the grid and in the table and the
// user is told once that nothing was saved.
TEST_F(PlanEditor, ARowDeletedIsDeletedWholeOrNotAtAll) {
    static bool gone = false;
    testsupport::CutAction a;
    a.prepare = [] {
        addPlanRow(R, "HT-001", QDate(2009, 1, 1), "100", "100");
        addPlanRow(R, "HT-001", QDate(2009, 6, 1), "200", "200");
    };
    a.act = [] {
        gone = false;
        open([](Window& w) {
            if (!platform::loadedForm<Window>()) return;
            w.MSFlexGrid1->clickCell(1, 1);
            w.Command3->click();
            gone = w.MSFlexGrid1->rows() == 2;
        });
    };
    a.after = [] {
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    a.written = [] { return storedPlan(R, "HT-001").join(u'\n'); };
    a.shows = [] { return gone; };
    a.loseCommitAnswers = true;
    testsupport::expectCommitCutsToldNotSavedOnce(testsupport::runCutMatrix(a));
}
