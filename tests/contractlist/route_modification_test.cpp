// The route modification window and its department tree: a stored route
// changed step by step while approval is under way.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>

#include "contractlist/frm合同流转路径修改.h"
#include "contractlist/route_department_tree.h"
#include "contractlist/route_edit.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "support/qt_print.h"
#include "route_seed.h"
#include "support/db_fixture.h"
#include "support/harness.h"

using namespace contractlist;
using Window = frm合同流转路径修改;

namespace {

// The tree built from rows given in the test: listed departments and the
// lookup of any code.
QStringList treeOf(const QList<DepartmentEntry>& all, const QStringList& listed, QString* error = nullptr) {
    QHash<QString, DepartmentEntry> byCode;
    for (const DepartmentEntry& e : all) byCode.insert(e.code, e);
    RouteDepartmentTree tree([&](const QString& code) -> std::optional<DepartmentEntry> {
        if (!byCode.contains(code)) return std::nullopt;
        return byCode.value(code);
    });
    QList<DepartmentEntry> rows;
    for (const QString& code : listed) rows << byCode.value(code);
    const QStringList leftOut = tree.fill(rows);
    if (error) *error = leftOut.join(u'/');
    QStringList out;
    for (const DepartmentNode& n : tree.nodes()) out << n.parentKey + u'>' + n.key + u':' + n.text;
    return out;
}

TEST(RouteDepartmentTree, ChainsOfSuperiorsAreBroughtInOnce) {
    const QList<DepartmentEntry> org{{"A1", "甲", "S3"}, {"S3", "丙上", "S2"}, {"S2", "乙上", "S1"},
                                     {"S1", "总部", ""}, {"B1", "乙", "Z9"}, {"Z9", "末根", ""}};
    struct Case {
        QStringList listed;
        QStringList nodes;
    };
    const Case cases[] = {
        // Three missing superiors, each under the one above it.
        {{"A1"}, {">BS1:S1 总部", "BS1>BS2:S2 乙上", "BS2>BS3:S3 丙上", "BS3>BA1:A1 甲"}},
        // A root sorting after its descendant is placed by the climb first.
        {{"B1", "Z9"}, {">BZ9:Z9 末根", "BZ9>BB1:B1 乙"}},
        // A superior already placed stops the climb.
        {{"S2", "A1"}, {">BS1:S1 总部", "BS1>BS2:S2 乙上", "BS2>BS3:S3 丙上", "BS3>BA1:A1 甲"}},
    };
    for (const Case& c : cases) EXPECT_EQ(treeOf(org, c.listed), c.nodes) << c.listed.join(',').toStdString();
}

TEST(RouteDepartmentTree, DepartmentsWithMissingOrCircularSuperiorsAreLeftOut) {
    QString error;
    // X's superior has no row (ended, or all its links ended): X alone is
    // left out, the departments before and after it are placed.
    EXPECT_EQ(treeOf({{"A", "甲", ""}, {"X", "乙", "GONE"}, {"Z", "丙", ""}}, {"A", "X", "Z"}, &error),
              (QStringList{">BA:A 甲", ">BZ:Z 丙"}));
    EXPECT_TRUE(error.contains("GONE")) << error.toStdString();
    error.clear();
    EXPECT_EQ(treeOf({{"C1", "甲", "C2"}, {"C2", "乙", "C1"}, {"D", "丁", ""}}, {"C1", "D"}, &error),
              QStringList{">BD:D 丁"});
    EXPECT_TRUE(error.contains("循环")) << error.toStdString();
}

TEST(RouteMoves, WhereAMoveLandsAroundThePassedSteps) {
    struct Case {
        bool up;
        int position, passed, rows;
        bool swap;
        int select;
    };
    // Steps numbered by position; four steps, two passed unless said.
    const Case cases[] = {
        {true, 3, 2, 4, false, 3}, {true, 4, 2, 4, true, 3}, {false, 4, 2, 4, false, 4},
        {false, 3, 2, 4, true, 4}, {true, 1, 0, 4, false, 1}, {false, 1, 0, 1, false, 1},
    };
    for (const Case& c : cases) {
        const MovePlan p = planMove(c.up, c.position, c.position, c.passed, c.rows);
        EXPECT_EQ(p.swap, c.swap) << c.up << c.position;
        EXPECT_EQ(p.select, c.select) << c.up << c.position;
    }
}

class RouteModification : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        using namespace listseed;
        using namespace routeseed;
        addDepartment("01", "总公司");
        addDepartment("02", "财务部");
        addDepartment("03", "工程部");
        addLink("02", "01", QDate(2020, 1, 1));
        addLink("03", "01", QDate(2020, 1, 1));
        db::exec(QStringLiteral("UPDATE 职能部门new SET 发票领用 = 1 WHERE 职能部门编号 IN ('02', '03')"));
        addPost("P01A", "总经理", "01");
        addPost("P02A", "会计", "02");
        addPost("P02B", "出纳", "02");
        addPost("P03A", "工程师", "03");
        addPost("P03B", "监理", "03");
        addPost("P03X", "已撤岗位", "03", {}, false, QDate(2020, 1, 1));
    }
    void TearDown() override {
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SchemaDbTest::TearDown();
    }

    // A multi-level route of four steps: P01A, P02A, P02B, P03A.
    void seedMultiLevel() {
        using routeseed::addRouteRow;
        addRouteRow("HT1", "01", "P01A", true, 1, false);
        addRouteRow("HT1", "02", "P02A", false, 2, false);
        addRouteRow("HT1", "02", "P02B", false, 3, false);
        addRouteRow("HT1", "03", "P03A", true, 4, false);
        routeseed::addTask("HT1", "01", "P01A", 1, "同意");
    }

    static void open(int passed, const std::function<void(Window&)>& drive) {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) { drive(static_cast<Window&>(f)); });
        openRouteModification(QStringLiteral("HT1"), passed);
    }
    static QString row(const Window& w, int r) {
        QStringList cells;
        for (int c = 0; c < 7; ++c) cells << w.MSFlexGrid1->textMatrix(r, c);
        return cells.join(u'|');
    }
    static bool coloured(Window& w, int r) {
        w.MSFlexGrid1->setRow(r);
        w.MSFlexGrid1->setCol(5);
        return w.MSFlexGrid1->cellBackColor() == QColor(200, 190, 250);
    }
    static void choosePost(Window& w, const QString& text) { w.Combo5->setEditText(text); }
};

