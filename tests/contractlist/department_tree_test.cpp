/*
 * Checks how departments and their dated links become a tree, and which rules the contract list
 * draws from that tree and from a selected row. The database tests load seeded departments, build
 * the tree from them and then ask it for order, parents, display texts and the scope of a click.
 * The build is also fed entries made by hand, with circles and a very long chain, without a
 * database. The row rules need no tree: a row of cells goes in, and the caption, message and
 * delete right come out.
 */
#include <gtest/gtest.h>

#include "contractlist/department_tree.h"
#include "contractlist/row_rules.h"
#include "db/query.h"
#include "support/db_fixture.h"
#include "list_seed.h"

using namespace contractlist;

namespace {

// The keys in the order the tree holds its nodes, which is the order under test.
QStringList keys(const DepartmentTree& t) {
    QStringList out;
    for (const DepartmentNode& n : t.nodes()) out << n.key;
    return out;
}

// Each department stands for one case of the link rules. The link with the latest start date
// decides, even if it has ended, and a department whose superior cannot be reached is left out
// together with all below it.
class DepartmentTreeDb : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        using namespace listseed;
        const QDate y2019(2019, 1, 1), y2020(2020, 1, 1), y2021(2021, 1, 1);
        for (const char* code : {"01", "02", "021", "03", "031", "04", "05", "06", "007", "08", "10", "11", "12", "13"})
            addDepartment(code, QStringLiteral("部门") + code);
        addDepartment("09", "撤销部", QDate(2020, 12, 31));
        // Without a name the display text is the code and a blank, "14 ".
        db::Query(QStringLiteral("INSERT INTO 职能部门new (职能部门编号) VALUES ('14')")).exec();  // no name

        addLink("02", "01", y2020);
        addLink("021", "02", y2020);
        addLink("03", "01", y2019);   // older link to an active superior does not count
        addLink("03", "09", y2021);   // latest link names an ended department
        // The newer link to the ended 09 wins over the older one to 01, so 03 drops out and takes
        // 031 with it.
        addLink("031", "03", y2020);  // below a missing department
        addLink("04", "01", y2019);
        addLink("04", QVariant(), y2020);  // latest link without a superior: top
        addLink("05", "", y2020);
        addLink("06", "01", y2019, QDate(2019, 12, 31));  // ended link still counts
        addLink("007", "02", y2020);  // sorts before its superior
        addLink("08", "99", y2020);   // superior code unknown
        addLink("10", "10", y2020);   // its own superior
        addLink("11", "12", y2020);   // a circle
        addLink("12", "11", y2020);
        addLink("13", "01", y2020);   // two links on the same latest day
        // Of two links that start on the same latest day, the one to 02 is expected to win, and 13
        // appears once.
        addLink("13", "02", y2020);
        addLink("14", "05", y2020);
    }
};

}  // namespace

TEST_F(DepartmentTreeDb, TreeHoldsTheReachableActiveDepartmentsOnceInDepthFirstOrder) {
    const DepartmentTree t = DepartmentTree::build(loadDepartments());
    // Siblings are sorted by code as text, so 007 comes before 021 and 13 below 02, and 06 follows
    // once the branch of 02 is done. Seven of the sixteen departments are missing: 09 has ended,
    // 03 and 031 hang on it, 08 has an unknown superior, and 10, 11 and 12 lead back to
    // themselves.
    EXPECT_EQ(keys(t), (QStringList{"$01", "$02", "$007", "$021", "$13", "$06", "$04", "$05", "$14"}));

    struct Expect { const char* key; const char* text; const char* parent; };
    const Expect expected[] = {
        {"$01", "01 部门01", ""}, {"$02", "02 部门02", "$01"}, {"$007", "007 部门007", "$02"},
        {"$021", "021 部门021", "$02"}, {"$13", "13 部门13", "$02"}, {"$06", "06 部门06", "$01"},
        {"$04", "04 部门04", ""}, {"$05", "05 部门05", ""}, {"$14", "14 ", "$05"},
    };
    for (const Expect& e : expected) {
        const int i = t.indexOf(QString::fromUtf8(e.key));
        ASSERT_GE(i, 0) << e.key;
        EXPECT_EQ(t.nodes()[i].text, QString::fromUtf8(e.text));
        EXPECT_EQ(t.nodes()[i].parentKey, QString::fromUtf8(e.parent));
    }
}

