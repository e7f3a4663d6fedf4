// Choosing a form's approval rule, building its steps and storing the path.
#include <gtest/gtest.h>

#include "payment_seed.h"
#include "payments/approval_path.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"

using namespace payments;
using namespace payseed;

// Checks how a payment form finds its approvers and how the chosen path is stored. Tests seed
// rules, rule steps, posts and departments, then call find, which keeps the expense and the day
// fixed so that a case varies only the amount, category or department. The answer is a result code
// with the steps to take; saving turns such steps into path rows, one open task and the form's
// submission state. Seeding has to come first, because the lookup reads what the database holds at
// that moment.
class ApprovalPathTest : public SchemaDbTest {
protected:
    const QDate today{2024, 5, 15};
    ApprovalPath find(const QString& amount, const QString& category = QStringLiteral("C1"),
                      const QString& department = QStringLiteral("D1")) {
        // The parsed amount is dereferenced unchecked, so a case must pass a readable number.
        return findApprovalPath(category, QStringLiteral("办公费"), *values::parseNumber(amount), department, today);
    }
};

TEST_F(ApprovalPathTest, RulesFitByCategoryExpenseAndInclusiveAmountBounds) {
    addRule(1, QStringLiteral("C1"), QStringLiteral("办公费"), QStringLiteral("0"), QStringLiteral("1000"));
    addRule(2, QStringLiteral("C1"), QStringLiteral("办公费"), QStringLiteral("1000.01"), QStringLiteral("5000"));
    // An empty category is a value to match, not a wildcard: this rule reaches 99999, yet 5000.01
    // in C1 and 10 in C2 still find no rule.
    addRule(3, QStringLiteral(""), QStringLiteral("办公费"), QStringLiteral("0"), QStringLiteral("99999"));
    addRuleStep(1, 1, QStringLiteral("D9"), QStringLiteral("P1"));
    addRuleStep(2, 1, QStringLiteral("D9"), QStringLiteral("P2"));
    addRuleStep(3, 1, QStringLiteral("D9"), QStringLiteral("P3"));
    // Each rule leads to a post of its own, so the first step's post tells which rule was chosen.
    // 1000 still falls to rule 1 and 1000.01 already to rule 2.
    struct Case { QString amount, category, post; } cases[] = {
        {"0", "C1", "P1"}, {"1000", "C1", "P1"}, {"1000.01", "C1", "P2"}, {"5000", "C1", "P2"},
        {"5000.01", "C1", ""}, {"10", "", "P3"}, {"10", "C2", ""}};
    for (const auto& c : cases) {
        const auto p = find(c.amount, c.category);
        if (c.post.isEmpty()) {
            EXPECT_EQ(p.result, ApprovalPath::NoRule) << c.amount.toStdString();
        } else {
            ASSERT_EQ(p.result, ApprovalPath::Found) << c.amount.toStdString();
            EXPECT_EQ(p.steps.front().post, c.post);
        }
    }
}

TEST_F(ApprovalPathTest, TheDepartmentHeadValidTodayApprovesFirst) {
    addRule(1, QStringLiteral("C1"), QStringLiteral("办公费"), QStringLiteral("0"), QStringLiteral("1000"), 1);
    // Step 2 is seeded before step 1.
    addRuleStep(1, 2, QStringLiteral("D9"), QStringLiteral("P2"), QStringLiteral("L2"));
    addRuleStep(1, 1, QStringLiteral("D9"), QStringLiteral("P1"));
    // A head post that ends today no longer counts; one that starts today does.
    addPost(QStringLiteral("OLD"), QStringLiteral("D1"), QStringLiteral("001"), 1, QDate(2000, 1, 1), today);
    EXPECT_EQ(find(QStringLiteral("10")).result, ApprovalPath::NoHead);
    addPost(QStringLiteral("NEW"), QStringLiteral("D1"), QStringLiteral("002"), 1, today);
    const auto p = find(QStringLiteral("10"));
    ASSERT_EQ(p.result, ApprovalPath::Found);
    ASSERT_EQ(p.steps.size(), 3u);
    // The head's step is numbered 0, ahead of the rule's 1 and 2, and carries the form's
    // department D1 rather than the rule's D9.
    EXPECT_EQ(p.steps[0], (ApprovalStep{0, QStringLiteral("D1"), QStringLiteral("NEW"), QString()}));
}

TEST_F(ApprovalPathTest, DepartmentCategoryIsMissingEmptyOrItsCode) {
    addDepartment(QStringLiteral("D1"), QStringLiteral("C1"));
    addDepartment(QStringLiteral("D2"), QVariant());
    EXPECT_EQ(departmentCategory(QStringLiteral("D1")), std::optional<QString>(QStringLiteral("C1")));
    // A department without a category gives an empty value, not nullopt, which is kept for a
    // department that does not exist.
    EXPECT_EQ(departmentCategory(QStringLiteral("D2")), std::optional<QString>(QString()));
    EXPECT_FALSE(departmentCategory(QStringLiteral("D3")).has_value());
}

TEST_F(ApprovalPathTest, SavingWritesThePathTheFirstTaskAndTheSubmissionState) {
    exec(QStringLiteral("INSERT INTO 报销单表 (报销单编号) VALUES ('F1')"));
    const long long id = rows(QStringLiteral("SELECT 报销单ID FROM 报销单表")).first().toLongLong();
    // The steps are passed as 5, then 2: the first task must go to the lowest number, not to the
    // first element.
    const std::vector<ApprovalStep> steps = {{5, QStringLiteral("D9"), QStringLiteral("P5"), QStringLiteral("L5")},
                                             {2, QStringLiteral("D9"), QStringLiteral("P2"), QString()}};
    saveApprovalPath(id, steps, today, QDateTime(today, QTime(9, 30)));
    EXPECT_EQ(rows(QStringLiteral("SELECT 序号, 部门代号, 层次, 岗位代号 FROM 报销单审批路径 ORDER BY 序号")),
              (QStringList{"2|D9|-|P2", "5|D9|L5|P5"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT 审批环节序号, 岗位代号, 层次, 同意, 审批日期 FROM 报销单审批")),
              (QStringList{"2|P2|-|0|-"}));
    db::Query f(QStringLiteral("SELECT 报批日期, 审批环节序号, 审批通过, 审批日期 FROM 报销单表"));
    f.exec();
    ASSERT_TRUE(f.next());
    EXPECT_EQ(f.date(0), today);
    // The form points at the same step as the open task, and stays unapproved and without an
    // approval date.
    EXPECT_EQ(f.toInt(1), 2);
    EXPECT_EQ(f.toInt(2), 0);
    EXPECT_TRUE(f.isNull(3));
}

TEST_F(ApprovalPathTest, AStepWithoutItsPostCannotBeTakenOver) {
    addRule(1, QStringLiteral("C1"), QStringLiteral("办公费"), QStringLiteral("0"), QStringLiteral("1000"));
    // Plain SQL, so that the post's column can be left out.
    exec(QStringLiteral("INSERT INTO 报销审批路径 (报销审批ID, 审批环节序号, 部门代号) VALUES (1, 1, 'D9')"));
    // The refusal names the missing post; a failing statement would throw too.
    try {
        find(QStringLiteral("10"));
        ADD_FAILURE() << "a step without its post was taken over";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "审批路径的环节序号、部门代号或岗位代号为空");
    }
}
