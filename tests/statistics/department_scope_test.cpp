/*
 * Pins which departments a branch's tree and its reminder cover, in what order the tree lists
 * them, and how ticks in such a tree turn into department codes. The Scope fixture seeds branch 02
 * with a head office above it and departments that differ in link, category, office and end date;
 * its tests then change a category or a right and compare whole lists. Trees are compared as flat
 * text, so a wrong parent fails as surely as a wrong order.
 */
#include <gtest/gtest.h>

#include "common/permissions.h"
#include "platform/controls.h"
#include "statistics/department_scope.h"
#include "stats_fixture.h"

using namespace statistics;
using namespace statstest;
using listseed::addDepartment;
using listseed::addLink;

namespace {

// A root gives its text alone and a child "parentKey>text": "$02>021 项目甲" is department 021 under
// the node keyed "$02".
QStringList texts(const QList<contractlist::DepartmentNode>& nodes) {
    QStringList out;
    for (const auto& n : nodes) out << (n.parentKey.isEmpty() ? QString() : n.parentKey + u'>') + n.text;
    return out;
}

class Scope : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        addDepartment("01", "总部");
        addDepartment("02", "分公司");
        addDepartment("021", "项目甲");
        addDepartment("022", "项目乙");
        addDepartment("023", "项目丙");
        addDepartment("024", "项目丁");
        addDepartment("025", "科室");
        addDepartment("026", "旧项目", QDate(2020, 1, 1));
        addLink("02", "01", QDate(2019, 1, 1));
        addLink("021", "02", QDate(2019, 1, 1));
        addLink("022", "02", QDate(2019, 1, 1), QDate(2020, 1, 1));  // ended link
        addLink("023", "02", QDate(2019, 1, 1));
        addLink("024", QVariant(), QDate(2019, 1, 1));               // no superior
        addLink("025", "02", QDate(2019, 1, 1));
        addLink("026", "02", QDate(2019, 1, 1));                     // terminated, link open
        for (const char* c : {"021", "022", "023", "024", "026"}) setCategory(c, "管理项目");
        setCategory("025", "职能部门");
        // 023 gets no office, which alone keeps it out of the branch's projects: its link is open
        // and its category fits.
        addOffice("G1", "021");
        addOffice("G1b", "021");  // a second office row
        addOffice("G2", "022");
        addOffice("G4", "024");
        addOffice("G5", "025");
        addOffice("G6", "026");
    }
};

}  // namespace

TEST_F(Scope, CategoryDecidesTheScopedTreeAndTheReminderScope) {
    struct Case {
        QVariant category;
        QStringList tree;
        std::optional<QStringList> reminder;
    };
    // 022 is absent for its ended link, 023 for want of an office and 025 for its category. 026
    // stays although terminated, and 021 appears once despite its two offices.
    const QStringList projects{"02 分公司", "$02>021 项目甲", "$02>024 项目丁", "$02>026 旧项目"};
    // The reminder names the branch itself last; nullopt means no limit by department. Blanks
    // around the category do not matter, and a NULL category leaves the branch alone, as 管理项目
    // does. In the last case's full tree 022 keeps its place despite the ended link, while the
    // terminated 026 is gone.
    const Case cases[] = {
        {QStringLiteral("分公司区域"), projects, QStringList{"021", "024", "026", "02"}},
        {QStringLiteral("  分公司区域 "), projects, QStringList{"021", "024", "026", "02"}},
        {QStringLiteral("管理项目"), {"02 分公司"}, QStringList{"02"}},
        {QVariant(), {"02 分公司"}, QStringList{"02"}},
        {QStringLiteral("职能部门"), {"01 总部", "$01>02 分公司", "$02>021 项目甲", "$02>022 项目乙", "$02>023 项目丙", "$02>025 科室", "024 项目丁"}, std::nullopt},
    };
    for (const Case& c : cases) {
        setCategory("02", c.category);
        EXPECT_EQ(texts(scopedTreeNodes("02", "分公司", TreeOrder::ByCode)), c.tree) << c.category.toString().toStdString();
        EXPECT_EQ(reminderScope("02", "P02"), c.reminder) << c.category.toString().toStdString();
    }
}

