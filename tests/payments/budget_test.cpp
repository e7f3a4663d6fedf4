// The budget balance of a plan line: planned months, approved adjustments,
// spending and income within the year up to the month.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "payment_seed.h"
#include "common/session.h"
#include "payments/budget.h"
#include "payments/frm合同付款处理.h"
#include "platform/grid.h"
#include "support/harness.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"

using namespace payments;
using namespace payseed;

// Tests budget calculations by writing rows for one department, subject and plan, then comparing
// the resulting figures as text. The helpers each add one kind of input: a plan line, an
// adjustment, a payment form or an income voucher. A test combines them and reads the result
// through balance() or calls another budget function directly. Most amounts are chosen so that the
// expected sum shows which rows were counted. The derived fixture reuses the same rows but reads
// the figures through the payment window, so it also has session and window state to clear.
class BudgetTest : public SchemaDbTest {
protected:
    void SetUp() override {
        // The base set-up must come first, because the inserts below need its database.
        SchemaDbTest::SetUp();
        exec(QStringLiteral("INSERT INTO 预算计划 (计划编号, 部门代号, 年度, 审核通过, 审核完成日期) VALUES ('B1', 'D1', 2024, 1, ?)"),
             {QDate(2024, 1, 2)});
        addSubject(QStringLiteral("6601"), QStringLiteral("办公费"));
    }
    // The source and March are variants so that a test can pass null for either. May to December
    // are not set at all, so tests on this line stay within the first months.
    void line(const QVariant& source, const QVariant& march = 1000) {
        exec(QStringLiteral("INSERT INTO 预算详细 (计划编号, 科目代码, 一月, 二月, 三月, 四月, 数据来源) VALUES ('B1', '6601', 1000, 1000, ?, 1000, ?)"),
             {march, source});
    }
    void adjustment(const QString& month, int from, int to, int approved = 1) {
        // Static, so numbers go on rising through the whole run and two adjustments in one test
        // never share an ID. The same ID links the approval row to its detail row.
        static int id = 0;
        ++id;
        exec(QStringLiteral("INSERT INTO 预算调整审批单 (ID, 预算计划编号, 是否通过) VALUES (?, 'B1', ?)"), {id, approved});
        // The new amount is bound before the old one, following the column order. Swapped, a
        // change from 1000 to 1500 would count as -500 instead of +500.
        exec(QStringLiteral("INSERT INTO 预算调整详细 (预算调整ID, 科目代码, 月份, 拟调整预算额, 原预算金额) VALUES (?, '6601', ?, ?, ?)"),
             {id, month, to, from});
    }
    // A form of department D1 on subject 6601.
    void form(int amount, const QDate& submitted, const QVariant& passed, const QVariant& answered,
              const QVariant& nature = QStringLiteral("预算"), int returned = 0, const QVariant& voided = QVariant(),
              const QString& type = QStringLiteral("合同付款")) {
        // The database assigns the form's key, and RETURNING hands it back so the detail row can
        // point to it. Approval is two values: passed 0 with no answer date is still in approval,
        // passed 0 with a date is refused.
        db::Query f(QStringLiteral("INSERT INTO 报销单表 (部门代号, 报批日期, 审批通过, 审批日期, 报销类型, 出纳退回, 作废日期, 报销单类型) "
                                   "VALUES ('D1', ?, ?, ?, ?, ?, ?, ?) RETURNING 报销单ID"));
        f.bind(submitted).bind(passed).bind(answered).bind(nature).bind(returned).bind(voided).bind(type).exec();
        f.next();
        exec(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 科目代号, 金额) VALUES (?, '6601', ?)"), {f.toLongLong(0), amount});
    }
    // The voucher's own date is separate from its submission and answer dates, so a test can vary
    // the year and the approval state independently. A null submission date means not submitted.
    void income(int credit, int debit, const QDate& date, const QVariant& approved = 1,
                const QVariant& answered = QDate(2024, 2, 1), const QVariant& submitted = QDate(2024, 1, 1)) {
        static int id = 0;
        ++id;
        exec(QStringLiteral("INSERT INTO 收入凭证 (ID, 收款部门编号, 凭证日期, 交审日期, 审批日期, 审批同意) VALUES (?, 'D1', ?, ?, ?, ?)"),
             {id, date, submitted, answered, approved});
        exec(QStringLiteral("INSERT INTO 收入凭证明细 (凭证ID, 科目代号, 科目名称, 贷方金额, 借方金额) VALUES (?, '6601', '办公费', ?, ?)"),
             {id, credit, debit});
    }
    // A plan line that does not exist gives "none", which keeps it distinct from a real balance of
    // "0.00".
    QString balance(int month) {
        const auto b = budgetBalance(QStringLiteral("B1"), QStringLiteral("6601"), 2024, month, QStringLiteral("D1"));
        return b ? values::format(*b, u"#0.00") : QStringLiteral("none");
    }
};

