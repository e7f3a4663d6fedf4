/*
 * Tests the contract summary statistics, first through its rule functions and then through the
 * window a user works with. The rule tests seed contracts, build a set of conditions, pass them
 * through the grouping or detail query into a bare grid model, and compare the grid's text with
 * expected rows. The window tests click through the same path: conditions panel, run, summary
 * grid, drill-down, contract record and export to a workbook. Most of them share one fixture whose
 * few contracts are chosen so that a wrong filter, sum or rounding changes a visible row. The
 * column width test stands apart and needs no database.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "common/frm_to_excel.h"
#include "common/xlsx_workbook.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "statistics/department_scope.h"
#include "statistics/frm合同汇总统计.h"
#include "statistics/summary_rules.h"
#include "stats_fixture.h"
#include "support/held_table.h"

using namespace statistics;
using namespace statstest;
using listseed::addContract;
using testsupport::Boxes;
using testsupport::Modals;

namespace {

// Joins the first `cols` cells of each row below the heading with "|", so one string comparison
// covers a whole row. Cells are not trimmed: the trailing blank in "合计 " is part of what the tests
// expect.
QStringList gridRows(const platform::GridModel& g, int cols) {
    QStringList out;
    for (int r = 1; r < g.rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < cols; ++c) cells << g.textMatrix(r, c);
        out << cells.join(u'|');
    }
    return out;
}

// Seeds a department chain 02 > 021 > 0211 and six contracts, which differ in type, department,
// state, amount and counterparty. The expected rows of the tests below are worked out from these
// values, so a changed or added contract shifts counts and totals in several of them.
class Summary : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        using namespace listseed;
        addDepartment("02", "分公司");
        addDepartment("021", "项目甲");
        addDepartment("0211", "班组");
        addLink("021", "02", QDate(2019, 1, 1));
        addLink("0211", "021", QDate(2019, 1, 1));
        setCategory("02", "职能部门");
        addType("R", "服务合同", "收款合同");
        addType("R2", "维修合同", "收款合同");
        addType("P", "采购合同", "付款合同");
        addType("X", "其他类", "其它");
        addType("L", "租赁合同", "收款合同");
        // R2 and X stay non-public. The rule tests can still ask for R2 by naming it in the
        // conditions, but the window's type tree does not offer it, which is why A2 counts in the
        // former and is missing from the window's result.
        db::exec(QStringLiteral("UPDATE 合同类型 SET 公用 = 1 WHERE 合同类型编号 IN ('R', 'P', 'L')"));
        // The amount tests rounding: alone it sums to 100.01, with A2's 200 the sum 300.005 shows
        // as 300.01, and the detail row keeps 100.005. The apostrophe in the counterparty would
        // end an SQL string literal early if the name were put into a query unescaped.
        addContract(Contract{"A1", "R", "02"}.set("合同金额", "100.005").set("对方单位", "甲's")
                        .set("合同起始日期", QDate(2024, 3, 5)).set("合同签订日期", QDate(2024, 3, 1)));
        addContract(Contract{"A2", "R2", "02"}.set("合同金额", "200").set("对方单位", "甲's").set("合同起始日期", QDate(2024, 4, 1)));
        // No amount and no counterparty: this contract is counted in its department yet adds
        // nothing to a sum, and it forms the nameless group by counterparty.
        addContract(Contract{"A3", "R", "021"}.set("合同起始日期", QDate(2024, 3, 31)));
        addContract(Contract{"A4", "R", "02", "中止"}.set("合同金额", "7").set("对方单位", "乙"));
        addContract(Contract{"B1", "P", "02"}.set("合同金额", "0").set("对方单位", "乙"));
        addContract(Contract{"L1", "L", "02"}.set("合同金额", "5").set("对方单位", "租户"));
    }

    // The conditions the rule tests start from. They leave out department 0211, the lease type L
    // and the state 中止, so A4 and L1 stay out unless a case changes that.
    static SummaryConditions all() {
        SummaryConditions c;
        c.departments = {"02", "021"};
        c.types = {"R", "R2", "P"};
        c.states = {"履行中"};
        c.empty = false;
        return c;
    }
};

}  // namespace

TEST_F(Summary, GroupsSubtotalsAndConditions) {
    platform::GridModel g;
    g.setFormatString(QStringLiteral("序|<合同类别|<职能部门名称  |>合同数量|>合同金额 |^明细   "));
    g.setFixedRows(1);
    SummaryConditions c = all();
    fillSummaryGrid(g, Grouping::Department, summaryGroups(c, Grouping::Department, "收款合同"),
                    summaryGroups(c, Grouping::Department, "付款合同"));
    // Serial numbers start again at 1 for the second category, and total rows have none.
    // Department 021 holds just A3, whose missing amount shows as an empty cell, whereas B1's real
    // zero shows as 0.00.
    EXPECT_EQ(gridRows(g, 5), (QStringList{"1|收款合同|02 分公司|2|300.01", "2|收款合同|021 项目甲|1|",
                                           "|收款合同|合计 |3|300.01", "1|付款合同|02 分公司|1|0.00",
                                           "|付款合同|合计 |1|0.00"}));
    EXPECT_EQ(g.textMatrix(0, 2), QStringLiteral("职能部门名称"));
    // Row 3 is the first total: heading, two departments, then the total. Its shading is present
    // in column 2 and absent in column 1.
    EXPECT_EQ(g.cellStyle(3, 2).backColor, QColor(224, 224, 224));
    EXPECT_FALSE(g.cellStyle(3, 1).backColor.isValid());

    // By counterparty: the group without one counts 0; ranges, states and
    // names narrow the run.
    fillSummaryGrid(g, Grouping::Counterparty, summaryGroups(c, Grouping::Counterparty, "收款合同"), {});
    // A3 brings the nameless row into being but is not counted there, so the total is 2 although
    // three contracts match the conditions.
    EXPECT_EQ(gridRows(g, 5), (QStringList{"1|收款合同||0|", "2|收款合同|甲's|2|300.01", "|收款合同|合计 |2|300.01"}));
    struct Case {
        const char* what;
        std::function<void(SummaryConditions&)> set;
        QStringList rows;
    };
    // Both ends of a range are included: 5 March takes in A1 and 31 March takes in A3, giving a
    // count of 2 with A1's amount alone, while A2 on 1 April falls outside. When nothing matches,
    // not even a total row is expected.
    const Case cases[] = {
        {"start range both ends", [](SummaryConditions& s) { s.startRange = DateRange{QDate(2024, 3, 5), QDate(2024, 3, 31)}; },
         {"1|收款合同|服务合同|2|100.01", "|收款合同|合计 |2|100.01"}},
        {"one-day range", [](SummaryConditions& s) { s.startRange = DateRange{QDate(2024, 4, 1), QDate(2024, 4, 1)}; },
         {"1|收款合同|维修合同|1|200.00", "|收款合同|合计 |1|200.00"}},
        {"counterparty with apostrophe", [](SummaryConditions& s) { s.counterparties = QStringList{"甲's"}; },
         {"1|收款合同|服务合同|1|100.01", "2|收款合同|维修合同|1|200.00", "|收款合同|合计 |2|300.01"}},
        {"other state", [](SummaryConditions& s) { s.states = {"中止"}; },
         {"1|收款合同|服务合同|1|7.00", "|收款合同|合计 |1|7.00"}},
        {"nothing", [](SummaryConditions& s) { s.endRange = DateRange{QDate(2000, 1, 1), QDate(2000, 1, 2)}; }, {}},
    };
    for (const Case& k : cases) {
        // Starts again from the full conditions, so one case's narrowing does not carry over into
        // the next. The grid is reused on purpose: rows left from the case before would show up in
        // the comparison.
        SummaryConditions s = all();
        k.set(s);
        fillSummaryGrid(g, Grouping::Type, summaryGroups(s, Grouping::Type, "收款合同"), {});
        EXPECT_EQ(gridRows(g, 5), k.rows) << k.what;
    }
}

TEST_F(Summary, DrillDownKeysAndDetailRows) {
    // An empty `value` means that the row has no group key. That is decided by a blank serial, as
    // on a total row, whatever the group text says. A department's key is the code before the
    // blank ("02 分公司" gives "02"), while a counterparty is kept as it stands, leading blank
    // included.
    struct Case { const char* header; const char* serial; const char* group; std::optional<QString> value; };
    const Case cases[] = {
        {"职能部门名称", "1", "02 分公司", QStringLiteral("02")},
        {"职能部门名称", "1", "02", QStringLiteral("02")},
        {"对方单位", "2", " 甲's", QStringLiteral(" 甲's")},
        {"合同类型", "1", "服务合同", QStringLiteral("服务合同")},
        {"合同类型", "", "合计 ", std::nullopt},
        {"合同类型", " ", "x", std::nullopt},
    };
    for (const Case& k : cases) {
        const auto key = groupKeyOf(QString::fromUtf8(k.header), QString::fromUtf8(k.serial), QString::fromUtf8(k.group));
        EXPECT_EQ(key ? std::optional<QString>(key->value) : std::nullopt, k.value) << k.header << k.group;
    }
    EXPECT_EQ(categoryOf(" 付款合同 "), QStringLiteral("付款合同"));
    // A category other than the payment one comes back as 收款合同.
    EXPECT_EQ(categoryOf("其它"), QStringLiteral("收款合同"));

    platform::GridModel g;
    g.setCols(13);
    g.setFixedRows(1);
    fillDetailGrid(g, detailContracts(all(), GroupKey{"c.对应部门", "02"}, "收款合同"));
    // Heading, A1, A2 and the total. A4 is left out by its state, L1 by its type.
    ASSERT_EQ(g.rows(), 4);
    EXPECT_EQ(gridRows(g, 12).first(), QStringLiteral("1|收款合同|02 分公司|A1|名称A1|服务合同|甲's|2024-03-05|2024-03-01||履行中|100.005"));
    EXPECT_EQ(g.textMatrix(3, 10), QStringLiteral("合计 "));
    EXPECT_EQ(g.textMatrix(3, 11), QStringLiteral("300.01"));
    EXPECT_EQ(g.textMatrix(3, 0), QString());
    EXPECT_EQ(g.row(), 3);
    // Amounts adding up to zero, and no rows, give no total row.
    fillDetailGrid(g, detailContracts(all(), std::nullopt, "付款合同"));
    EXPECT_EQ(g.rows(), 2);
    fillDetailGrid(g, detailContracts(all(), GroupKey{"c.对应部门", "zz"}, "付款合同"));
    EXPECT_EQ(g.rows(), 1);
    // A null amount lists as 0.00.
    fillDetailGrid(g, detailContracts(all(), GroupKey{"c.对应部门", "021"}, "收款合同"));
    EXPECT_EQ(g.textMatrix(1, 11), QStringLiteral("0.00"));
    EXPECT_EQ(g.rows(), 2);
    // The group without a counterparty (A3 has none, A5 an empty one) shows an
    // amount, so its drill-down lists the contracts behind it.
    listseed::addContract(Contract{"A5", "R", "021"}.set("合同金额", "50").set("对方单位", ""));
    // An empty group text still gives a key, because the serial "1" marks the row as a group and
    // not as a total.
    const auto blank = groupKeyOf(QStringLiteral("对方单位"), QStringLiteral("1"), QString());
    ASSERT_TRUE(blank);
    fillDetailGrid(g, detailContracts(all(), blank, "收款合同"));
    QStringList numbers;
    // The total row has an empty first cell, which ends the loop before it; A5's 50 makes the sum
    // non-zero, so there is such a row here.
    for (int r = 1; r < g.rows() && !g.textMatrix(r, 0).isEmpty(); ++r) numbers << g.textMatrix(r, 3);
    EXPECT_EQ(numbers, (QStringList{"A3", "A5"}));
}

// Another station holds the contracts longer than the lock wait: a run or a
// drill-down that gives up leaves its grid empty, and the status line no
// longer says the statistics are being made.
TEST_F(Summary, ARunThatGaveUpLeavesNoLineSayingItIsCounting) {
    auto& w = platform::form<frm合同汇总统计>();
    w.showChild();
    w.activate();
    w.resize(1200, 800);
    // Tree nodes are found by key: "$" and the code for a department, "T " and the category name
    // for a contract category.
    platform::KeyedTree::setChecked(w.TreeView1->node("$02"), true);
    w.Command1->click();
    platform::KeyedTree::setChecked(w.TreeView2->node("T 收款合同"), true);
    w.Check3->click();
    w.List1->item(1)->setSelected(true);  // 履行中
    w.Command11->click();
    w.Command10->click();
    ASSERT_EQ(w.Panels[0]->text(), QStringLiteral("统计结束，请核对数据！"));
    ASSERT_GT(w.MSFlexGrid1->rows(), 2);

    // Runs `act` while a second connection holds the contract table, then checks the grid and the
    // status line. The program's connection is opened again after the brief lock wait is set up,
    // and the expected box is registered before `act`, since the box appears during that call. The
    // locals go in reverse order, so the table is released before the lock wait guard ends.
    const auto giveUp = [&](const char* what, const std::function<void()>& act, platform::FlexGrid& grid,
                            const QString& lineAfter) {
        SCOPED_TRACE(what);
        testsupport::BriefLockWait brief;
        conn().open(connectionString());
        testsupport::HeldTable held(connectionString(), QStringLiteral("合同信息"));
        Boxes boxes;
        boxes.expect("没有读到数据");
        act();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
        EXPECT_EQ(grid.rows(), 1);
        EXPECT_EQ(w.Panels[0]->text(), lineAfter);
    };
    w.MSFlexGrid1->clickCell(1, w.MSFlexGrid1->cols() - 1);
    ASSERT_TRUE(w.Command5->isVisible());
    const int summaryRows = w.MSFlexGrid1->rows();
    // The summary stays, and with it the line that it was made.
    giveUp("the drill-down", [&] { w.Command5->click(); }, *w.MSFlexGrid2, QStringLiteral("统计结束，请核对数据！"));
    EXPECT_EQ(w.MSFlexGrid1->rows(), summaryRows);
    EXPECT_FALSE(w.Picture2->isVisible());
    w.Command1->click();
    giveUp("the run", [&] { w.Command10->click(); }, *w.MSFlexGrid1, QString());

    // Both held tables are gone by now. On a fresh connection the same conditions must give a full
    // result again, so the failed run has left nothing behind that blocks the next one.
    conn().open(connectionString());
    w.Command1->click();
    w.Command10->click();
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("统计结束，请核对数据！"));
    EXPECT_GT(w.MSFlexGrid1->rows(), 2);
}

TEST(SummaryWidths, ColumnsFitTheirWidestTextAndHiddenOnesStayHidden) {
    QWidget window;
    platform::GridModel g;
    g.setCols(3);
    g.setRows(3);
    g.setColWidth(1, 0);
    const QStringList texts{"序", "12345", "合同金额", "x", "甲乙丙丁戊己庚", "y"};
    // Fills columns 0 and 2 row by row and skips the hidden column 1: i = 3 puts "x" in row 1,
    // column 2, and i = 4 puts the longest text in row 2, column 0.
    for (int i = 0; i < texts.size(); ++i) g.setTextMatrix(i / 2, (i % 2) * 2, texts[i]);
    AdjustColWidth(window, g, 30);
    const QFontMetrics fm(window.font());
    for (int c : {0, 2}) {
        // The expected width is 15 units for each pixel of the widest text, plus the 30 passed in,
        // plus 200. A text of 70 pixels gives 1050 + 30 + 200 = 1280, and the tolerance of 30
        // units is two pixels.
        int widest = 0;
        for (int r = 0; r < 3; ++r) widest = std::max(widest, fm.horizontalAdvance(g.textMatrix(r, c)));
        // Per-character widths may differ from shaping the whole text by kerning only.
        EXPECT_NEAR(g.colWidth(c), widest * 15 + 30 + 200, 2 * 15) << c;
    }
    EXPECT_EQ(g.colWidth(1), 0);
}

TEST_F(Summary, TheWindowFromConditionsToTheContract) {
    auto& w = platform::form<frm合同汇总统计>();
    w.showChild();
    w.activate();
    w.resize(1200, 800);
    EXPECT_FALSE(w.AllDepartmentsRight);
    // 职能部门: the full tree, shorter codes first; types: the public ones only.
    EXPECT_EQ(w.TreeView1->nodeCount(), 3);
    QStringList types;
    for (QTreeWidgetItem* n : w.TreeView2->nodes()) types << n->text(0);
    // The two categories come first, then their types. The lease type is public too, yet it is not
    // listed.
    EXPECT_EQ(types, (QStringList{"收款合同", "付款合同", "P 采购合同", "R 服务合同"}));
    EXPECT_EQ(w.List1->count(), 2);
    EXPECT_EQ(w.List2->count(), 2);  // the lease's tenant is not offered
    EXPECT_TRUE(w.Panels[1]->text().contains(QStringLiteral("张三")));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(w.DTPicker1->date(), QDate(today.year(), today.month(), 1));

    // The cascade carries a tick down every level; 全部 needs none.
    platform::KeyedTree::setChecked(w.TreeView1->node("$02"), true);
    EXPECT_TRUE(platform::KeyedTree::isChecked(w.TreeView1->node("$0211")));
    // With this box off, unticking 02 leaves 021 ticked. The box and the tick are put back
    // afterwards because the run below needs the departments selected.
    w.Check4->setChecked(false);
    platform::KeyedTree::setChecked(w.TreeView1->node("$02"), false);
    EXPECT_TRUE(platform::KeyedTree::isChecked(w.TreeView1->node("$021")));
    w.Check4->setChecked(true);
    platform::KeyedTree::setChecked(w.TreeView1->node("$02"), true);

    w.Command1->click();
    ASSERT_TRUE(w.Picture7->isVisible());
    {
        // The checks stop at the first condition that fails: category, then state, then date
        // range, then counterparty. Each step mends the previous failure and provokes the next, so
        // their order matters, and each box is registered before the click that raises it.
        Boxes boxes;
        boxes.expect("请选择合同类别");
        w.Command10->click();
        platform::KeyedTree::setChecked(w.TreeView2->node("T 收款合同"), true);
        platform::KeyedTree::setChecked(w.TreeView2->node("T 付款合同"), true);
        boxes.expect("请选择合同状态");
        w.Command10->click();
        w.Check3->click();
        EXPECT_TRUE(w.Frame4->isVisible());
        boxes.expect("请选择合同状态");
        w.Command11->click();
        EXPECT_EQ(w.Text3->text(), QStringLiteral("   "));
        w.List1->item(0)->setSelected(true);  // 中止
        w.List1->item(1)->setSelected(true);  // 履行中
        w.Command11->click();
        EXPECT_FALSE(w.Frame4->isVisible());
        EXPECT_EQ(w.StatusList, (QStringList{"中止", "履行中"}));
        w.Check6->click();
        w.DTPicker1->setValue(QDate(2024, 5, 1));
        w.DTPicker2->setValue(QDate(2024, 4, 1));
        boxes.expect("合同起始日期的日期范围开始日期不能大于结束日期!");
        w.Command10->click();
        // A second click switches the date range off again; otherwise the reversed dates would
        // stop the run before the counterparty check is reached.
        w.Check6->click();
        w.Check7->click();
        boxes.expect("请选择对方单位！");
        w.Command10->click();
        EXPECT_TRUE(boxes.allShown());
    }
    w.Text2->setText(QStringLiteral("甲"));
    ASSERT_EQ(w.List2->count(), 1);
    w.List2->item(0)->setSelected(true);
    w.Command6->click();
    w.Option3->setChecked(true);
    w.Command10->click();
    EXPECT_FALSE(w.Picture7->isVisible());
    EXPECT_EQ(w.Panels[0]->text(), QStringLiteral("统计结束，请核对数据！"));
    // Of the contracts of 甲's, A2 is missing because its type could not be ticked in the tree. The
    // payment category has no rows at all, as B1 belongs to another counterparty.
    EXPECT_EQ(gridRows(*w.MSFlexGrid1, 5), (QStringList{"1|收款合同|服务合同|1|100.01", "|收款合同|合计 |1|100.01"}));

    // Conditions changed afterwards do not change the drill-down.
    w.Check7->click();
    // Row 2 is the summary's total row. It has no group key, so its drill-down lists the contracts
    // of the whole category.
    w.MSFlexGrid1->clickCell(2, 5);
    ASSERT_TRUE(w.Command5->isVisible());
    w.Command5->click();
    ASSERT_TRUE(w.Picture2->isVisible());
    // Heading, A1 and the total. Had the counterparty condition just switched off taken effect, A3
    // would be listed as well, making four rows.
    EXPECT_EQ(w.MSFlexGrid2->rows(), 3);
    EXPECT_EQ(w.MSFlexGrid2->textMatrix(1, 3), QStringLiteral("A1"));

    // A click on the total row places no button; a double-click on 序 opens nothing.
    w.MSFlexGrid2->clickCell(2, 12);
    EXPECT_FALSE(w.Command7->isVisible());
    w.MSFlexGrid2->dblClickCell(1, 0);
    EXPECT_EQ(platform::loadedForm<Frm合同信息>(), nullptr);
    w.MSFlexGrid2->clickCell(1, 12);
    ASSERT_TRUE(w.Command7->isVisible());
    w.Command7->click();
    Frm合同信息* record = platform::loadedForm<Frm合同信息>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text1(1), QStringLiteral("A1"));
    EXPECT_EQ(record->tag, QStringLiteral("查看"));

    // Handlers are queued before the clicks that open the dialogs and are used in order: the first
    // serves the detail export, the second the summary export at the end. The reference cast
    // throws if another form turns up.
    Modals modals;
    // The detail goes out with its headings as the screen shows them,
    // without the blanks that pad them for width; its cells, the total's
    // among them, as the grid holds them.
    QTemporaryDir out;
    const QString book = out.filePath(QStringLiteral("明细.xlsx"));
    modals.then([&](platform::Form& f) {
        auto& x = dynamic_cast<frmToExcel&>(f);
        EXPECT_EQ(x.Text1[1]->text(), QStringLiteral("合同汇总统计明细"));
        EXPECT_EQ(x.Grid1->cols(), 13);
        x.Text1[0]->setText(book);
        x.Check1->setChecked(false);  // not opened afterwards
        x.Command2->click();
    });
    modals.then([&](platform::Form& f) {
        auto& x = dynamic_cast<frmToExcel&>(f);
        EXPECT_EQ(x.Text1[2]->text(), QStringLiteral("合同汇总统计"));
        EXPECT_EQ(x.Grid1->textMatrix(0, 2), QStringLiteral("合同类型"));
    });
    w.Command8->click();
    {
        const xlsx::Workbook exported = xlsx::Workbook::load(book);
        const xlsx::Sheet& sheet = exported.sheet(exported.sheetCount() - 1);
        QStringList headings, total;
        for (int c = 0; c < 13; ++c) {
            // On the sheet, row 3 holds the headings, row 4 the single contract and row 5 the
            // total. For the total row just text cells are collected, so a cell of another type is
            // left as an empty string.
            const xlsx::Cell* h = sheet.cell(3, c);
            headings << (h ? h->text : QStringLiteral("<none>"));
            const xlsx::Cell* t = sheet.cell(5, c);
            total << (t && t->type == xlsx::Cell::Type::Text ? t->text : QString());
        }
        EXPECT_EQ(headings.join(u'|').toStdString(), "序|合同类别|职能部门名称|合同编号|合同名称|合同类型|对方单位|合同起始日期|"
                                                     "合同签订日期|合同终止日期|合同状态|合同金额|明细");
        EXPECT_EQ(total[10].toStdString(), "合计 ");
    }
    w.Command4->click();
    EXPECT_FALSE(w.Picture2->isVisible());
    w.Command3->click();
    EXPECT_TRUE(modals.allUsed());
}