TEST_F(RouteModification, PassedStepsAreColouredAndKeepTheirPlace) {
    seedMultiLevel();
    testsupport::Boxes boxes;
    open(2, [&](Window& w) {
        ASSERT_EQ(w.stepCount(), 4);
        EXPECT_EQ(row(w, 1), "1|HT1|01 总公司|P01A 总经理|有|1|多级流转");
        EXPECT_EQ(w.MSFlexGrid1->row(), 4);
        EXPECT_FALSE(w.Check1->isChecked());
        EXPECT_TRUE(w.Command32[0]->isEnabled());
        EXPECT_TRUE(coloured(w, 1));
        EXPECT_TRUE(coloured(w, 2));
        EXPECT_FALSE(coloured(w, 3));

        // Passed steps neither move nor go.
        w.MSFlexGrid1->clickCell(2, 2);
        boxes.expect(QStringLiteral("已经流转不能改变环节序号！"));
        w.Command32[1]->click();
        boxes.expect(QStringLiteral("已经流转不能删除！"));
        w.Command8->click();

        // "↑" on the first step after the passed ones writes nothing.
        w.MSFlexGrid1->clickCell(3, 2);
        w.Command32[0]->click();
        EXPECT_EQ(w.MSFlexGrid1->row(), 3);
        EXPECT_EQ(routeseed::routeOrder("HT1"), (QStringList{"P01A:1", "P02A:2", "P02B:3", "P03A:4"}));
        // "↑" on step 4 swaps it with step 3 and follows it.
        w.MSFlexGrid1->clickCell(4, 2);
        w.Command32[0]->click();
        EXPECT_EQ(routeseed::routeOrder("HT1"), (QStringList{"P01A:1", "P02A:2", "P03A:3", "P02B:4"}));
        EXPECT_EQ(w.MSFlexGrid1->row(), 3);
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(3, 3), "P03A 工程师");
        EXPECT_EQ(w.MSFlexGrid1->colSel(), 7);
        // "↓" on the last step writes nothing; on step 3 it swaps back.
        w.MSFlexGrid1->clickCell(4, 2);
        w.Command32[1]->click();
        EXPECT_EQ(w.MSFlexGrid1->row(), 4);
        w.MSFlexGrid1->clickCell(3, 2);
        w.Command32[1]->click();
        EXPECT_EQ(w.MSFlexGrid1->row(), 4);
        EXPECT_EQ(routeseed::routeOrder("HT1"), (QStringList{"P01A:1", "P02A:2", "P02B:3", "P03A:4"}));
    });
    EXPECT_TRUE(boxes.allShown());

    // A count of 0 colours nothing, of four or more every row.
    open(0, [&](Window& w) { EXPECT_FALSE(coloured(w, 1)); });
    open(9, [&](Window& w) { EXPECT_TRUE(coloured(w, 4)); });
}

