/*
 * These tests press the contract list's buttons and check which contract each action reaches: edit
 * and add through the record window, the payment or receipt hand-off, and delete. The list acts on
 * the grid's current row, so much of the checking is about where that row lies after a reload, a
 * sort or a find. Hand-offs are caught by lambdas that note the contract number, and message boxes
 * are answered in advance through Boxes, in the order they will appear. Rows written directly to
 * the database after a load act as markers: they show up in the grid only if the list was read
 * again.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>

#include "db/query.h"
#include "list_window_fixture.h"
#include "platform/msgbox.h"
#include "support/harness.h"
#include "support/lost_for_good.h"

using namespace listtest;
using platform::Answer;
using testsupport::Boxes;

namespace {

// The statement must have exactly one placeholder, which takes the contract number, and must
// return a single number.
int count(const QString& sql, const QString& number) {
    db::Query q(sql);
    q.bind(number).exec();
    return db::scalar(q).toInt();
}
int contracts(const QString& number) {
    return count(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ?"), number);
}

class ListRowActions : public ListWindow {
protected:
    // The list under 签约中: C3, C4 and C5, with C5 selected.
    frm合同管理& signingList() {
        // Filter first, then click: the filter reloads the list, and the click must land on a row
        // of the new one. The button check confirms that C5 can be deleted before a test relies on
        // it.
        frm合同管理& w = open();
        filter(w, w.Option4);
        w.MSFlexGrid1->clickCell(rowOf(w, "C5"), 1);
        EXPECT_TRUE(w.Command5->isEnabled());
        return w;
    }
};

}  // namespace

TEST_F(ListRowActions, EditAndAddOpenTheRecordInTheListsDepartment) {
    contractlist::wire();
    frm合同管理& w = open();
    w.MSFlexGrid1->clickCell(rowOf(w, "C1"), 1);
    w.Command2->click();
    Frm合同信息* record = platform::loadedForm<Frm合同信息>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->state().mode, QStringLiteral("修改"));
    EXPECT_EQ(record->text1(1), QStringLiteral("C1"));
    // The number box carries the contract's ID in its tag, so the record is tied to the row itself
    // and not just to the number shown.
    EXPECT_EQ(Frm合同信息::tagOf(record->Text1[1]), w.MSFlexGrid1->textMatrix(rowOf(w, "C1"), ColId));
    EXPECT_EQ(record->Text3->text(), QStringLiteral("02 财务部"));
    EXPECT_EQ(Frm合同信息::tagOf(record->Text3), QStringLiteral("02"));

    // The record is still open here, and the same window switches from edit to add; the pointer
    // taken above stays valid. The department must survive the switch.
    w.Command3->click();
    EXPECT_EQ(record->state().mode, QStringLiteral("新增"));
    EXPECT_EQ(Frm合同信息::tagOf(record->Text3), QStringLiteral("02"));

    // Leaving the record reloads the list with its filter and department.
    listseed::addContract(Contract{"C9", "R", "02"});
    // C9 was inserted after the list was loaded, so finding it in the grid proves that leaving the
    // record caused a new read.
    record->Command6->click();
    EXPECT_EQ(sortedNumbers(w), (QStringList{"C1", "C2", "C9"}));
}

TEST_F(ListRowActions, RightAfterALoadTheLastRowIsActedOnWithoutAClick) {
    listseed::grantAllDepartments("02", "P02");
    frm合同管理& w = open();
    QString handedOver;
    handOffs().receipt = [&](const ReceiptHandOff& h) { handedOver = QStringLiteral("收款 ") + h.number; };
    handOffs().payment = [&](const PaymentHandOff& h) { handedOver = QStringLiteral("付款 ") + h.number; };

    // All departments, after a click on a payment contract of 02 that the
    // reload does not list: the last row of the reload is current, whatever
    // its department and category.
    w.Check1->click();
    filter(w, w.Option4);
    // C5 is chosen so that the next filter drops it. With the chosen contract gone, the reload has
    // nothing to return to and falls back to the last row.
    w.MSFlexGrid1->clickCell(rowOf(w, "C5"), 1);
    filter(w, w.Option3[0]);
    ASSERT_EQ(rowOf(w, "C5"), -1);
    // Row 0 holds the headers, so the last contract sits at rows() - 1.
    const int last = w.MSFlexGrid1->rows() - 1;
    ASSERT_EQ(w.MSFlexGrid1->row(), last);
    const QString number = w.MSFlexGrid1->textMatrix(last, ColNumber);
    // The expected label and hand-off come from the row's own category, so the test holds
    // whichever contract happens to be last.
    const bool payment = w.MSFlexGrid1->textMatrix(last, ColCategory) == QStringLiteral("付款合同");
    EXPECT_EQ(w.Command7->text(), payment ? QStringLiteral("合同付款处理") : QStringLiteral("合同收款处理"));
    w.Command7->click();
    EXPECT_EQ(handedOver, (payment ? QStringLiteral("付款 ") : QStringLiteral("收款 ")) + number);

    // The record gets the row's contract and the department box's department.
    w.Command2->click();
    Frm合同信息* record = platform::loadedForm<Frm合同信息>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text1(1), number);
    EXPECT_EQ(Frm合同信息::tagOf(record->Text1[1]), w.MSFlexGrid1->textMatrix(last, ColId));
    // The department comes from the list's department box even though all departments are shown,
    // so it need not be that of the row.
    EXPECT_EQ(record->Text3->text(), QStringLiteral("02 财务部"));
}

TEST_F(ListRowActions, TheMoneyButtonFollowsTheCurrentRowAfterEveryReloadSortAndFind) {
    frm合同管理& w = open();
    QString handedOver;
    handOffs().receipt = [&](const ReceiptHandOff& h) { handedOver = QStringLiteral("收款 ") + h.number; };
    handOffs().payment = [&](const PaymentHandOff& h) { handedOver = QStringLiteral("付款 ") + h.number; };
    auto& g = *w.MSFlexGrid1;
    auto isPayment = [&](int r) { return g.textMatrix(r, ColCategory) == QStringLiteral("付款合同"); };
    // Compares the button's label and its hand-off with whatever row is current at the time of the
    // call. The note is cleared first; otherwise a click that hands nothing over could pass on the
    // value left by the previous check.
    auto expectFollows = [&](const char* after) {
        const int r = g.row();
        const bool payment = isPayment(r);
        EXPECT_EQ(w.Command7->text(), payment ? QStringLiteral("合同付款处理") : QStringLiteral("合同收款处理")) << after;
        handedOver.clear();
        w.Command7->click();
        EXPECT_EQ(handedOver, (payment ? QStringLiteral("付款 ") : QStringLiteral("收款 ")) + g.textMatrix(r, ColNumber))
            << after;
    };

    filter(w, w.Option2);
    // A click on a row of the other category than the reload's last row, a
    // contract that is gone when the list reloads.
    const QString gone = isPayment(g.rows() - 1) ? QStringLiteral("C6") : QStringLiteral("C5");
    g.clickCell(rowOf(w, gone), 1);
    // Deleting behind the list's back leaves the row clicked but makes it impossible to find
    // again, so the reload must move to the last row and change the button to that row's category.
    db::Query(QStringLiteral("DELETE FROM 合同信息 WHERE 合同编号 = ?")).bind(gone).exec();
    w.Command1_Click();
    ASSERT_EQ(g.row(), g.rows() - 1);
    expectFollows("reload");

    // Sorting by number leaves C2, a payment contract, current.
    g.clickCell(rowOf(w, "C2"), 1);
    // A click on row 0 sorts by that column instead of choosing a contract.
    g.clickCell(0, ColNumber);
    ASSERT_EQ(g.textMatrix(g.row(), ColNumber), QStringLiteral("C2"));
    expectFollows("sort");

    // The quick find's match.
    g.clickCell(rowOf(w, "C2"), 1);
    w.Command13->click();
    w.Text3->setText(QStringLiteral("甲"));
    w.List1->setCurrentRow(0);
    w.Command14->click();
    w.Command15->click();
    // No particular contract is expected from the find; only the button must agree with the row it
    // leaves current.
    expectFollows("find");
}

TEST_F(ListRowActions, EveryReloadKeepsTheCurrentContractWhileItIsListed) {
    contractlist::wire();
    listseed::grantAllDepartments("02", "P02");
    listseed::addContract(Contract{"C12", "R", "02", "未提交"});
    // A plan with a receipt against it is what makes the database refuse to delete C12 later on.
    listseed::addReceipt(listseed::addPlan(true, "C12", kToday, "10", "10"), "10");
    // C13 has no receipt and is never acted on; it is a further unsubmitted contract beside C12,
    // which choose() does not accept as the last row.
    listseed::addContract(Contract{"C13", "R", "02", "未提交"});
    frm合同管理& w = open();
    auto& g = *w.MSFlexGrid1;
    QString handedOver;
    // Both hand-offs store the bare number, because this test asks which contract is current and
    // not which category it has.
    handOffs().receipt = [&](const ReceiptHandOff& h) { handedOver = h.number; };
    handOffs().payment = [&](const PaymentHandOff& h) { handedOver = h.number; };
    Boxes boxes;
    // The contract must be listed and must not be last, since a lost selection also ends on the
    // last row and would go unnoticed. A failed ASSERT leaves only this lambda, not the test.
    auto choose = [&](const QString& number) {
        const int r = rowOf(w, number);
        ASSERT_GT(r, 0);
        ASSERT_NE(r, g.rows() - 1) << "the last row would be current anyway";
        g.clickCell(r, 1);
    };
    auto expectCurrent = [&](const QString& number) {
        EXPECT_EQ(g.textMatrix(g.row(), ColNumber), number);
        handedOver.clear();
        w.Command7->click();
        EXPECT_EQ(handedOver, number);
    };

    // Looked at and left unchanged through the record.
    filter(w, w.Option2);
    choose(QStringLiteral("C1"));
    w.Command2->click();
    platform::form<Frm合同信息>().Command6->click();
    expectCurrent(QStringLiteral("C1"));

    // Another filter, the department scope and the tree still list it.
    filter(w, w.Option3[0]);
    // Nothing is clicked in the grid between these checks, so C1 has to be carried from one reload
    // to the next: filter, then scope, then tree.
    expectCurrent(QStringLiteral("C1"));
    w.Check1->click();
    expectCurrent(QStringLiteral("C1"));
    w.TreeView1_DblClick();
    expectCurrent(QStringLiteral("C1"));

    // A delete the database refuses reloads the list around it.
    filter(w, w.Option4);
    choose(QStringLiteral("C12"));
    // Two boxes come in turn: the question, answered with yes, and then the refusal. The list is
    // read again after it, and C12 must still be current.
    boxes.expect(QStringLiteral("您确定要删除该合同吗？"), Answer::Yes)
        .expect(QStringLiteral("该合同已有收款或付款记录，不能删除！"));
    w.Command5->click();
    expectCurrent(QStringLiteral("C12"));

    // A filter that no longer lists it leaves the last row current.
    filter(w, w.Option3[0]);
    EXPECT_EQ(g.row(), g.rows() - 1);
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(ListRowActions, AHeaderSortLeavesTheRowActionsOnTheChosenContract) {
    contractlist::wire();
    frm合同管理& w = open();
    auto& g = *w.MSFlexGrid1;
    QString handedOver;
    handOffs().receipt = [&](const ReceiptHandOff& h) { handedOver = QStringLiteral("收款 ") + h.number; };
    handOffs().payment = [&](const PaymentHandOff& h) { handedOver = QStringLiteral("付款 ") + h.number; };
    filter(w, w.Option2);
    // C5, the cheapest, is neither first nor last after either amount sort.
    g.clickCell(rowOf(w, "C5"), 1);
    // The row is looked up afresh on each call because a sort moves C5. Comparing rowSel as well
    // catches a selection that stretches from the old position to the new one.
    auto expectChosen = [&](const char* after) {
        const int r = rowOf(w, "C5");
        EXPECT_EQ(g.row(), r) << after;
        EXPECT_EQ(g.rowSel(), r) << after << ": the chosen row alone is selected";
        EXPECT_EQ(w.Command7->text(), QStringLiteral("合同付款处理")) << after;
        handedOver.clear();
        w.Command7->click();
        EXPECT_EQ(handedOver, QStringLiteral("付款 C5")) << after;
    };

    // The first click on a header sorts ascending and puts ▼ before its text; a second click on
    // the same header turns it to ▲, descending.
    g.clickCell(0, ColAmount);
    ASSERT_EQ(g.textMatrix(0, ColAmount), QStringLiteral("▼合同金额"));
    expectChosen("ascending");
    g.clickCell(0, ColAmount);
    ASSERT_EQ(g.textMatrix(0, ColAmount), QStringLiteral("▲合同金额"));
    expectChosen("descending");
    // The right button sorts too, and a different column starts again at ascending.
    g.clickCell(0, ColName, platform::FlexGrid::RightButton);
    ASSERT_EQ(g.textMatrix(0, ColName), QStringLiteral("▼合同名称"));
    expectChosen("right button");

    w.Command2->click();
    Frm合同信息* record = platform::loadedForm<Frm合同信息>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text1(1), QStringLiteral("C5"));
    // The ID column has to move together with the number; otherwise the record would show C5 but
    // hold another contract's ID.
    EXPECT_EQ(Frm合同信息::tagOf(record->Text1[1]), g.textMatrix(rowOf(w, "C5"), ColId));
}

TEST_F(ListRowActions, TheRecordsReloadCreatesAClosedListUnseen) {
    contractlist::wire();
    Frm合同信息::Opening o;
    o.mode = QStringLiteral("新增");
    o.deptCode = QStringLiteral("02");
    platform::form<Frm合同信息>().open(o);
    // loadedForm gives null for a window that is not loaded, which confirms that the list does not
    // exist before the record is left.
    ASSERT_EQ(platform::loadedForm<frm合同管理>(), nullptr);
    platform::form<Frm合同信息>().Command6->click();
    frm合同管理* w = platform::loadedForm<frm合同管理>();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
    // One row means the headers alone: the list exists but holds no contracts.
    EXPECT_EQ(w->MSFlexGrid1->rows(), 1);
}

TEST_F(ListRowActions, DeleteTakesAnUnsubmittedContractWithItsRows) {
    frm合同管理& w = signingList();
    // A plan with no payment against it does not block the deletion, and it must go together with
    // the contract.
    listseed::addPlan(false, "C5", kToday, "10", "10");
    Boxes boxes;
    boxes.expect(QStringLiteral("您确定要删除该合同吗？"), Answer::Yes);
    w.Command5->click();
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("删除合同"));
    EXPECT_EQ(boxes.shown()[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(contracts("C5"), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同付款计划表 WHERE 合同编号 = ?"), "C5"), 0);
    EXPECT_EQ(sortedNumbers(w), (QStringList{"C3", "C4"}));
}

// A deletion, then the list read over a session lost for good: the box says
// the deletion was saved, not that it was not.
TEST_F(ListRowActions, ADeletionWhoseListCannotBeReadIsToldSaved) {
    frm合同管理& w = signingList();
    testsupport::LostForGoodAction a;
    // Restores the starting point whether or not the previous attempt deleted C5: the contract is
    // added again only if it is gone, then the list is reloaded and the row chosen anew.
    a.reset = [&] {
        if (contracts("C5") == 0) listseed::addContract(Contract{"C5", "P", "02", "未提交"});
        w.Command1->click();
        w.MSFlexGrid1->clickCell(rowOf(w, "C5"), 1);
    };
    a.act = [&] { w.Command5->click(); };
    // Asks the database, not the grid, because the grid may be out of date when the list could not
    // be read.
    a.saved = [] { return contracts("C5") == 0; };
    testsupport::expectTruthWhenLostForGood(a);
}

TEST_F(ListRowActions, NoReloadsTheListAndRefusalsDoNot) {
    frm合同管理& w = signingList();
    Boxes boxes;
    listseed::addContract(Contract{"C9", "R", "02", "未提交"});
    boxes.expect(QStringLiteral("您确定要删除该合同吗？"), Answer::No);
    w.Command5->click();
    // Even the answer no leads to a new read: C9 was added after the load and now appears, while
    // C5 is still there.
    EXPECT_EQ(sortedNumbers(w), (QStringList{"C3", "C4", "C5", "C9"}));

    // Right after a load the last row is current and 删除 is enabled; the
    // grid's own check refuses a submitted contract and the list stays.
    const int c4 = rowOf(w, "C4");
    // setRow moves the current row without a click, so the delete button stays enabled from C5. A
    // disabled button would ignore click(), and the check inside the handler would never be
    // reached.
    w.MSFlexGrid1->setRow(c4);
    listseed::addContract(Contract{"C10", "R", "02", "未提交"});
    boxes.expect(QStringLiteral("您确定要删除该合同吗？"), Answer::Yes)
        .expect(QStringLiteral("已经提交、流转结束或流转通过的合同不能删除！"));
    w.Command5->click();
    EXPECT_EQ(contracts("C4"), 1);
    // C10 was added just before, so its absence shows that the refusal did not read the list
    // again.
    EXPECT_EQ(rowOf(w, "C10"), -1);
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(ListRowActions, TheDatabaseDecidesWhenTheGridIsStale) {
    frm合同管理& w = signingList();
    Boxes boxes;

    // Submitted since the list was loaded.
    db::Query(QStringLiteral("UPDATE 合同信息 SET 提交日期 = ?, 合同状态 = '审批中' WHERE 合同编号 = 'C5'"))
        .bind(QDateTime(kToday, QTime(8, 0))).exec();
    // The grid still shows C5 as unsubmitted, so its own check lets the deletion through and the
    // refusal has to come from the database.
    boxes.expect(QStringLiteral("您确定要删除该合同吗？"), Answer::Yes)
        .expect(QStringLiteral("已经提交、流转结束或流转通过的合同不能删除！"));
    w.Command5->click();
    EXPECT_EQ(contracts("C5"), 1);

    // Receipts recorded against its plan.
    listseed::addContract(Contract{"C11", "R", "02", "未提交"});
    // addPlan returns the plan that the receipt is recorded against. The filter must run again
    // afterwards, since C11 is not in the list loaded earlier.
    listseed::addReceipt(listseed::addPlan(true, "C11", kToday, "10", "10"), "10");
    filter(w, w.Option4);
    w.MSFlexGrid1->clickCell(rowOf(w, "C11"), 1);
    boxes.expect(QStringLiteral("您确定要删除该合同吗？"), Answer::Yes)
        .expect(QStringLiteral("该合同已有收款或付款记录，不能删除！"));
    w.Command5->click();
    EXPECT_EQ(contracts("C11"), 1);

    // Deleted by someone else.
    db::Query(QStringLiteral("DELETE FROM 合同信息 WHERE 合同编号 = 'C11'")).exec();
    // The row is still in the grid although the contract is gone, so it can be chosen and its
    // deletion attempted.
    w.MSFlexGrid1->clickCell(rowOf(w, "C11"), 1);
    boxes.expect(QStringLiteral("您确定要删除该合同吗？"), Answer::Yes)
        .expect(QStringLiteral("合同编号为 C11 的合同已不存在"));
    w.Command5->click();
    EXPECT_EQ(rowOf(w, "C11"), -1);  // the list was reloaded
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(ListRowActions, AFailingDeleteShowsTheErrorAndDoesNotReload) {
    frm合同管理& w = signingList();
    // Deleting a contract also touches this table, so dropping it makes the deletion fail with a
    // database error after the user has agreed.
    db::exec(QStringLiteral("DROP TABLE 合同单元信息"));
    listseed::addContract(Contract{"C9", "R", "02", "未提交"});
    Boxes boxes;
    // The second text is just the table's name, which is enough to recognise the database's own
    // message without depending on its full wording.
    boxes.expect(QStringLiteral("您确定要删除该合同吗？"), Answer::Yes).expect(QStringLiteral("合同单元信息"));
    w.Command5->click();
    ASSERT_TRUE(boxes.allShown());
    EXPECT_EQ(boxes.shown()[1].title, platform::programFileTitle());
    // The contract must survive the failed deletion, and C9, added after the load, must stay
    // unlisted because no reload follows an error.
    EXPECT_EQ(contracts("C5"), 1);
    EXPECT_EQ(rowOf(w, "C9"), -1);
}

TEST_F(ListRowActions, AContractAddedThroughTheRecordIsListedAndDeleted) {
    contractlist::wire();
    db::exec(QStringLiteral("UPDATE 合同类型 SET 公用 = 1"));
    frm合同管理& w = signingList();
    // Sorting first means the new contract is later looked up in a list whose order was changed by
    // the user.
    w.MSFlexGrid1->clickCell(0, ColAmount);
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(0, ColAmount), QStringLiteral("▼合同金额"));

    w.Command3->click();
    Frm合同信息& record = platform::form<Frm合同信息>();
    record.setText1(0, QStringLiteral("电梯维修"));
    record.Command5->click();
    // The type is found by its code and the following space, not by position. setCurrentRow does
    // not emit itemClicked, so the signal is sent by hand, as a mouse click would do.
    for (int i = 0; i < record.List1->count(); ++i) {
        if (record.List1->item(i)->text().startsWith(QStringLiteral("R "))) {
            record.List1->setCurrentRow(i);
            emit record.List1->itemClicked(record.List1->item(i));
        }
    }
    record.setText1(1, QStringLiteral("N1"));
    record.setText1(4, QStringLiteral("1200.5"));
    record.setText1(5, QStringLiteral("2024-01-01"));
    record.setText1(6, QStringLiteral("2024-12-31"));
    record.Command2->click();
    ASSERT_EQ(contracts("N1"), 1);
    // No department was typed in the record; 02 must have come from the list that opened it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = ? AND 对应部门 = '02'"), "N1"), 1);
    record.Command6->click();

    const int r = rowOf(w, "N1");
    // rowOf gives -1 for a contract that is not listed and row 0 is the header, so only a positive
    // row is a contract.
    ASSERT_GT(r, 0);
    // The amount was typed as 1200.5; the grid shows it with two decimals.
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(r, ColAmount), QStringLiteral("1200.50"));
    w.MSFlexGrid1->clickCell(r, 1);
    Boxes boxes;
    boxes.expect(QStringLiteral("您确定要删除该合同吗？"), Answer::Yes);
    w.Command5->click();
    EXPECT_EQ(contracts("N1"), 0);
    EXPECT_EQ(rowOf(w, "N1"), -1);
}