TEST_F(BudgetTest, TheWorkedExample) {
    line(QStringLiteral("支出预算"));
    adjustment(QStringLiteral("二月"), 1000, 1500);
    form(1200, QDate(2024, 2, 10), 1, QDate(2024, 2, 20));
    form(300, QDate(2024, 3, 1), 0, QVariant());
    // 3000 planned for three months, plus 500 adjusted, less 1200 approved and 300 still in
    // approval, leaves 2000.
    EXPECT_EQ(balance(3), "2000.00");
    // The adjustment and both forms fall after January, so only January's 1000 remains.
    EXPECT_EQ(balance(1), "1000.00");
}

// The amounts are distinct powers of two, so a wrong balance tells which forms were counted. Only
// the 256 should be: 3000 - 256 = 2744. If the refused form slipped in too, the result would be
// 2743.
TEST_F(BudgetTest, OnlyCountedFormsAreSpending) {
    line(QStringLiteral("支出预算"));
    const QDate d(2024, 2, 1);
    form(1, d, 0, QDate(2024, 2, 2));                                     // refused
    form(2, d, 1, QDate(2024, 2, 2), QStringLiteral("预算"), 1);           // returned by the cashier
    form(4, d, 1, QDate(2024, 2, 2), QStringLiteral("预算"), 0, d);        // void
    form(8, d, 1, QDate(2024, 2, 2), QStringLiteral("其他"));
    form(16, d, 1, QDate(2024, 2, 2), QStringLiteral("非预算"));
    form(32, d, 1, QDate(2024, 2, 2), QStringLiteral("预算"), 0, QVariant(), QStringLiteral("分摊"));
    // The submission date decides the year, even though the answer came in 2024.
    form(64, QDate(2023, 12, 31), 1, QDate(2024, 1, 2));                  // last year
    form(128, d, 1, QDate(2024, 2, 2), QVariant());                       // no nature
    form(256, d, 1, QDate(2024, 2, 2), QStringLiteral("冲成本"));          // counted
    EXPECT_EQ(balance(3), "2744.00");
}

TEST_F(BudgetTest, IncomeAdjustmentsAndSources) {
    line(QStringLiteral("支出预算"));
    adjustment(QStringLiteral("全年"), 0, 5000);
    adjustment(QStringLiteral("一月"), 1000, 900, 0);  // not approved
    income(500, 100, QDate(2024, 1, 5));
    income(70, 0, QDate(2024, 1, 5), 0);                                  // refused
    income(70, 0, QDate(2024, 1, 5), 0, QVariant());                      // in approval: counted
    income(1000, 0, QDate(2023, 12, 5));                                   // last year
    income(1000, 0, QDate(2024, 1, 5), 1, QDate(2024, 2, 1), QVariant());  // not submitted
    // 1000 planned for January, plus 500 - 100 from the first voucher and 70 from the one in
    // approval, gives 1470. The whole-year adjustment adds nothing to a monthly balance.
    EXPECT_EQ(balance(1), "1470.00");
}

TEST_F(BudgetTest, IncomeBudgetAndUnknownSources) {
    // The source selects the calculation. With 代收代付, 3000 - 200 + (200 - 100) gives 2900, while
    // 收入预算 ends at the planned 3000. An unknown or null source gives zero rather than "none",
    // because the line exists.
    struct Case { QVariant source; QString balance; } cases[] = {
        {QStringLiteral("收入预算"), "3000.00"}, {QStringLiteral("代收代付"), "2900.00"},
        {QStringLiteral("别的"), "0.00"}, {QVariant(), "0.00"}};
    // 3000 planned, 200 spent, 200 credit and 100 debit income.
    form(200, QDate(2024, 1, 5), 1, QDate(2024, 1, 6));
    income(200, 100, QDate(2024, 1, 5));
    for (const auto& c : cases) {
        // Each case replaces the plan line, so only one source is present at a time; the form and
        // the voucher stay.
        exec(QStringLiteral("DELETE FROM 预算详细"));
        line(c.source);
        EXPECT_EQ(balance(3), c.balance) << c.source.toString().toStdString();
    }
}

