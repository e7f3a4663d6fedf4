// Loading, saving and deleting plan rows.
#include "plan_seed.h"
#include "plans/plan_table.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"

using namespace plans;
using namespace planseed;

namespace {
const PlanTable& R = PlanTable::receipt();
const PlanTable& P = PlanTable::payment();

// An empty id makes savePlan insert the row, a stored ID makes it update that row.
PlanCells cells(const QString& id, const QString& date, const QString& amount, const QString& balance = QString(),
                const QString& condition = QString()) {
    return PlanCells{id, date, amount, balance, condition};
}
}  // namespace

// Both contracts exist before each test: C1 is the one worked on, C2 shows that its neighbour is
// left alone. The base SetUp has to come first, because addContract already writes to the
// database.
class PlanTableTest : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        addContract("C1");
        addContract("C2");
    }
};

// The later date is inserted first, so the expected order can only come from sorting by date, not
// by ID. The rows of C2 and of the payment table carry still earlier dates and would lead the list
// if either filter were missing. Amounts lose trailing zeros (250.5000 loads as 250.5), and Null
// loads as an empty text.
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
    // The returned IDs stand in the order of the rows passed in, which the second half relies on
    // when it copies them back by index.
    const QStringList ids = savePlan(R, "C1", rows);
    ASSERT_EQ(ids.size(), 4);
    // storedPlan sorts by ID, so the expected rows follow the order of insertion although the
    // dates do not ascend. The one-digit day, the slashes and the blanks around 12.5 are all gone
    // once stored.
    EXPECT_EQ(storedPlan(R, "C1"), (QStringList{"2009-03-25|333.33|333.33|首付", "2009-04-05|333.00|-|-",
                                                "2009-01-08|0.00|0.00|-", "-|12.50|1.00|-"}));

    for (int i = 0; i < rows.size(); ++i) rows[i].id = ids[i];
    rows[1].balance = "300";
    rows[3].date = "2010-12-31";
    // With the IDs filled in, the same call updates: it returns the same IDs and the table still
    // holds four rows.
    EXPECT_EQ(savePlan(R, "C1", rows), ids);
    EXPECT_EQ(countRows(R.table), 4);
    EXPECT_EQ(storedPlan(R, "C1")[1], "2009-04-05|333.00|300.00|-");
    EXPECT_EQ(storedPlan(R, "C1")[3], "2010-12-31|12.50|1.00|-");
}

// The bad row comes last on purpose. Row 1 would change the kept amount from 100 to 1 and row 2
// would insert a new row, so the unchanged plan after each case shows that good rows ahead of a
// bad one are not written either. Messages count rows from 1, hence 第3行 for index 2.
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
        // More places than the plan keeps would be stored rounded.
        {cells("", "2009-03-05", "10.005"), "第3行的付款金额“10.005”的小数位数超过2位"},
        {cells("", "2009-03-05", "10", "9.9999"), "第3行的余额“9.9999”的小数位数超过2位"},
    };
    for (const Case& c : cases) {
        const QList<PlanCells> rows{cells(QString::number(kept), "2009-01-01", "1"), cells("", "2009-02-01", "2"), c.bad};
        try {
            savePlan(P, "C1", rows);
            ADD_FAILURE() << "saved " << c.part.toStdString();
        } catch (const PlanError& e) {
            // Only the start of the message is compared, so the text may go on after the named
            // part.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(c.part)) << e.what();
        }
        EXPECT_EQ(storedPlan(P, "C1"), QStringList{"2009-01-01|100.00|100.00|-"});
    }
}

// The limit of two places applies to what the user typed, not to what was already stored. Passing
// the loaded cells lets savePlan tell the two apart: 100.1234 is still the loaded text and passes,
// while 100.1235 differs from it and is refused.
TEST_F(PlanTableTest, AStoredAmountWithMorePlacesGoesBackAsLoaded) {
    addPlanRow(P, "C1", QDate(2009, 1, 1), "100.1234", "100.1234");
    LoadedPlan loaded;
    QList<PlanCells> rows;
    for (const PlanCells& c : loadPlan(P, "C1")) {
        loaded.insert(c.id, c);
        rows << c;
    }
    ASSERT_EQ(rows.size(), 1);
    rows[0].condition = "验收后";
    EXPECT_NO_THROW(savePlan(P, "C1", rows, loaded));
    rows[0].amount = "100.1235";  // typed: refused
    EXPECT_THROW(savePlan(P, "C1", rows, loaded), PlanError);
}

TEST_F(PlanTableTest, ARowDeletedMeanwhileUndoesTheWholeSave) {
    const long long a = addPlanRow(R, "C1", QDate(2009, 1, 1), "100", "100");
    const long long gone = addPlanRow(R, "C1", QDate(2009, 2, 1), "200", "200");
    deletePlanRow(R, gone);
    // The missing row is placed last, after an insert and an update. Both must be undone when it
    // fails: the 50 row must not appear and the first row must keep 100 instead of 90.
    const QList<PlanCells> rows{cells("", "2008-12-01", "50", "50"), cells(QString::number(a), "2009-01-01", "90", "90"),
                                cells(QString::number(gone), "2009-02-01", "200", "200")};
    EXPECT_THROW(savePlan(R, "C1", rows), PlanError);
    EXPECT_EQ(storedPlan(R, "C1"), QStringList{"2009-01-01|100.00|100.00|-"});
}

