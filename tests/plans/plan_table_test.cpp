// Loading, saving and deleting plan rows.
#include "plan_seed.h"
#include "plans/plan_table.h"
#include "qt_print.h"
#include "support/db_fixture.h"

using namespace plans;
using namespace planseed;

namespace {
const PlanTable& R = PlanTable::receipt();
const PlanTable& P = PlanTable::payment();

PlanCells cells(const QString& id, const QString& date, const QString& amount, const QString& balance = QString(),
                const QString& condition = QString()) {
    return PlanCells{id, date, amount, balance, condition};
}
}  // namespace

class PlanTableTest : public SchemaDbTest {};

TEST_F(PlanTableTest, LoadListsTheContractsRowsByDateInPlainTexts) {
    addPlanRow(R, "C1", QDate(2009, 6, 1), "250.5000", "250.5", "第二期");
    addPlanRow(R, "C1", QDate(2009, 1, 1), "100", QVariant(), QVariant());
    addPlanRow(R, "C2", QDate(2008, 1, 1), "7");
    addPlanRow(P, "C1", QDate(2008, 1, 1), "9");

    const QList<PlanCells> rows = loadPlan(R, "C1");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].date, "2009-01-01");
    EXPECT_EQ(rows[0].amount, "100");
    EXPECT_EQ(rows[0].balance, "");
    EXPECT_EQ(rows[0].condition, "");
    EXPECT_EQ(rows[1].date, "2009-06-01");
    EXPECT_EQ(rows[1].amount, "250.5");
    EXPECT_EQ(rows[1].balance, "250.5");
    EXPECT_EQ(rows[1].condition, "第二期");
    EXPECT_FALSE(rows[1].id.isEmpty());
    EXPECT_EQ(loadPlan(P, "C1").size(), 1);
}

TEST_F(PlanTableTest, SaveInsertsNewRowsThenUpdatesThem) {
    // Every form the editor, the load and the generators write goes in as a
    // date; empty cells go in as Null.
    QList<PlanCells> rows{cells("", "2009-03-25", "333.33", "333.33", "首付"),
                          cells("", "2009-04-5", "333", "", ""),
                          cells("", "2009/01/08", "0.00", "0.00"),
                          cells("", "", " 12.5 ", "1")};
    const QStringList ids = savePlan(R, "C1", rows);
    ASSERT_EQ(ids.size(), 4);
    EXPECT_EQ(storedPlan(R, "C1"), (QStringList{"2009-03-25|333.33|333.33|首付", "2009-04-05|333.00|-|-",
                                                "2009-01-08|0.00|0.00|-", "-|12.50|1.00|-"}));

    for (int i = 0; i < rows.size(); ++i) rows[i].id = ids[i];
    rows[1].balance = "300";
    rows[3].date = "2010-12-31";
    EXPECT_EQ(savePlan(R, "C1", rows), ids);
    EXPECT_EQ(countRows(R.table), 4);
    EXPECT_EQ(storedPlan(R, "C1")[1], "2009-04-05|333.00|300.00|-");
    EXPECT_EQ(storedPlan(R, "C1")[3], "2010-12-31|12.50|1.00|-");
}

TEST_F(PlanTableTest, ACellThatIsNoDateOrNoNumberSavesNothing) {
    const long long kept = addPlanRow(P, "C1", QDate(2009, 1, 1), "100", "100");
    struct Case {
        PlanCells bad;
        QString part;
    };
    const Case cases[] = {
        {cells("", "2009/02/31", "10"), "第3行的付款日期“2009/02/31”不是正确的日期"},
        {cells("", "2009-03-5.5", "10"), "第3行的付款日期“2009-03-5.5”不是正确的日期"},
        {cells("", "2009-03-05", "1,000"), "第3行的付款金额“1,000”不是数字"},
        {cells("", "2009-03-05", "10", "abc"), "第3行的余额“abc”不是数字"},
    };
    for (const Case& c : cases) {
        const QList<PlanCells> rows{cells(QString::number(kept), "2009-01-01", "1"), cells("", "2009-02-01", "2"), c.bad};
        try {
            savePlan(P, "C1", rows);
            ADD_FAILURE() << "saved " << c.part.toStdString();
        } catch (const PlanError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(c.part)) << e.what();
        }
        EXPECT_EQ(storedPlan(P, "C1"), QStringList{"2009-01-01|100.00|100.00|-"});
    }
}

TEST_F(PlanTableTest, ARowDeletedMeanwhileUndoesTheWholeSave) {
    const long long a = addPlanRow(R, "C1", QDate(2009, 1, 1), "100", "100");
    const long long gone = addPlanRow(R, "C1", QDate(2009, 2, 1), "200", "200");
    deletePlanRow(R, gone);
    const QList<PlanCells> rows{cells("", "2008-12-01", "50", "50"), cells(QString::number(a), "2009-01-01", "90", "90"),
                                cells(QString::number(gone), "2009-02-01", "200", "200")};
    EXPECT_THROW(savePlan(R, "C1", rows), PlanError);
    EXPECT_EQ(storedPlan(R, "C1"), QStringList{"2009-01-01|100.00|100.00|-"});
}

TEST_F(PlanTableTest, DeletesLeaveOtherContractsAndTheRecordsThatPointToTheRows) {
    const long long a = addPlanRow(R, "C1", QDate(2009, 1, 1), "100", "100");
    addPlanRow(R, "C1", QDate(2009, 2, 1), "200", "200");
    addPlanRow(R, "C2", QDate(2009, 2, 1), "300", "300");
    db::Query(QStringLiteral("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, 100)")).bind(a).exec();

    deletePlanRow(R, a);
    deletePlanRow(R, a);  // already gone: no failure
    EXPECT_EQ(storedPlan(R, "C1"), QStringList{"2009-02-01|200.00|200.00|-"});
    deletePlan(R, "C1");
    EXPECT_TRUE(storedPlan(R, "C1").isEmpty());
    EXPECT_EQ(storedPlan(R, "C2").size(), 1);
    EXPECT_EQ(countRows(QStringLiteral("合同收款记录")), 1);
}