TEST_F(RouteModification, MultiLevelAddAndDeleteRenumber) {
    seedMultiLevel();
    testsupport::Boxes boxes;
    open(1, [&](Window& w) {
        // Checks in order: department, post, a post already in the route.
        boxes.expect(QStringLiteral("请选择部门！"));
        w.Command6->click();
        w.Text13->setText(QStringLiteral("03 工程部"));
        EXPECT_EQ(w.Combo5->count(), 2);  // current posts only
        EXPECT_EQ(w.Combo5->itemText(0), "P03A 工程师");
        boxes.expect(QStringLiteral("请选择岗位！"));
        w.Command6->click();
        choosePost(w, QStringLiteral("P03A 工程师"));
        boxes.expect(QStringLiteral("此岗位信息已存在！"));
        w.Command6->click();
        // Typed codes that name no department or no post of it are refused.
        const int steps = routeseed::routeRows("HT1").size();
        for (const auto& [dept, post] : {std::pair{"99 无此部门", "P03B 监理"}, std::pair{"03 工程部", "P99 无此岗位"},
                                         std::pair{"03 工程部", "P01A 别部门的岗位"}}) {
            w.Text13->setText(QString::fromUtf8(dept));
            w.Combo5->setEditText(QString::fromUtf8(post));
            boxes.expect(QStringLiteral("部门或岗位不存在，请从列表中选择！"));
            w.Command6->click();
        }
        EXPECT_EQ(routeseed::routeRows("HT1").size(), steps);
        w.Text13->setText(QStringLiteral("03 工程部"));

        // A new step follows the last one whichever row is selected.
        w.MSFlexGrid1->clickCell(2, 2);
        choosePost(w, QStringLiteral("P03B 监理"));
        w.Check2->setChecked(true);
        w.Command6->click();
        EXPECT_EQ(row(w, 5), "5|HT1|03 工程部|P03B 监理|有|5|多级流转");
        EXPECT_EQ(routeseed::routeRows("HT1").last(), "03|P03B|1|5|0");
        EXPECT_EQ(routeseed::taskRows("HT1").size(), 1);

        // Deleting step 2 lowers the later steps, in the table and the grid.
        w.MSFlexGrid1->clickCell(2, 2);
        w.Command8->click();
        EXPECT_EQ(routeseed::routeOrder("HT1"), (QStringList{"P01A:1", "P02B:2", "P03A:3", "P03B:4"}));
        EXPECT_EQ(w.stepCount(), 4);
        for (int r = 1; r <= 4; ++r) {
            EXPECT_EQ(w.MSFlexGrid1->textMatrix(r, 0), QString::number(r));
            EXPECT_EQ(w.MSFlexGrid1->textMatrix(r, 5), QString::number(r));
        }
        EXPECT_EQ(routeseed::taskRows("HT1").size(), 1);  // tasks stay
    });
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(RouteModification, ASwapWithAStepRenumberedElsewhereChangesNothing) {
    using routeseed::addRouteRow;
    const long long a = addRouteRow("HT1", "02", "P02A", false, 1, false);
    const long long b = addRouteRow("HT1", "02", "P02B", false, 2, false);
    db::Query(QStringLiteral("UPDATE 合同实际流转路径设置 SET 环节序号 = 3 WHERE ID = ?")).bind(b).exec();
    EXPECT_FALSE(swapSteps(a, 1, b, 2));
    EXPECT_EQ(routeseed::routeOrder("HT1"), (QStringList{"P02A:1", "P02B:3"}));
    EXPECT_TRUE(swapSteps(a, 1, b, 3));
    EXPECT_EQ(routeseed::routeOrder("HT1"), (QStringList{"P02B:1", "P02A:3"}));
}

TEST_F(RouteModification, SingleLevelStepsCarryTheirTasks) {
    using routeseed::addRouteRow;
    addRouteRow("HT1", "02", "P02A", false, 0, true);
    addRouteRow("HT1", "03", "P03A", true, 0, true);
    routeseed::addTask("HT1", "02", "P02A", 0, "同意");
    routeseed::addTask("HT1", "03", "P03A", 0);
    open(1, [&](Window& w) {
        EXPECT_TRUE(w.Check1->isChecked());
        EXPECT_FALSE(w.Command32[0]->isEnabled());
        EXPECT_FALSE(w.Command32[1]->isEnabled());

        // A department typed as the code alone is taken unchanged.
        w.Text13->setText(QStringLiteral("02"));
        choosePost(w, QStringLiteral("P02B 出纳"));
        w.Command6->click();
        EXPECT_EQ(row(w, 3), "3|HT1|02|P02B 出纳|无|0|单级流转");
        EXPECT_EQ(routeseed::routeRows("HT1").last(), "02|P02B|0|0|1");
        EXPECT_EQ(routeseed::taskRows("HT1").last(), "02|P02B|0|0");

        // A passed step of a single-level route is deleted like any other,
        // with every task of its post, answered or not.
        w.MSFlexGrid1->clickCell(1, 2);
        w.Command8->click();
        EXPECT_EQ(routeseed::routeRows("HT1"), (QStringList{"03|P03A|1|0|1", "02|P02B|0|0|1"}));
        EXPECT_EQ(routeseed::taskRows("HT1"), (QStringList{"03|P03A|0|0", "02|P02B|0|0"}));
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, 0), "1");
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(2, 0), "2");
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(2, 5), "0");
        w.MSFlexGrid1->clickCell(1, 2);
        w.Command8->click();
        w.Command8->click();
        EXPECT_EQ(w.stepCount(), 0);
        w.Command8->click();  // an empty grid: nothing happens
        EXPECT_TRUE(routeseed::routeRows("HT1").isEmpty());
    });
}

