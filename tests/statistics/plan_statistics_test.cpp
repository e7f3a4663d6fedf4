/*
 * Checks the receipt and payment statistics of contract plan lines, first by calling the functions
 * with department codes and dates, then through the window that shows them on two tabs. All tests
 * take their figures from one seed, in which receipts and payments hang on plan lines, some void
 * and some on lines outside March 2024; a changed amount or date there shifts the counts and sums
 * expected below. The two statistics differ on purpose in the checks: receipts are summed over the
 * lines in the range, payments over the contract's lines in and out of it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "common/frm_to_excel.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "statistics/frm合同收付款统计.h"
#include "statistics/plan_statistics.h"
#include "statistics/department_scope.h"
#include "stats_fixture.h"

using namespace statistics;
using namespace statstest;
using listseed::addContract;
using listseed::addPlan;
using testsupport::Boxes;
using testsupport::Modals;

namespace {

// A payment hangs on a plan line, not directly on a contract; voided = 1 marks one that the sums
// must leave out.
void addPayment(int planId, const QString& amount, int voided = 0) {
    db::Query(QStringLiteral("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 作废) VALUES (?, ?, ?)"))
        .bind(planId).bind(amount).bind(voided).exec();
}

class PlanStats : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        using namespace listseed;
        addDepartment("01", "总部");
        addDepartment("02", "分公司");
        addDepartment("021", "项目甲");
        addLink("021", "02", QDate(2019, 1, 1));
        addType("R", "服务合同", "收款合同");
        addType("L", "租赁合同", "收款合同");
        addType("P", "采购合同", "付款合同");
        addContract(Contract{"R1", "R", "02"}.set("合同金额", "3000").set("对方单位", "甲").set("合同生效日期", QDate(2024, 1, 1)));
        addContract(Contract{"L1", "L", "02", "中止"});
        addContract(Contract{"R9", "R", "021"});
        addContract(Contract{"P1", "P", "02"}.set("合同金额", "1500"));
        addContract(Contract{"P2", "P", "02"}.set("合同金额", "1234.5"));
        // The ids are kept because receipts attach to plan lines. The first two lines fall on the
        // first and last day of the tested range, so both ends must count as inside.
        const int r1a = addPlan(true, "R1", QDate(2024, 3, 1), "1000", "1000");
        const int r1b = addPlan(true, "R1", QDate(2024, 3, 31), "1000", "1000");
        const int r1c = addPlan(true, "R1", QDate(2024, 4, 1), "1000", "1000");  // outside the range
        listseed::addReceipt(r1a, "250.5");
        listseed::addReceipt(r1a, "100", 1);  // void
        listseed::addReceipt(r1c, "1020");
        (void)r1b;
        addPlan(true, "L1", QDate(2024, 3, 15), "80", "80");
        addPlan(true, "R9", QDate(2024, 3, 15), "70", "70");
        const int p1a = addPlan(false, "P1", QDate(2024, 3, 10), "500", "300");
        const int p1b = addPlan(false, "P1", QDate(2025, 1, 1), "1000", "1000");  // outside
        addPayment(p1a, "200");
        addPayment(p1b, "50");
        addPayment(p1b, "999", 1);  // void
        addPlan(false, "P2", QDate(2024, 3, 20), "1234.5", "1234.5");
    }
};

// Leaves out index 0, so the expected lists start at cell 1 and their ninth text is cell 9.
QStringList row(const PlanStatCells& c) {
    QStringList out;
    for (int i = 1; i <= 12; ++i) out << c[i];
    return out;
}

}  // namespace

TEST_F(PlanStats, ReceiptRowsCountValidReceiptsWithinTheRange) {
    const auto rows = receiptStatistics({"02"}, QDate(2024, 3, 1), QDate(2024, 3, 31));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(row(rows[0]), (QStringList{"L1", "名称L1", "", "租赁合同", "中止", "", "", "0.00", "0.00", "2024-03-15", "80.00", "80"}));
    // The 250.50 is the one valid receipt on the line of 1 March: the void 100 and the 1020 on the
    // April line are left out. The balance is 1000 - 250.5 = 749.5.
    EXPECT_EQ(row(rows[1]), (QStringList{"R1", "名称R1", "甲", "服务合同", "履行中", "2024-01-01", "", "3000.00", "250.50", "2024-03-01", "1000.00", "749.5"}));
    EXPECT_EQ(rows[2][10], QStringLiteral("2024-03-31"));
    EXPECT_EQ(rows[2][12], QStringLiteral("1000"));

    // A start after the end lists nothing; a parent does not bring its children.
    EXPECT_TRUE(receiptStatistics({"02"}, QDate(2024, 4, 1), QDate(2024, 3, 1)).isEmpty());
    // The fourth row is R9, which is listed only when its own department 021 is passed.
    EXPECT_EQ(receiptStatistics({"02", "021"}, QDate(2024, 3, 1), QDate(2024, 3, 31)).size(), 4);
    // A receipt above the planned amount leaves a negative balance.
    EXPECT_EQ(receiptStatistics({"02"}, QDate(2024, 4, 1), QDate(2024, 4, 1))[0][12], QStringLiteral("-20"));
}

// P1 shows 250 as paid: 200 on its March line plus 50 on its 2025 line, without the void 999.
TEST_F(PlanStats, PaymentRowsArePlainTexts) {
    const auto rows = paymentStatistics({"02"}, QDate(2024, 3, 1), QDate(2024, 3, 31));
    ASSERT_EQ(rows.size(), 2);
    // Payments on lines outside the range count; void ones do not.
    EXPECT_EQ(row(rows[0]), (QStringList{"P1", "名称P1", "", "采购合同", "履行中", "", "", "1500", "250", "2024-03-10", "500", "300"}));
    // A contract without payments has an empty paid cell here, where a receipt row without
    // receipts shows 0.00.
    EXPECT_EQ(row(rows[1]), (QStringList{"P2", "名称P2", "", "采购合同", "履行中", "", "", "1234.5", "", "2024-03-20", "1234.5", "1234.5"}));
}

TEST_F(PlanStats, TheWindowRunsEachTabAndExports) {
    listseed::grantAllDepartments("02", "P02");
    auto& w = platform::form<frm合同收付款统计>();
    w.showChild();
    w.activate();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("合同汇总统计"));
    EXPECT_EQ(w.TreeView1->nodeCount(), 3);
    EXPECT_EQ(w.MSFlexGrid1->rows(), 2);

    w.Command5->click();
    EXPECT_TRUE(w.Picture2->isVisible());
    {
        Boxes boxes;
        boxes.expect("请选择部门!");
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
    }
    w.DTPicker1->setValue(QDate(2024, 3, 1));
    w.DTPicker2->setValue(QDate(2024, 3, 31));
    // Only 02 is ticked, so R9 of 021 stays out and the grid holds the heading, L1 and the two
    // lines of R1.
    platform::KeyedTree::setChecked(w.TreeView1->node("$02"), true);
    w.Command1->click();
    EXPECT_FALSE(w.Picture2->isVisible());
    ASSERT_EQ(w.MSFlexGrid1->rows(), 4);
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(3, 0), QStringLiteral("3"));
    // The two lines of R1 share its contract cells; the plan cells do not merge.
    EXPECT_TRUE(w.MSFlexGrid1->mergedWithAbove(3, 1));
    EXPECT_TRUE(w.MSFlexGrid1->mergedWithAbove(3, 8));
    // Both lines plan 1000, so equal amounts alone do not make cells merge.
    EXPECT_FALSE(w.MSFlexGrid1->mergedWithAbove(3, 11));

    w.Command5->click();
    w.SSTab1->setCurrentIndex(1);
    w.Command1->click();
    EXPECT_TRUE(w.Picture2->isVisible());
    EXPECT_EQ(w.MSFlexGrid2->rows(), 3);
    EXPECT_EQ(w.MSFlexGrid1->rows(), 4);  // the other tab's result stays

    // No new run follows, so the rows are still those of March while the export's tag takes its
    // range from the pickers as they stand at the export.
    w.DTPicker2->setValue(QDate(2024, 12, 31));  // changed after the run
    Modals modals;
    // Queued before the click, because a modal window holds up the click until it closes. The cast
    // to a reference throws if some other form opens.
    modals.then([&](platform::Form& f) {
        auto& x = dynamic_cast<frmToExcel&>(f);
        EXPECT_EQ(x.Text1[1]->text(), QStringLiteral("合同收款情况统计"));
        EXPECT_EQ(x.Text1[2]->text(), QStringLiteral("合同收款情况统计"));
        EXPECT_EQ(x.tag, QStringLiteral("统计日期范围：2024-03-01至2024-12-31"));
        EXPECT_EQ(x.Grid.data(), w.MSFlexGrid2);
        EXPECT_EQ(x.Grid1->textMatrix(0, 9), QStringLiteral("已付金额"));
    });
    w.Command2->click();
    EXPECT_TRUE(modals.allUsed());

    // 全部 ticks every node; clearing it clears them all.
    w.Check1->click();
    EXPECT_EQ(tickedCodes(*w.TreeView1).size(), 3);
    w.Check1->click();
    EXPECT_TRUE(tickedCodes(*w.TreeView1).isEmpty());
}