TEST_F(Scope, ABranchWithoutProjectsHasAnEmptyTreeButItsOwnReminderScope) {
    EXPECT_EQ(texts(scopedTreeNodes("03", "无", TreeOrder::ByCode)), QStringList{"03 无"});  // no department row
    addDepartment("05", "空分公司");
    setCategory("05", "分公司区域");
    // A project without a superior stands under every branch.
    EXPECT_EQ(texts(scopedTreeNodes("05", "空分公司", TreeOrder::ByCode)), (QStringList{"05 空分公司", "$05>024 项目丁"}));
    EXPECT_EQ(reminderScope("05", "P"), (QStringList{"024", "05"}));
    // G4 was the office of 024, the one project left to 05. Without projects the tree loses even
    // its root, but the reminder still covers 05.
    db::exec(QStringLiteral("DELETE FROM 设置管理处 WHERE GYD_DH = 'G4'"));
    EXPECT_TRUE(scopedTreeNodes("05", "空分公司", TreeOrder::ByCode).isEmpty());
    EXPECT_EQ(reminderScope("05", "P"), QStringList{"05"});
}

TEST_F(Scope, TheRightOpensEveryDepartmentToTheReminder) {
    // This category would hold the reminder to 02 alone, so the nullopt below comes from the
    // right.
    setCategory("02", "管理项目");
    listseed::grantAllDepartments("02", "P02");
    EXPECT_TRUE(permissions::hasAllDepartmentsRight("02", "P02"));
    EXPECT_FALSE(permissions::hasAllDepartmentsRight("02", "P03"));
    EXPECT_EQ(reminderScope("02", "P02"), std::nullopt);
}

TEST_F(StatsTest, FullTreeOrderDiffersBetweenTheWindows) {
    addDepartment("10", "十");
    addDepartment("9", "九");
    addDepartment("100", "百");
    addDepartment("99", "九九");
    addLink("100", "9", QDate(2020, 1, 1));
    addLink("99", "9", QDate(2020, 1, 1));
    // The latest link decides even when it has ended.
    addLink("10", "9", QDate(2019, 1, 1));
    // This later link has no superior, so 10 is a root in both orders.
    addLink("10", QVariant(), QDate(2020, 1, 1), QDate(2020, 6, 1));
    // As text, 10 sorts before 9 and 100 before 99; by length first, both pairs turn round.
    // Children follow their parent before the next root.
    EXPECT_EQ(texts(fullTreeNodes(TreeOrder::ByCode)), (QStringList{"10 十", "9 九", "$9>100 百", "$9>99 九九"}));
    EXPECT_EQ(texts(fullTreeNodes(TreeOrder::ByLengthThenCode)), (QStringList{"9 九", "$9>99 九九", "$9>100 百", "10 十"}));
}

TEST_F(StatsTest, TickAllAndTickedCodes) {
    platform::KeyedTree tree;
    tree.setCheckBoxes(true);
    fillTree(tree, {{"$1", "1 甲", ""}, {"$11", "11 乙", "$1"}, {"$2", "2 丙", ""}});
    EXPECT_TRUE(tickedCodes(tree).isEmpty());
    tickAll(tree, true);
    // Clearing 11 leaves its parent 1 ticked.
    platform::KeyedTree::setChecked(tree.node("$11"), false);
    EXPECT_EQ(tickedCodes(tree), (QStringList{"1", "2"}));
    tickAll(tree, false);
    EXPECT_TRUE(tickedCodes(tree).isEmpty());
    tickAll(tree, true);
    EXPECT_EQ(tickedCodes(tree), (QStringList{"1", "11", "2"}));
    EXPECT_EQ(firstWord(QStringLiteral("12 名 称")), QStringLiteral("12"));
    EXPECT_EQ(firstWord(QStringLiteral("abc")), QStringLiteral("abc"));
}