// Looking up a code that is not in the tree gives an empty text, not the bare code.
TEST_F(DepartmentTreeDb, DisplayTextAndScopeFollowTheTree) {
    const DepartmentTree t = DepartmentTree::build(loadDepartments());
    EXPECT_EQ(t.displayText("02"), QStringLiteral("02 部门02"));
    EXPECT_EQ(t.displayText("0"), QString());
    EXPECT_EQ(t.displayText("03"), QString());  // not in the tree
    EXPECT_EQ(t.displayText("14"), QStringLiteral("14 "));

    struct Case { const char* tag; const char* session; const char* node; NodeClick result; };
    // With an empty tag the click is ignored. Tag "0" allows the session's own department and
    // those below it: from 02, both $007 and $13 lie within $02, but $01 above it does not. If the
    // own department is not in the tree, nothing can be chosen under "0". Tag "1" allows
    // departments outside the own branch too.
    const Case cases[] = {
        {"", "02", "$02", NodeClick::Ignore},
        {"0", "02", "$02", NodeClick::Choose},
        {"0", "02", "$007", NodeClick::Choose},
        {"0", "02", "$13", NodeClick::Choose},
        {"0", "02", "$01", NodeClick::Refuse},   // a superior
        {"0", "02", "$06", NodeClick::Refuse},   // a sibling
        {"0", "03", "$01", NodeClick::Refuse},   // own department not in the tree
        {"0", "03", "$021", NodeClick::Refuse},
        {"1", "02", "$04", NodeClick::Choose},
        {"1", "03", "$01", NodeClick::Choose},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nodeClickScope(QString::fromUtf8(c.tag), t, QString::fromUtf8(c.node), QString::fromUtf8(c.session)),
                  c.result)
            << c.tag << " " << c.session << " " << c.node;
}

TEST(DepartmentTreeBuild, OddDataNeverBreaksTheBuild) {
    // Duplicates, self links and a deep chain.
    QList<DepartmentEntry> entries{{"A", "甲", ""}, {"A", "甲", "A"}, {"B", "乙", "A"}, {"B", "乙", "B"}, {"A", "甲", "B"}};
    const int depth = 20000;
    // Each C hangs on the one before and the first on A, so the tree gets 20000 levels below A,
    // and the walk up from $C19999 has to cover them all.
    for (int i = 0; i < depth; ++i)
        entries.append({QStringLiteral("C%1").arg(i), QStringLiteral("链"), i == 0 ? QStringLiteral("A") : QStringLiteral("C%1").arg(i - 1)});
    const DepartmentTree t = DepartmentTree::build(entries);
    EXPECT_EQ(t.nodes().size(), 2 + depth);
    EXPECT_EQ(t.nodes()[1].key, QStringLiteral("$B"));
    EXPECT_EQ(t.nodes()[1].parentKey, QStringLiteral("$A"));
    EXPECT_TRUE(t.isWithin(QStringLiteral("$C19999"), QStringLiteral("$A")));
}

TEST(RowSelection, DepartmentCaptionMessageAndDelete) {
    struct Case {
        const char* category;
        const char* state;
        const char* routeEnded;
        const char* passed;
        const char* caption;
        const char* message;  // nullptr: none
        bool deletable;
    };
    // A message appears only in the state 签约中: without an end date the route is still running,
    // with "False" it has failed, and with "True" or an empty result it counts as passed. Only 未提交
    // can be deleted. An empty category gets the caption for 收款, like 收款合同.
    const Case cases[] = {
        {"付款合同", "未提交", "", "", "合同付款处理", nullptr, true},
        {"收款合同", "履行中", "", "", "合同收款处理", nullptr, false},
        {"", "履行中", "", "", "合同收款处理", nullptr, false},
        {"收款合同", "签约中", "", "", "合同收款处理", "HT-1 维修合同会签之中，请等待会签结果", false},
        {"收款合同", "签约中", "2024-01-02", "False", "合同收款处理", "HT-1 维修合同会签没有通过", false},
        {"付款合同", "签约中", "2024-01-02", "True", "合同付款处理", "HT-1 维修合同会签通过，你可以修改合同状态。", false},
        {"付款合同", "签约中", "2024-01-02", "", "合同付款处理", "HT-1 维修合同会签通过，你可以修改合同状态。", false},
        {"付款合同", "审批中", "2024-01-02", "False", "合同付款处理", nullptr, false},
    };
    for (const Case& c : cases) {
        RowCells row;
        row[ColNumber] = QStringLiteral("HT-1");
        row[ColName] = QStringLiteral("维修合同");
        row[ColDepartmentName] = QStringLiteral("工程部");
        row[ColDepartmentCode] = QStringLiteral("03");
        row[ColCategory] = QString::fromUtf8(c.category);
        row[ColState] = QString::fromUtf8(c.state);
        row[ColRouteEnded] = QString::fromUtf8(c.routeEnded);
        row[ColRoutePassed] = QString::fromUtf8(c.passed);
        const RowSelection s = selectRow(row);
        // The text joins code and name from two separate cells of the row, with the code in front.
        EXPECT_EQ(s.departmentText, QStringLiteral("03 工程部"));
        EXPECT_EQ(s.departmentCode, QStringLiteral("03"));
        EXPECT_EQ(s.command7Caption, QString::fromUtf8(c.caption)) << c.state;
        EXPECT_EQ(s.message.has_value(), c.message != nullptr) << c.state;
        if (c.message) {
            EXPECT_EQ(*s.message, QString::fromUtf8(c.message));
        }
        EXPECT_EQ(s.deleteEnabled, c.deletable) << c.state;
    }
}