TEST_F(BudgetTest, ANullMonthMakesThePlannedSumZeroAndAMissingLineNone) {
    EXPECT_EQ(balance(3), "none");
    line(QStringLiteral("支出预算"), QVariant());
    EXPECT_EQ(balance(2), "2000.00");
    // The null is not skipped: January and February's 2000 is lost as well once March enters the
    // sum.
    EXPECT_EQ(balance(3), "0.00");
}

TEST_F(BudgetTest, TheApprovedLineCarriesFormulaAndDataCode) {
    exec(QStringLiteral("INSERT INTO 预算详细 (计划编号, 科目代码, 公式, 数据代号) VALUES ('B1', '6601', 'a+b', NULL)"));
    const auto l = approvedBudgetLine(QStringLiteral("D1"), 2024, QStringLiteral("6601"));
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->plan, "B1");
    EXPECT_EQ(l->formula, "a+b");
    // The plan belongs to 2024, so another year finds no line.
    EXPECT_FALSE(approvedBudgetLine(QStringLiteral("D1"), 2023, QStringLiteral("6601")).has_value());
}

TEST_F(BudgetTest, AvailableBudgetTurnsTheCreditOfAnExpenseItemAndUsedCountsEverySubmittedForm) {
    line(QStringLiteral("支出预算"));
    adjustment(QStringLiteral("二月"), 1000, 1500);
    adjustment(QStringLiteral("全年"), 0, 5000);
    income(200, 50, QDate(2024, 2, 5));
    income(1000, 0, QDate(2023, 12, 5));  // last year
    form(300, QDate(2024, 2, 1), 1, QDate(2024, 2, 2));
    form(50, QDate(2019, 6, 1), 0, QVariant());           // in approval, years ago: still used
    form(7, QDate(2024, 2, 1), 0, QDate(2024, 2, 2));     // refused
    exec(QStringLiteral("INSERT INTO 报销单表 (部门代号, 审批通过, 报销类型, 出纳退回, 报销单类型) VALUES ('D1', 0, '预算', 0, '合同付款')"));
    const auto available = [](int month, const QString& subject = QStringLiteral("6601")) {
        return values::money(budgetAvailable(QStringLiteral("B1"), subject, 2024, month, QStringLiteral("D1")));
    };
    // Only the credit of the income counts here; taking off the debit of 50 would give 3650.
    EXPECT_EQ(available(3), "3700.00");  // 3000 + 500 + 200; spending plays no part
    EXPECT_EQ(available(1), "1000.00");
    exec(QStringLiteral("UPDATE 财务科目 SET 支出项 = 1 WHERE 科目代号 = '6601'"));
    // Marking the subject as an expense item reverses the credit's sign: 3000 + 500 - 200 = 3300.
    EXPECT_EQ(available(3), "3300.00");
    EXPECT_EQ(available(3, QStringLiteral("9999")), "0.00");
    EXPECT_THROW(available(13), std::exception);
    // No year or month is passed, so the 2019 form counts beside the 2024 one: 300 + 50, without
    // the refused 7.
    EXPECT_EQ(values::money(budgetUsed(QStringLiteral("6601"), QStringLiteral("D1"))), "350.00");
    EXPECT_EQ(monthOfName(QStringLiteral("十二月")), 12);
    // The whole year is not a month and maps to 0, outside the range 1 to 12.
    EXPECT_EQ(monthOfName(QStringLiteral("全年")), 0);
}

