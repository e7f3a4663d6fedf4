/*
 * Drives the contract list window through its own widgets against a seeded database and checks
 * what the user would see: grid rows, the count label, the department box, button states and
 * message boxes. A test changes the seed or the session first, then calls open(), which shows and
 * activates the window, and then clicks, or picks a filter through filter(). Box texts are
 * registered with Boxes before the action that raises them and confirmed afterwards with
 * allShown(). Lock tests shorten the lock wait, open the connection again, and then hold the
 * contract table from a second connection. Rows are compared by contract number, sorted where the
 * query's order does not matter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QTest>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "common/frm_to_excel.h"
#include "common/frm_to_excel_file.h"
#include "common/xlsx_workbook.h"
#include "common/session.h"
#include "contractlist/frm合同管理.h"
#include "contractlist/contract_list_load.h"
#include "contractlist/hand_offs.h"
#include "db/query.h"
#include "list_window_fixture.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "support/db_fixture.h"
#include "support/harness.h"
#include "support/held_table.h"
#include "support/mdi_main.h"
#include "support/modal_loop.h"
#include "statistics/Frm合同到期提醒.h"

using namespace contractlist;
using listseed::Contract;
using testsupport::Boxes;

using namespace listtest;

// Runs without the all-departments right, so the list starts on the session's own department and
// the switch that widens it stays disabled.
TEST_F(ListWindow, FirstActivationBuildsTheTreeSelectsTheOwnDepartmentAndLoads) {
    frm合同管理& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("合同信息"));
    EXPECT_EQ(w.TreeView1->nodeCount(), 4);
    // Tree keys are the department code with a "$" in front, and the parent key gives the
    // superior: "$02" hangs under "$01".
    EXPECT_EQ(platform::KeyedTree::keyOf(w.TreeView1->nodes()[1]), QStringLiteral("$02"));
    EXPECT_EQ(platform::KeyedTree::parentKeyOf(w.TreeView1->nodes()[1]), QStringLiteral("$01"));
    EXPECT_EQ(w.TreeView1->currentItem(), w.TreeView1->node(QStringLiteral("$02")));
    EXPECT_EQ(w.Text1->text(), QStringLiteral("02 财务部"));
    EXPECT_EQ(w.Text1Tag, QStringLiteral("02"));
    EXPECT_EQ(w.tag, QStringLiteral("0"));
    EXPECT_FALSE(w.Check1->isEnabled());
    EXPECT_EQ(w.StatusPanels[1]->text(), QStringLiteral("张三"));
    EXPECT_EQ(w.StatusPanels[3]->text(), QStringLiteral("财务部"));
    EXPECT_EQ(w.StatusPanels[5]->text(), QStringLiteral("会计"));
    EXPECT_EQ(w.DTPicker1->date(), kToday);

    EXPECT_EQ(sortedNumbers(w), (QStringList{"C1", "C2"}));
    EXPECT_EQ(w.Label1[2]->text(), QStringLiteral("共有 2 份合同"));
    // Row 0 is the header, so two contracts give rows() == 3 and the last one sits in row 2.
    EXPECT_EQ(w.MSFlexGrid1->row(), 2);  // the last row filled
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, ColSerial), QStringLiteral("1"));
    // The columns from kFirstHiddenColumn on still hold data that other tests read through
    // textMatrix; a width of 0 only keeps them out of sight.
    for (int c = kFirstHiddenColumn; c < kColumnCount; ++c) EXPECT_EQ(w.MSFlexGrid1->colWidth(c), 0);
    EXPECT_EQ(w.显示部门("03"), QStringLiteral("03 工程部"));
    // A code that no department has yields an empty text rather than the bare code.
    EXPECT_EQ(w.显示部门("99"), QString());

    // A later activation neither reloads nor resets.
    listseed::addContract(Contract{"C8", "R", "02"});
    // Ticking the radio button without confirming the panel must not load anything by itself. With
    // C8 just added to department 02, a reload would show more than the header and two rows, so
    // rows() == 3 proves that activate() did not read again.
    w.Option2->setChecked(true);
    w.activate();
    EXPECT_EQ(w.MSFlexGrid1->rows(), 3);
    EXPECT_TRUE(w.Option2->isChecked());
}

TEST_F(ListWindow, WithTheRightTheSwitchListsAllDepartments) {
    // The right has to be in the database before open(), because the window is expected to know it
    // right after its first activation: tag is "1" and the switch is enabled.
    listseed::grantAllDepartments("02", "P02");
    frm合同管理& w = open();
    EXPECT_EQ(w.tag, QStringLiteral("1"));
    ASSERT_TRUE(w.Check1->isEnabled());

    // Ticking the switch brings in D1 of department 03 and E1 of 021. The own-department list
    // leaves E1 out although 021 lies below 02, so a department's list does not include its
    // subordinates.
    w.Check1->click();
    EXPECT_FALSE(w.Command2->isEnabled());
    EXPECT_FALSE(w.Command3->isEnabled());
    EXPECT_EQ(sortedNumbers(w), (QStringList{"C1", "C2", "D1", "E1"}));

    w.Check1->click();
    EXPECT_TRUE(w.Command3->isEnabled());
    EXPECT_FALSE(w.Command2->isEnabled());  // until a row is selected
    EXPECT_EQ(sortedNumbers(w), (QStringList{"C1", "C2"}));
    w.MSFlexGrid1->clickCell(1, 1);
    EXPECT_TRUE(w.Command2->isEnabled());

    // With the right every node may be chosen.
    w.TreeView1_NodeClick(w.TreeView1->node(QStringLiteral("$03")));
    EXPECT_EQ(w.Text1->text(), QStringLiteral("03 工程部"));
    w.TreeView1_DblClick();
    // The double click loads the department chosen by the node click before it; the node click
    // alone only fills the box.
    EXPECT_EQ(numbers(w), QStringList{"D1"});
}

namespace {
using testsupport::BriefLockWait;
// The text shown when a read gives up on a lock. Most tests look for it through Boxes, but the
// last test compares the whole text, so it has to match to the character.
const QString kNotRead = QStringLiteral("没有读到数据，其他工作站正在保存数据，本次等候超时，请稍后重新操作。");
}  // namespace

// Another station holds the contracts longer than the lock wait while the
// user ticks 所有部门的合同: the box says the list was not read, and the
// count under the emptied grid is not the one of the list before.
TEST_F(ListWindow, AListWhoseReadGaveUpOnALockShowsNoCount) {
    listseed::grantAllDepartments("02", "P02");
    frm合同管理& w = open();
    ASSERT_EQ(w.Label1[2]->text(), QStringLiteral("共有 2 份合同"));
    BriefLockWait brief;
    // Keep this order: the shorter wait first, then the connection opened again, and only then the
    // table held. The window's read must run into the lock, while everything before it must not.
    conn().open(connectionString());
    testsupport::HeldTable held(connectionString(), QStringLiteral("合同信息"));

    Boxes boxes;
    boxes.expect(kNotRead);
    // The click ticks the switch even though its read fails, so the criteria have changed and the
    // two rows listed before may not stay.
    w.Check1->click();
    EXPECT_TRUE(boxes.allShown());
    EXPECT_FALSE(boxes.texts().join(u'|').contains(QStringLiteral("没有保存"))) << "the user only read";
    EXPECT_EQ(w.MSFlexGrid1->rows(), 1);
    // The number is left blank, which differs from "共有 0 份合同": zero is the result of a read that
    // found nothing, blank means that no read completed.
    EXPECT_EQ(w.Label1[2]->text(), QStringLiteral("共有  份合同"));

    held.release();
    // This second click unticks the switch again, so the list returns to the own department with
    // C1 and C2 and not to all departments.
    w.Check1->click();
    EXPECT_EQ(sortedNumbers(w), (QStringList{"C1", "C2"}));
    EXPECT_EQ(w.Label1[2]->text(), QStringLiteral("共有 2 份合同"));
}

// A read that gave up on a lock leaves no box or list naming other criteria
// than those of the rows shown: the list and its count are emptied when the
// criteria changed, kept when they did not, and the quick find lists no
// counterparty found for an earlier text. Once the lock is gone, the same
// action lists what it asks for.
TEST_F(ListWindow, AReadThatGaveUpLeavesNoCriteriaOverTheRowsOfOthers) {
    listseed::grantAllDepartments("02", "P02");
    BriefLockWait brief;
    const QString noCount = QStringLiteral("共有  份合同");
    // One action that is run twice, first against the held table and then after its release. The
    // expected rows differ: kept is what the failed read leaves standing, listed is what the same
    // action shows once it can read.
    struct Case {
        const char* what;
        std::function<void(frm合同管理&)> before;  // before the lock
        std::function<void(frm合同管理&)> act;     // while it is held, then again after
        QStringList kept;                         // the rows the failed read leaves
        QStringList listed;                       // the rows once it reads
    };
    const auto chooseDepartment = [](const char* key) {
        // The lambda keeps the bare pointer, which is sound because the keys passed in are string
        // literals that live as long as the program.
        return [key](frm合同管理& w) {
            w.TreeView1_NodeClick(w.TreeView1->node(QString::fromUtf8(key)));
            w.TreeView1_DblClick();
        };
    };
    // kept is empty exactly where the action changes the criteria. The last case keeps the option
    // and changes only the days: 60 lists C1 and C2, then asking for 0 under the lock must empty
    // the grid, and the repeat after the release lists C2 alone.
    const Case cases[] = {
        {"another department", {}, chooseDepartment("$03"), {}, {"D1"}},
        {"the same department", {}, chooseDepartment("$02"), {"C1", "C2"}, {"C1", "C2"}},
        {"another filter", {}, [this](frm合同管理& w) { filter(w, w.Option4); }, {}, {"C3", "C4", "C5"}},
        {"the same filter", {}, [this](frm合同管理& w) { filter(w, w.Option3[0]); }, {"C1", "C2"}, {"C1", "C2"}},
        {"another day count", [this](frm合同管理& w) { filter(w, w.Option3[3], "60"); },
         [this](frm合同管理& w) { filter(w, w.Option3[3], "0"); }, {}, {"C2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a newly built window, so its starting criteria are the defaults plus
        // whatever before() sets, and not the leftovers of the previous case.
        frm合同管理& w = open();
        if (c.before) c.before(w);
        // Taken before the lock, so that the cases which keep their rows can show that the
        // department box still names the department of those rows.
        const QString department = w.Text1->text();
        conn().open(connectionString());
        {
            // The lock lasts for this block only. The second c.act(w) below has to run after it,
            // or it would give up as well.
            testsupport::HeldTable held(connectionString(), QStringLiteral("合同信息"));
            Boxes boxes;
            boxes.expect(kNotRead);
            c.act(w);
            EXPECT_TRUE(boxes.allShown());
            EXPECT_EQ(sortedNumbers(w), c.kept);
            // An emptied list expects the blank count, a kept one its old number: two kept rows
            // give "共有 2 份合同".
            EXPECT_EQ(w.Label1[2]->text(), c.kept.isEmpty() ? noCount
                                                           : QStringLiteral("共有 %1 份合同").arg(c.kept.size()));
            if (!c.kept.isEmpty()) EXPECT_EQ(w.Text1->text(), department);
        }
        c.act(w);
        EXPECT_EQ(sortedNumbers(w), c.listed);
        EXPECT_EQ(w.Label1[2]->text(), QStringLiteral("共有 %1 份合同").arg(c.listed.size()));
        platform::unloadForm<frm合同管理>();
        // Deletions posted with deleteLater wait for the event loop, which does not run here.
        // Delivering them now makes sure the old window is gone before the next round opens one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ListWindow, AQuickFindThatGaveUpListsNoCounterpartyOfAnEarlierText) {
    frm合同管理& w = open();
    w.Command13->click();
    // Changing the text runs the search at once; there is no button to press.
    w.Text3->setText(QStringLiteral("甲"));
    ASSERT_EQ(w.List1->count(), 1);
    // Makes a choice that the failed search below must discard along with the list.
    w.List1->setCurrentRow(0);
    BriefLockWait brief;
    conn().open(connectionString());
    {
        testsupport::HeldTable held(connectionString(), QStringLiteral("合同信息"));
        Boxes boxes;
        boxes.expect(kNotRead);
        // The search runs inside setText, so the expected box has to be registered before this
        // line. The new text differs from the old one, which is why 甲公司 may not stay in the list.
        w.Text3->setText(QStringLiteral("甲Q"));
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(w.List1->count(), 0);
        // Nothing is chosen, so nothing of the earlier text is found.
        boxes.expect(QStringLiteral("请选择对方单位！"));
        w.Command14->click();
        EXPECT_TRUE(boxes.allShown());
    }
    // With the lock gone, the text that was searched first finds its counterparty again, so the
    // failed search left nothing behind that blocks later ones.
    w.Text3->setText(QStringLiteral("甲"));
    ASSERT_EQ(w.List1->count(), 1);
    EXPECT_EQ(w.List1->item(0)->text(), QStringLiteral("甲公司"));
}

TEST_F(ListWindow, EachFilterOfThePanelListsItsContracts) {
    frm合同管理& w = open();
    struct Case {
        QRadioButton* option;
        const char* days;
        QStringList expected;
    };
    // The days "abc" and "" list the same as "0", so a text that is no number counts as zero days.
    // The status filters carry "60" although their result does not depend on it, and the last case
    // returns to the option that is in force after opening.
    const Case cases[] = {
        {w.Option3[1], "60", {"C2"}},
        {w.Option3[1], "0", {}},
        {w.Option3[2], "60", {"C1"}},
        {w.Option3[3], "60", {"C1", "C2"}},
        {w.Option3[3], "0", {"C2"}},
        {w.Option3[3], "abc", {"C2"}},
        {w.Option3[3], "", {"C2"}},
        {w.Option1[1], "60", {"C2"}},
        {w.Option1[0], "60", {"C6", "C7"}},
        {w.Option4, "60", {"C3", "C4", "C5"}},
        {w.Option2, "60", {"C1", "C2", "C3", "C4", "C5", "C6", "C7"}},
        {w.Option3[0], "60", {"C1", "C2"}},
    };
    // All cases run in one window, one after the other, so each also checks that no condition of
    // the filter before it is carried over.
    for (const Case& c : cases) {
        filter(w, c.option, QString::fromUtf8(c.days));
        EXPECT_EQ(sortedNumbers(w), c.expected) << c.option->text().toStdString() << " " << c.days;
        EXPECT_EQ(w.Label1[2]->text(), QStringLiteral("共有 %1 份合同").arg(c.expected.size()));
    }

    // The day count shows beside the due filters only; the date range is
    // open for the ended contracts only.
    w.Option3[2]->click();
    // isVisibleTo asks whether the box would show if the panel did, so the answer holds whether or
    // not Picture2 itself is open at this point.
    EXPECT_TRUE(w.Text2->isVisibleTo(w.Picture2));
    // A single day box serves several options and is moved to the height of the one that is
    // ticked.
    EXPECT_EQ(w.Text2->y(), w.Option3[2]->y());
    EXPECT_FALSE(w.Frame2->isEnabled());
    w.Option1[0]->click();
    EXPECT_FALSE(w.Text2->isVisibleTo(w.Picture2));
    EXPECT_TRUE(w.Frame2->isEnabled());

    // An empty compared date never passes: neither ended contract has a
    // termination date.
    w.Option5[2]->click();
    // filter() confirms the panel, and only then does the changed date choice take effect on the
    // list.
    filter(w, w.Option1[0]);
    EXPECT_TRUE(numbers(w).isEmpty());
    // A range from after the to-date lists nothing.
    w.Option5[0]->click();
    w.DTPicker1->setValue(kToday.addDays(1));
    filter(w, w.Option1[0]);
    EXPECT_TRUE(numbers(w).isEmpty());
    // This read succeeded and found nothing, so the count is a real 0 and not the blank of a read
    // that gave up.
    EXPECT_EQ(w.Label1[2]->text(), QStringLiteral("共有 0 份合同"));
    EXPECT_EQ(w.MSFlexGrid1->rows(), 1);
}

TEST_F(ListWindow, ACutOffOutsideTheCalendarLeavesTheGridAsItWas) {
    frm合同管理& w = open();
    Boxes boxes;
    boxes.expect(QStringLiteral("天数范围超出日期范围"));
    // 99999999 days are more than 270,000 years, so no cut-off date can be formed. The refusal has
    // to come before the grid is touched: the old rows and their count stay, unlike after a failed
    // read with changed criteria, which empties both.
    filter(w, w.Option3[3], QStringLiteral("99999999"));
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(sortedNumbers(w), (QStringList{"C1", "C2"}));
    EXPECT_EQ(w.Label1[2]->text(), QStringLiteral("共有 2 份合同"));
    EXPECT_TRUE(w.MSFlexGrid1->isVisible());
}

TEST_F(ListWindow, ADepartmentOutsideTheScopeIsRefused) {
    frm合同管理& w = open();
    Boxes boxes;
    boxes.expect(QStringLiteral("不属于您的部门，无法显示相关合同信息"));
    // The refusal comes with the node click itself, before any double click. It cuts the grid to
    // its header, while the department box and its code keep the last department that was allowed.
    w.TreeView1_NodeClick(w.TreeView1->node(QStringLiteral("$03")));
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(w.MSFlexGrid1->rows(), 1);
    EXPECT_EQ(w.Text1->text(), QStringLiteral("02 财务部"));
    EXPECT_EQ(w.Text1Tag, QStringLiteral("02"));
    EXPECT_EQ(w.Label1[2]->text(), QStringLiteral("共有  份合同")) << "no count stands under the cut grid";

    boxes.expect(QStringLiteral("不属于您的部门，无法显示相关合同信息"));
    // The scope runs downwards only: 01 is the parent of the own department 02 and is refused just
    // like the unrelated 03.
    w.TreeView1_NodeClick(w.TreeView1->node(QStringLiteral("$01")));  // a superior

    // Below the own department: chosen; the double click lists it.
    w.TreeView1_NodeClick(w.TreeView1->node(QStringLiteral("$021")));
    EXPECT_EQ(w.Text1->text(), QStringLiteral("021 出纳室"));
    EXPECT_EQ(w.Text1Tag, QStringLiteral("021"));
    w.TreeView1_DblClick();
    EXPECT_EQ(numbers(w), QStringList{"E1"});
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(ListWindow, OwnDepartmentMissingFromTheTreeListsNothing) {
    // No node has the key "$77", so nothing can be selected on opening: the box stays empty, and
    // the list is loaded with no rows and a count of 0.
    session().SessionDeptCode = QStringLiteral("77");
    frm合同管理& w = open();
    EXPECT_EQ(w.Text1->text(), QString());
    EXPECT_EQ(w.Text1Tag, QString());
    EXPECT_EQ(w.MSFlexGrid1->rows(), 1);
    EXPECT_EQ(w.Label1[2]->text(), QStringLiteral("共有 0 份合同"));
    Boxes boxes;
    boxes.expect(QStringLiteral("不属于您的部门"));
    // With the own department missing from the tree, 02 is not within its scope either, so the
    // choice that the other tests start with is refused here.
    w.TreeView1_NodeClick(w.TreeView1->node(QStringLiteral("$02")));
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(ListWindow, SelectingARowMovesTheDepartmentAndSetsTheButtons) {
    frm合同管理& w = open();
    filter(w, w.Option4);
    Boxes boxes;

    // The box names the contract by number and name, then its state. It is raised by the row
    // click, so it must be registered first.
    boxes.expect(QStringLiteral("C3 名称C3会签之中，请等待会签结果"));
    w.MSFlexGrid1->clickCell(rowOf(w, "C3"), 2);
    EXPECT_EQ(w.Command7->text(), QStringLiteral("合同收款处理"));
    EXPECT_FALSE(w.Command5->isEnabled());
    EXPECT_TRUE(w.Command2->isEnabled());
    // The click went to column 2, yet the selection runs from column 0 to the last column: a click
    // anywhere in a row marks the whole row.
    EXPECT_EQ(w.MSFlexGrid1->col(), 0);
    EXPECT_EQ(w.MSFlexGrid1->colSel(), kColumnCount - 1);

    boxes.expect(QStringLiteral("C4 名称C4会签没有通过"));
    w.MSFlexGrid1->clickCell(rowOf(w, "C4"), 1);

    w.MSFlexGrid1->clickCell(rowOf(w, "C5"), 1);  // no box for an unsubmitted contract
    EXPECT_EQ(w.Command7->text(), QStringLiteral("合同付款处理"));
    EXPECT_TRUE(w.Command5->isEnabled());
    EXPECT_EQ(w.Text1->text(), QStringLiteral("02 财务部"));
    EXPECT_TRUE(boxes.allShown());
    // Three rows were clicked, C3, C4 and C5, and two boxes came, which proves that C5 raised
    // none.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].buttons, platform::Buttons::Ok);

    // The row's department goes into the box.
    filter(w, w.Option3[0]);
    // The session lacks the all-departments right, so the switch is enabled by hand here, just to
    // get a row of another department into the grid.
    w.Check1->setEnabled(true);
    w.Check1->click();
    w.MSFlexGrid1->clickCell(rowOf(w, "D1"), 1);
    EXPECT_EQ(w.Text1->text(), QStringLiteral("03 工程部"));
    EXPECT_EQ(w.Text1Tag, QStringLiteral("03"));
}

TEST_F(ListWindow, HeaderClicksSortByValueAndMarkTheHeader) {
    frm合同管理& w = open();
    filter(w, w.Option2);
    auto amounts = [&w] {
        QStringList out;
        for (int r = 1; r < w.MSFlexGrid1->rows(); ++r) out << w.MSFlexGrid1->textMatrix(r, ColAmount);
        return out;
    };
    // Reads the serial column from row 1 down, leaving out the header, to see whether the
    // numbering follows the screen order after a sort.
    auto serials = [&w] {
        QStringList out;
        for (int r = 1; r < w.MSFlexGrid1->rows(); ++r) out << w.MSFlexGrid1->textMatrix(r, ColSerial);
        return out;
    };
    const QStringList oneToSeven{"1", "2", "3", "4", "5", "6", "7"};

    w.MSFlexGrid1->clickCell(0, ColAmount);
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(0, ColAmount), QStringLiteral("▼合同金额"));
    // The order is by value, with the empty amount first. Sorted as text, "1000.00" would come
    // before "300.00", and "7.00" would come after "50.50".
    EXPECT_EQ(amounts(), (QStringList{"", "7.00", "50.50", "300.00", "900.00", "1000.00", "20000.00"}));
    // The serial numbers do not travel with their rows: after each sort they run from 1 to 7 again
    // from the top.
    EXPECT_EQ(serials(), oneToSeven);

    w.MSFlexGrid1->clickCell(0, ColAmount);
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(0, ColAmount), QStringLiteral("▲合同金额"));
    // The second click on the same header reverses the order, which also moves the empty amount to
    // the end.
    EXPECT_EQ(amounts(), (QStringList{"20000.00", "1000.00", "900.00", "300.00", "50.50", "7.00", ""}));

    w.MSFlexGrid1->clickCell(0, ColAmount);
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(0, ColAmount), QStringLiteral("▼合同金额"));

    // A click on another header starts ascending again and gives the previous header its plain
    // text back, so one column at a time carries a mark.
    w.MSFlexGrid1->clickCell(0, ColNumber);
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(0, ColNumber), QStringLiteral("▼合同编号"));
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(0, ColAmount), QStringLiteral("合同金额"));
    EXPECT_EQ(numbers(w), (QStringList{"C1", "C2", "C3", "C4", "C5", "C6", "C7"}));

    // The hidden rows travel with their row.
    for (int r = 1; r < w.MSFlexGrid1->rows(); ++r)
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(r, ColDepartmentCode), QStringLiteral("02"));

    // A press below the header does not sort.
    Boxes boxes;
    // The rows are in number order now, so row 3 is C3, whose selection raises this box. The click
    // therefore ran the row selection and not a sort.
    boxes.expect(QStringLiteral("会签之中"));
    w.MSFlexGrid1->clickCell(3, ColAmount);
    EXPECT_EQ(numbers(w), (QStringList{"C1", "C2", "C3", "C4", "C5", "C6", "C7"}));

    // A reload keeps the mark and renumbers in query order.
    filter(w, w.Option2);
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(0, ColNumber), QStringLiteral("▼合同编号"));
    EXPECT_EQ(serials(), oneToSeven);
}

TEST_F(ListWindow, QuickFindStepsThroughACounterpartysRows) {
    frm合同管理& w = open();
    filter(w, w.Option2);
    w.MSFlexGrid1->clickCell(0, ColNumber);  // C1 .. C7 in order
    w.MSFlexGrid1->clickCell(rowOf(w, "C5"), 1);  // a payment contract not yet submitted

    w.Command13->click();
    // While the quick find is open, the grid and the button bar are locked, and the button for the
    // next match waits for a first match.
    EXPECT_TRUE(w.Picture3->isVisible());
    EXPECT_FALSE(w.Picture1->isEnabled());
    EXPECT_FALSE(w.MSFlexGrid1->isEnabled());
    EXPECT_FALSE(w.Command16->isEnabled());
    EXPECT_EQ(w.List1->count(), 0);

    w.Text3->setText(QStringLiteral(" "));  // blanks: every counterparty but the lease's
    QStringList all;
    for (int i = 0; i < w.List1->count(); ++i) all << w.List1->item(i)->text();
    // Each counterparty is listed once however many contracts it has: 甲公司 stands on both C1 and
    // C6. The names come in the order of their character codes.
    EXPECT_EQ(all, (QStringList{"丁公司", "丙公司", "乙公司", "戊公司", "甲公司"}));
    w.Text3->setText(QStringLiteral("甲"));
    ASSERT_EQ(w.List1->count(), 1);

    Boxes boxes;
    boxes.expect(QStringLiteral("请选择对方单位！"));
    // The text has found one counterparty, but none is selected in the list. A single hit is not
    // taken as the choice.
    w.Command14->click();
    ASSERT_TRUE(boxes.allShown());
    EXPECT_EQ(boxes.shown().back().title, QStringLiteral("系统提示"));

    // The row selection runs on a match. The bar is disabled while the panel
    // is open, so the buttons' own states are read within it.
    ASSERT_TRUE(w.Command5->isEnabledTo(w.Picture1));
    ASSERT_EQ(w.Command7->text(), QStringLiteral("合同付款处理"));
    w.List1->setCurrentRow(0);
    // Starts at the top and goes to the first match, C1, although C5 was the current row.
    // Command16 then continues from there to C6.
    w.Command14->click();
    EXPECT_EQ(w.MSFlexGrid1->row(), rowOf(w, "C1"));
    EXPECT_TRUE(w.Command16->isEnabled());
    EXPECT_EQ(w.Command7->text(), QStringLiteral("合同收款处理"));
    EXPECT_FALSE(w.Command5->isEnabledTo(w.Picture1));  // "履行中"
    w.Command16->click();
    EXPECT_EQ(w.MSFlexGrid1->row(), rowOf(w, "C6"));
    EXPECT_TRUE(w.Command16->isEnabled());
    // There is no match after C6. The search does not wrap round: the button disables itself and
    // the current row stays where it was.
    w.Command16->click();
    EXPECT_FALSE(w.Command16->isEnabled());
    EXPECT_EQ(w.MSFlexGrid1->row(), rowOf(w, "C6"));

    // A new search text drops the choice.
    w.List1->setCurrentRow(0);
    w.Command14->click();
    ASSERT_TRUE(w.Command16->isEnabled());
    // Command16 stays enabled after the text change, so it can still be pressed, but with the
    // choice gone it asks for a counterparty instead of stepping on.
    w.Text3->setText(QStringLiteral("公司"));
    boxes.expect(QStringLiteral("请选择对方单位！"));
    w.Command16->click();

    // Opening again starts empty; closing gives the grid and the bar back.
    w.Command13->click();
    EXPECT_EQ(w.Text3->text(), QString());
    EXPECT_EQ(w.List1->count(), 0);
    w.Image1[0]->click();
    EXPECT_FALSE(w.Picture3->isVisible());
    EXPECT_TRUE(w.Picture1->isEnabled());
    EXPECT_TRUE(w.MSFlexGrid1->isEnabled());
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(ListWindow, HandOffsFollowTheCurrentRowsCategory) {
    frm合同管理& w = open();
    std::optional<ReceiptHandOff> receipt;
    std::optional<PaymentHandOff> payment;
    QStringList plans;
    // These callbacks stand in for the windows that would open. They refer to the locals above, so
    // they may be called only while this test runs.
    handOffs().receipt = [&](const ReceiptHandOff& h) { receipt = h; };
    handOffs().payment = [&](const PaymentHandOff& h) { payment = h; };
    handOffs().performancePlan = [&](const QString& n, const QString& name) { plans << n + u'|' + name; };

    w.MSFlexGrid1->clickCell(rowOf(w, "C1"), 1);
    EXPECT_EQ(w.Command7->text(), QStringLiteral("合同收款处理"));
    w.Command7->click();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->number, QStringLiteral("C1"));
    EXPECT_EQ(receipt->name, QStringLiteral("名称C1"));
    EXPECT_EQ(receipt->department, QStringLiteral("02 财务部"));
    EXPECT_FALSE(payment);

    // The row current now is a payment contract, whatever the caption says.
    w.MSFlexGrid1->setRow(rowOf(w, "C2"));
    w.Command7->click();
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->number, QStringLiteral("C2"));
    EXPECT_EQ(payment->amount, QStringLiteral("900.00"));
    EXPECT_EQ(payment->department, QStringLiteral("02 财务部"));
    EXPECT_EQ(payment->subject, QStringLiteral("5001"));
    EXPECT_EQ(payment->userDepartmentText, QStringLiteral("02 财务部"));
    EXPECT_EQ(payment->userDepartmentCode, QStringLiteral("02"));
    EXPECT_EQ(payment->counterparty, QStringLiteral("乙公司"));
    EXPECT_EQ(payment->bank, QStringLiteral("工行"));
    EXPECT_EQ(payment->account, QStringLiteral("6222"));
    EXPECT_FALSE(payment->id.isEmpty());

    // The plan hand-off does not depend on the category; it takes number and name from the row
    // that is current, still C2.
    w.Command8->click();
    EXPECT_EQ(plans, QStringList{"C2|名称C2"});
}

TEST_F(ListWindow, ExportHandsTheGridToTheExportWindow) {
    frm合同管理& w = open();
    w.MSFlexGrid1->clickCell(0, ColAmount);
    w.Command10->click();
    frmToExcel* excel = platform::loadedForm<frmToExcel>();
    ASSERT_NE(excel, nullptr);
    EXPECT_TRUE(excel->isVisible());
    EXPECT_EQ(excel->Grid.data(), w.MSFlexGrid1);
    EXPECT_EQ(excel->Text1[1]->text(), QStringLiteral("02 财务部合同信息"));
    EXPECT_EQ(excel->Text1[2]->text(), QStringLiteral("合同列表"));
    EXPECT_EQ(excel->Grid1->textMatrix(0, ColAmount), QStringLiteral("▼合同金额"));
    // Below the headers, the export window's own grid ticks the columns to be written. The hidden
    // columns start without a tick, so they are not exported unless chosen.
    EXPECT_EQ(excel->Grid1->textMatrix(1, ColAmount), QStringLiteral("√"));
    for (int c = kFirstHiddenColumn; c < kColumnCount; ++c) EXPECT_EQ(excel->Grid1->textMatrix(1, c), QString()) << c;
    platform::unloadForm<frmToExcel>();
}

// A text the database keeps with blanks at its end is the user's text: both
// grid exports write it as the list shows it, and it reads back so from the
// workbook.
TEST_F(ListWindow, ExportedTextsKeepTheirTrailingBlanks) {
    const QString signatory = QStringLiteral("王五   ");
    listseed::addContract(Contract{"C9", "R", "02"}.set("对方签约人", signatory).set("对方单位", QStringLiteral(" 丁公司 ")));
    frm合同管理& w = open();
    const int row = rowOf(w, "C9");
    ASSERT_EQ(w.MSFlexGrid1->textMatrix(row, ColCounterSignatory), signatory);
    // The cells of the sheet's row that holds the contract number.
    const auto exportedRow = [](const QString& file, const QString& sheetName) {
        xlsx::Workbook book = xlsx::Workbook::load(file);
        const xlsx::Sheet* sheet = book.findSheet(sheetName);
        QStringList cells;
        if (!sheet) return cells;
        for (int r = 0; r < sheet->usedRows() && cells.isEmpty(); ++r) {
            const xlsx::Cell* number = sheet->cell(r, ColNumber);
            if (!number || number->text != QStringLiteral("C9")) continue;
            for (int c = 0; c < sheet->usedColumns(); ++c) {
                const xlsx::Cell* cell = sheet->cell(r, c);
                cells << (cell ? cell->text : QString());
            }
        }
        return cells;
    };
    QTemporaryDir dir;

    w.Command10->click();
    frmToExcel* excel = platform::loadedForm<frmToExcel>();
    ASSERT_NE(excel, nullptr);
    const QString listed = dir.filePath(QStringLiteral("list.xlsx"));
    excel->Text1[0]->setText(listed);
    excel->Check1->setChecked(false);
    excel->Command2->click();
    // The export window unloads itself after a successful export, so its absence is the sign of
    // success. The excel pointer must not be used from here on.
    ASSERT_EQ(platform::loadedForm<frmToExcel>(), nullptr) << "the export did not succeed";
    QStringList cells = exportedRow(listed, QStringLiteral("合同列表"));
    ASSERT_GT(cells.size(), ColCounterSignatory);
    EXPECT_EQ(cells[ColCounterSignatory], signatory);
    EXPECT_EQ(cells[ColCounterparty], QStringLiteral(" 丁公司 "));

    // The second export window is not opened from the list here, so the test gives it the grid
    // directly.
    frm输出到Excel文件& formatted = platform::form<frm输出到Excel文件>();
    formatted.Grid = w.MSFlexGrid1;
    const QString all = dir.filePath(QStringLiteral("all.xlsx"));
    formatted.Text1[0]->setText(all);
    formatted.Text1[2]->setText(QStringLiteral("全部"));
    formatted.Check1->setChecked(false);
    formatted.Command2->click();
    ASSERT_EQ(platform::loadedForm<frm输出到Excel文件>(), nullptr) << "the export did not succeed";
    cells = exportedRow(all, QStringLiteral("全部"));
    ASSERT_GT(cells.size(), ColCounterSignatory);
    EXPECT_EQ(cells[ColCounterSignatory], signatory);
    EXPECT_EQ(cells[ColCounterparty], QStringLiteral(" 丁公司 "));
}

TEST_F(ListWindow, AnEmptyGridOffersNoRowActions) {
    frm合同管理& w = open();
    // Zero days with this option match no contract, which leaves the header as the only row and
    // therefore no row to act on.
    filter(w, w.Option3[1], QStringLiteral("0"));
    ASSERT_EQ(w.MSFlexGrid1->rows(), 1);
    int calls = 0;
    handOffs().receipt = [&](const ReceiptHandOff&) { ++calls; };
    handOffs().payment = [&](const PaymentHandOff&) { ++calls; };
    handOffs().performancePlan = [&](const QString&, const QString&) { ++calls; };
    // Whether a button is disabled or its handler returns early makes no difference here. The
    // counter covers the three hand-offs; for the other buttons the test shows only that pressing
    // them without a row does no harm.
    for (QPushButton* b : {w.Command2, w.Command5, w.Command7, w.Command8}) b->click();
    EXPECT_EQ(calls, 0);
}

TEST_F(ListWindow, ColumnsWidenToTheirTextsAndNeverNarrow) {
    const QString longName = QStringLiteral("上海市浦东新区某某大厦物业管理及设施设备维护保养服务合同");
    listseed::addContract(Contract{"C8", "R", "02"}.set("合同名称", longName));
    frm合同管理& w = open();
    ColumnFitter fit(*w.MSFlexGrid1);
    // The expected width comes from the same ColumnFitter calculation on the same grid, so the
    // test does not depend on the font of the machine.
    EXPECT_EQ(w.MSFlexGrid1->colWidth(ColName), fit.neededTwips(longName));
    EXPECT_GE(w.MSFlexGrid1->colWidth(ColNumber), fit.neededTwips(QStringLiteral("合同编号")));
    const int beyond = w.MSFlexGrid1->colWidth(ColCounterparty + 1);
    EXPECT_EQ(beyond, fit.neededTwips(QStringLiteral("对方开户行")));  // narrower texts keep the header's width

    std::array<int, kColumnCount> before{};
    for (int c = 0; c < kColumnCount; ++c) before[c] = w.MSFlexGrid1->colWidth(c);
    // This filter takes C8 off the list. The name column must still keep the width that its long
    // name needed.
    filter(w, w.Option4);
    for (int c = 0; c < kColumnCount; ++c) EXPECT_GE(w.MSFlexGrid1->colWidth(c), before[c]) << c;
    EXPECT_EQ(w.MSFlexGrid1->colWidth(ColName), fit.neededTwips(longName));
}

TEST_F(ListWindow, InTheMainWindowTheListIsAMaximisedChild) {
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    // Has to be set before open(), because the window becomes a child of the area when it is
    // shown.
    platform::setMdiArea(&area);
    frm合同管理& w = open();
    ASSERT_NE(w.subWindow(), nullptr);
    EXPECT_TRUE(w.subWindow()->isMaximized());
    EXPECT_EQ(sortedNumbers(w), (QStringList{"C1", "C2"}));
    // The order matters at the end: the list is unloaded and really deleted while the area still
    // exists, and the global pointer is cleared before the local area goes out of scope.
    platform::unloadForm<frm合同管理>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::setMdiArea(nullptr);
}

// 合同筛选's 确定 refused (a day count outside the calendar) or its read given
// up (a lock held past the wait, the server session ended) with the expiry
// reminder open beside the list: the box is a real one, and once it has
// gone the main window is activated again, as the window manager does. The
// list stays the active window, with the focus on its grid, and so it does
// after a 确定 that lists. The panel that held the focus is hidden.
TEST_F(ListWindow, ARefusedFilterLeavesTheListTheActiveWindow) {
    BriefLockWait brief;
    conn().open(connectionString());
    testsupport::MdiMain main;
    QMdiArea* area = main.area;
    // The reminder is opened first, so that the area has a second window which could become the
    // active one when the box closes.
    auto& reminder = platform::form<Frm合同到期提醒>();
    reminder.showChild();
    reminder.activate();
    frm合同管理& w = open();
    struct Case {
        const char* what;
        const char* days;
        // The box, empty for none; what stands in the way meanwhile.
        QString box;
        // Puts the obstacle in place and returns the function that removes it. Empty when the case
        // needs none.
        std::function<std::function<void()>(const QString&)> hold;
    };
    const Case cases[] = {
        {"a day count outside the calendar", "99999999", QStringLiteral("天数范围超出日期范围"), {}},
        {"a read that gave up on a lock", "60", kNotRead,
         [](const QString& cs) {
             // std::function needs a callable that can be copied, so the held table is shared. The
             // returned function also keeps it alive until the release.
             auto held = std::make_shared<testsupport::HeldTable>(cs, QStringLiteral("合同信息"));
             return [held] { held->release(); };
         }},
        {"a read whose server session ended", "60", db::readLostMessage(),
         [](const QString&) {
             // Arms a cut of the server session at the next statement; the returned function
             // disarms it, so that the following case reads normally.
             db::faults::cutAtStatement(1);
             return [] { db::faults::cutAtStatement(0); };
         }},
        {"a filter that lists", "60", QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is the same for all cases, so each round starts by making the list active
        // again, whatever the last round left.
        area->setActiveSubWindow(w.subWindow());
        QTest::mouseClick(w.Command6, Qt::LeftButton);
        ASSERT_TRUE(w.Picture2->isVisible());
        // Real mouse and key events are sent here instead of calling filter(), because the focus
        // has to move into the panel as it would for a user.
        QTest::mouseClick(w.Option3[3], Qt::LeftButton);
        // Typing replaces the selected text; without this, "60" would be added to the days of the
        // previous case.
        w.Text2->selectAll();
        QTest::keyClicks(w.Text2, QString::fromLatin1(c.days));
        {
            testsupport::RealModalLoop loop;
            ASSERT_TRUE(main.activate());
            // The obstacle comes last, just before 确定, so that it can affect only the read which
            // that button starts.
            const std::function<void()> release = c.hold ? c.hold(connectionString()) : std::function<void()>();
            QTest::mouseClick(w.Command1, Qt::LeftButton);
            if (release) release();
            // The whole list of boxes is compared, so a second box fails the case just as a
            // missing one does.
            EXPECT_EQ(loop.boxes(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        }
        EXPECT_FALSE(w.Picture2->isVisible());
        // Activates the main window once the box has gone, then lets the pending events run, since
        // the active child and the focus are settled only by them.
        ASSERT_TRUE(main.activate());
        QCoreApplication::processEvents();
        EXPECT_EQ(area->activeSubWindow(), w.subWindow()) << area->activeSubWindow()->windowTitle().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), w.MSFlexGrid1);
    }
    EXPECT_EQ(sortedNumbers(w), (QStringList{"C1", "C2"}));
    // Both children are unloaded and deleted before the main window, a local of this test, is
    // destroyed.
    platform::unloadForm<Frm合同到期提醒>();
    platform::unloadForm<frm合同管理>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
