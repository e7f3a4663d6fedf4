// Large columns of one amount: the summary, its drill-down and the receipt
// and payment statistics show the exact total on both back ends (SQLite keeps
// the amounts as doubles).
#include <gtest/gtest.h>

#include "platform/grid_model.h"
#include "statistics/plan_statistics.h"
#include "statistics/summary_rules.h"
#include "stats_fixture.h"

using namespace statistics;
using namespace statstest;

namespace {

// Yields 1 up to the bound limit, so one INSERT adds all the rows. Its placeholder comes first in
// the statements below, hence the row count is bound first. A limit of 0 would still give one row.
constexpr char kRows[] = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) ";

class ExactFigures : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        listseed::addDepartment("02", "分公司");
        listseed::addDepartment("021", "项目甲");
        listseed::addType("R", "服务合同", "收款合同");
        listseed::addType("P", "采购合同", "付款合同");
    }
    // `rows` contracts of one amount in a department, numbered prefix + i.
    void contracts(const QString& prefix, const QString& dept, int rows, const QString& amount) {
        // Type R and state 履行中 are fixed here and have to match the conditions of the summary
        // test. Prefix A gives A1, A2 and so on, so a second call needs another prefix to avoid
        // repeated numbers. The amount is handed over as text and cast in SQL.
        db::Query q(QStringLiteral("INSERT INTO 合同信息 (合同编号, 合同名称, 合同类型, 对应部门, 合同状态, 合同金额) ") +
                    QString::fromLatin1(kRows) +
                    QStringLiteral("SELECT ? || CAST(i AS TEXT), '名称', 'R', ?, '履行中', CAST(? AS NUMERIC(18,4)) FROM n"));
        q.bind(rows).bind(prefix).bind(dept).bind(amount).exec();
    }
    // `rows` valid receipt or payment records of one amount on a plan line.
    void records(bool receipt, int planId, int rows, const QString& amount) {
        db::Query q((receipt ? QStringLiteral("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) ")
                             : QStringLiteral("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额) ")) +
                    QString::fromLatin1(kRows) + QStringLiteral("SELECT ?, CAST(? AS NUMERIC(18,4)) FROM n"));
        q.bind(rows).bind(planId).bind(amount).exec();
    }
};

// Reads an expected amount from text, with no double literal in between.
Decimal dec(const char* text) { return Decimal::parse(QString::fromUtf8(text)).value(); }

}  // namespace

TEST_F(ExactFigures, SummaryAndDrillDownTotalToTheCent) {
    // 100000 × 99999.99 = 9999999000.00 for 02, and 5000 × 12345678.91 = 61728394550.00 for 021.
    // Neither amount has an exact binary form, so a plain sum of doubles could drift from these
    // totals.
    contracts(QStringLiteral("A"), QStringLiteral("02"), 100000, QStringLiteral("99999.99"));
    contracts(QStringLiteral("B"), QStringLiteral("021"), 5000, QStringLiteral("12345678.91"));
    SummaryConditions c;
    c.departments = {"02", "021"};
    c.types = {"R"};
    c.states = {"履行中"};
    c.empty = false;

    const QList<SummaryGroup> groups = summaryGroups(c, Grouping::Department, QStringLiteral("收款合同"));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].amount, dec("9999999000.00"));
    EXPECT_EQ(groups[1].amount, dec("61728394550.00"));
    platform::GridModel summary;
    summary.setCols(6);
    summary.setFixedRows(1);
    fillSummaryGrid(summary, Grouping::Department, groups, {});
    // Row 0 is the heading, rows 1 and 2 are the groups, and row 3 is their sum: 9999999000.00 +
    // 61728394550.00.
    EXPECT_EQ(summary.textMatrix(1, 4), QStringLiteral("9999999000.00"));
    EXPECT_EQ(summary.textMatrix(2, 4), QStringLiteral("61728394550.00"));
    EXPECT_EQ(summary.textMatrix(3, 4), QStringLiteral("71728393550.00"));

    struct Case { const char* dept; int rows; const char* total; };
    for (const Case& k : {Case{"02", 100000, "9999999000.00"}, Case{"021", 5000, "61728394550.00"}}) {
        platform::GridModel detail;
        detail.setCols(13);
        detail.setFixedRows(1);
        fillDetailGrid(detail, detailContracts(c, GroupKey{QStringLiteral("c.对应部门"), QString::fromLatin1(k.dept)},
                                               QStringLiteral("收款合同")));
        // A heading, a row for each contract and a closing total: 100002 rows for 02, with the
        // total in row 100001.
        ASSERT_EQ(detail.rows(), k.rows + 2) << k.dept;
        EXPECT_EQ(detail.textMatrix(k.rows + 1, 11), QString::fromLatin1(k.total)) << k.dept;
    }
}

TEST_F(ExactFigures, ReceiptAndPaymentStatisticsTotalToTheCent) {
    listseed::addContract(Contract{"R1", "R", "02"});
    listseed::addContract(Contract{"P1", "P", "02"});
    // The planned amounts equal what the records add up to, so nothing stays due. Both lines fall
    // on the first day of the period asked for, which has to count as inside it.
    const int receiptPlan = listseed::addPlan(true, "R1", QDate(2024, 3, 1), "61728394550.00", QVariant());
    const int paymentPlan = listseed::addPlan(false, "P1", QDate(2024, 3, 1), "9999999000.00", QVariant());
    records(true, receiptPlan, 5000, QStringLiteral("12345678.91"));
    records(false, paymentPlan, 100000, QStringLiteral("99999.99"));

    const auto receipts = receiptStatistics({"02"}, QDate(2024, 3, 1), QDate(2024, 3, 31));
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(receipts[0][9], QStringLiteral("61728394550.00"));
    // Compared as a number, so the way a zero is written does not matter.
    EXPECT_EQ(dec(receipts[0][12].toUtf8().constData()), Decimal()) << "fully received";

    const auto payments = paymentStatistics({"02"}, QDate(2024, 3, 1), QDate(2024, 3, 31));
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(Decimal::parse(payments[0][9]), dec("9999999000.00")) << payments[0][9].toStdString();
}