TEST_F(RouteModification, TreeDropsDownAndListsThePostsOfTheChosenDepartment) {
    testsupport::Boxes boxes;
    open(0, [&](Window& w) {
        // No route rows: no mode to take, nothing told; a new route is
        // multi-level.
        EXPECT_EQ(w.stepCount(), 0);
        EXPECT_FALSE(w.Check1->isChecked());
        // 02 and 03 draw invoices; 01 is brought in as their superior.
        ASSERT_EQ(w.TreeView1->nodeCount(), 3);
        EXPECT_EQ(platform::KeyedTree::parentKeyOf(w.TreeView1->node("B02")), "B01");
        EXPECT_FALSE(w.TreeView1->isVisible());
        w.Command3->click();
        EXPECT_TRUE(w.TreeView1->isVisible());
        w.TreeView1->setCurrentItem(nullptr);
        w.TreeView1_DblClick();
        EXPECT_TRUE(w.TreeView1->isVisible());
        w.TreeView1->setCurrentItem(w.TreeView1->node("B02"));
        w.TreeView1_DblClick();
        EXPECT_FALSE(w.TreeView1->isVisible());
        EXPECT_EQ(w.Text13->text(), "02 财务部");
        EXPECT_EQ(w.Combo5->count(), 2);
        EXPECT_EQ(w.Combo5->currentText(), "");
        choosePost(w, QStringLiteral("P02A 会计"));
        w.Command6->click();
        EXPECT_EQ(row(w, 1), "1|HT1|02 财务部|P02A 会计|无|1|多级流转");
        w.Text13->clear();
        EXPECT_EQ(w.Combo5->count(), 0);
        EXPECT_EQ(w.Combo5->currentText(), "");
    });
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(routeseed::routeRows("HT1"), QStringList{"02|P02A|0|1|0"});

    // A listed department whose superior's only link has ended cannot be
    // placed: it is left out of the tree, and the route grid loads.
    listseed::addDepartment("04", "分部");
    listseed::addDepartment("05", "分部下属");
    listseed::addLink("04", "01", QDate(2020, 1, 1), QDate(2021, 1, 1));
    listseed::addLink("05", "04", QDate(2020, 1, 1));
    db::exec(QStringLiteral("UPDATE 职能部门new SET 发票领用 = 1 WHERE 职能部门编号 = '05'"));
    open(0, [&](Window& w) {
        EXPECT_EQ(w.TreeView1->nodeCount(), 3);
        EXPECT_EQ(w.TreeView1->node("B05"), nullptr);
        EXPECT_EQ(w.MSFlexGrid1->rows(), 2);  // the route's step
        // Once its superior's link is in force again, the climb places it
        // under the nodes already there.
        db::exec(QStringLiteral("UPDATE 上级部门new SET 终止日期 = NULL WHERE 职能部门编号 = '04'"));
        w.寻找上级(QStringLiteral("05"));
        EXPECT_EQ(platform::KeyedTree::parentKeyOf(w.TreeView1->node("B05")), "B04");
        EXPECT_EQ(platform::KeyedTree::parentKeyOf(w.TreeView1->node("B04")), "B01");
        EXPECT_EQ(w.TreeView1->nodeCount(), 5);
    });
    EXPECT_TRUE(boxes.allShown());
}

}  // namespace