// The rules are the same for receipts and payments, so the body runs once for each table, and the
// trace names the table in a failure.
TEST_F(PlanTableTest, DeletesLeaveOtherContractsAndRefuseRowsWithRecords) {
    for (const PlanTable* t : {&R, &P}) {
        SCOPED_TRACE(t->table.toStdString());
        const long long booked = addPlanRow(*t, "C1", QDate(2009, 1, 1), "100", "100");
        const long long free = addPlanRow(*t, "C1", QDate(2009, 2, 1), "200", "200");
        addPlanRow(*t, "C2", QDate(2009, 2, 1), "300", "300");
        // One record linked to the plan row is enough to make it count as booked.
        db::Query(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(t->records, t->recordLink)).bind(booked).exec();

        // A booked row stays, alone and with the whole plan.
        EXPECT_THROW(deletePlanRow(*t, booked), PlanError);
        // The refusal covers the whole plan: the free row has no record, yet it must survive too,
        // so two rows remain.
        EXPECT_THROW(deletePlan(*t, "C1"), PlanError);
        EXPECT_EQ(storedPlan(*t, "C1").size(), 2);

        deletePlanRow(*t, free);
        deletePlanRow(*t, free);  // already gone: no failure
        EXPECT_EQ(storedPlan(*t, "C1"), QStringList{"2009-01-01|100.00|100.00|-"});
        // With the records gone nothing holds the booked row any more, and the same deletePlan
        // call now goes through.
        db::exec(QStringLiteral("DELETE FROM %1").arg(t->records));
        deletePlan(*t, "C1");
        EXPECT_TRUE(storedPlan(*t, "C1").isEmpty());
        EXPECT_EQ(storedPlan(*t, "C2").size(), 1);
    }
}

// Three balances matter here: the one loaded, the one in the grid and the one now stored. If the
// grid still equals the loaded one, the stored one is kept; if the user changed it, it is written
// only while the stored one still equals the loaded one.
TEST_F(PlanTableTest, ABalanceLoweredMeanwhileIsNeverSetBack) {
    const long long a = addPlanRow(R, "C1", QDate(2009, 1, 1), "100", "100");
    const long long b = addPlanRow(R, "C1", QDate(2009, 2, 1), "200", "200");
    LoadedPlan loaded;
    // The snapshot has to be taken before the UPDATE below, so that it holds the balance 100 which
    // the user saw.
    for (const PlanCells& c : loadPlan(R, "C1")) loaded.insert(c.id, c);
    // A receipt elsewhere books 60.00 against the first row.
    db::exec(QStringLiteral("UPDATE 合同收款计划表 SET 余额 = 40 WHERE ID = %1").arg(a));

    // Untouched, or changed in other columns: the balance stays as booked.
    QList<PlanCells> rows = loadPlan(R, "C1");
    rows[0].amount = "100";  // as the grid shows it after the load
    rows[0].balance = "100";
    rows[0].condition = "首付";
    rows[1].date = "2009-03-01";
    savePlan(R, "C1", rows, loaded);
    EXPECT_EQ(storedPlan(R, "C1"), (QStringList{"2009-01-01|100.00|40.00|首付", "2009-03-01|200.00|200.00|-"}));

    // The user changed that balance: refused, nothing of the save written.
    rows[0].balance = "90";
    rows[1].condition = "尾款";
    try {
        savePlan(R, "C1", rows, loaded);
        ADD_FAILURE() << "saved over a moved balance";
    } catch (const PlanError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("第1行的计划（ID %1）的余额已被").arg(a)))
            << e.what();
    }
    EXPECT_EQ(storedPlan(R, "C1"), (QStringList{"2009-01-01|100.00|40.00|首付", "2009-03-01|200.00|200.00|-"}));

    // A balance still as loaded is written.
    rows[0].balance = "100";
    rows[1].balance = "150";
    savePlan(R, "C1", rows, loaded);
    EXPECT_EQ(storedPlan(R, "C1")[1], "2009-03-01|200.00|150.00|尾款");
    (void)b;
}

// The rows themselves are valid, so the refusal can only come from the missing contract. The count
// covers the whole table, which shows that no orphan row was left behind.
TEST_F(PlanTableTest, APlanOfAContractDeletedMeanwhileIsNotSaved) {
    db::exec(QStringLiteral("DELETE FROM 合同信息 WHERE 合同编号 = 'C1'"));
    EXPECT_THROW(savePlan(R, "C1", {cells("", "2009-01-01", "1000", "1000")}), PlanError);
    EXPECT_EQ(countRows(R.table), 0);
}