class UncalledProcedures : public BudgetTest {
protected:
    using Window = frm合同付款处理;
    void SetUp() override {
        BudgetTest::SetUp();
        // The window's code runs under this session department, which matches the one the seeded
        // rows use.
        session().SessionDeptCode = QStringLiteral("D1");
    }
    void TearDown() override {
        platform::unloadForm<Window>();
        // Deferred deletions normally wait for the event loop, which is not running here. Flushing
        // them destroys the window before the session and database are reset beneath it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session() = Session{};
        BudgetTest::TearDown();
    }
};

TEST_F(UncalledProcedures, BudgetColumnsOfAGridRow) {
    // The method takes only a row number, so the plan and the expected figures follow today's
    // date.
    const int year = QDate::currentDate().year(), month = QDate::currentDate().month();
    exec(QStringLiteral("INSERT INTO 预算计划 (计划编号, 部门代号, 年度, 审核通过, 审核完成日期) VALUES ('B2', 'D1', ?, 1, ?)"),
         {year, QDate(year, 1, 1)});
    exec(QStringLiteral("INSERT INTO 预算详细 (计划编号, 科目代码, 一月, 二月, 三月, 四月, 五月, 六月, 七月, 八月, 九月, 十月, 十一月, "
                        "十二月, 数据来源) VALUES ('B2', '6601', 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, '支出预算')"));
    // Dated 1 January so that it falls within the period in whichever month the test runs.
    form(30, QDate(year, 1, 1), 1, QDate(year, 1, 2));
    auto& w = platform::form<Window>();
    auto& g = *w.MSFlexGrid4;
    g.setRows(2);
    g.setTextMatrix(1, 1, QStringLiteral("6601"));
    EXPECT_FALSE(w.填写预算情况数据(1));  // the attachment grid has no budget columns
    g.setCols(9);
    g.setTextMatrix(1, 4, QStringLiteral("20"));
    g.setColWidth(8, 10);
    ASSERT_TRUE(w.填写预算情况数据(1));
    EXPECT_EQ(g.textMatrix(1, 5), values::money(Decimal(100 * month)));
    EXPECT_EQ(g.textMatrix(1, 6), "30.00");
    EXPECT_EQ(g.textMatrix(1, 7), "50.00");
    // Budget to date less the 30 used and this row's 20. In June that is 600 - 50 = 550.
    EXPECT_EQ(g.textMatrix(1, 8), values::money(Decimal(100 * month - 50)));
    EXPECT_GT(g.colWidth(8), 10);

    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("错误号："));
    // Asking for the whole year shows an error box and returns zero; the expected text is
    // registered before the call.
    EXPECT_EQ(w.预算金额(QStringLiteral("B2"), QStringLiteral("全年"), QStringLiteral("6601")), Decimal(0));
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(UncalledProcedures, TaxRateFromTheOfficeAndTheAttachmentTotal) {
    exec(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, 对应部门代号) VALUES ('G1', '0200')"));
    exec(QStringLiteral("INSERT INTO 税控盘收费项目设置 (管理处, 应税科目, 税率) VALUES ('G1', '2221', 6)"));
    auto& w = platform::form<Window>();
    w.Text3[5]->setText(QStringLiteral("0200 物业部"));
    w.Text19->setText(QStringLiteral("13"));
    // A subject with no configured rate leaves the typed 13 alone.
    w.LookupTaxRate(QStringLiteral("9999"));
    EXPECT_EQ(w.Text19->text(), "13");
    // The department code at the start of the box leads to office G1, whose rate for this subject
    // is 6.
    w.LookupTaxRate(QStringLiteral("2221"));
    EXPECT_EQ(w.Text19->text(), "6");
    EXPECT_EQ(w.Label1[39]->text(), "% (设置税率)");

    exec(QStringLiteral("INSERT INTO 报销附件 (报销单明细ID, 金额) VALUES (7, 100.10), (7, 30), (8, NULL)"));
    EXPECT_TRUE(w.CheckAttachmentTotal(7, Decimal::parse(u"130.10").value()));
    EXPECT_FALSE(w.CheckAttachmentTotal(7, Decimal::parse(u"130.11").value()));
    // With no attachment rows the check fails even for a total of zero, whereas a single row with
    // a null amount, as for 8, counts as zero and matches.
    EXPECT_FALSE(w.CheckAttachmentTotal(9, Decimal(0)));  // no documents
    EXPECT_TRUE(w.CheckAttachmentTotal(8, Decimal(0)));
}
