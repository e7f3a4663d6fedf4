/*
 * Checks which contracts the list's queries select and how a result row turns into cell texts.
 * ListQuery seeds contracts that differ in the state, date, type or plan row that decides a
 * filter; run builds the query for given criteria, executes it and returns the contract numbers.
 * The cut-off calculation is tested without tables, row reading on contracts added by its own
 * test, and the counterparty search on names holding pattern characters. Seed dates and the
 * criteria's today rest on one fixed day.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "contractlist/contract_list_query.h"
#include "contractlist/grid_find_sort.h"
#include "db/query.h"
#include "support/db_fixture.h"
#include "list_seed.h"

using namespace contractlist;
using listseed::Contract;

namespace {

// Fixed, because the literal dates in the seed and in the expected results are chosen around it.
const QDate kToday(2024, 6, 15);

// Binds the values in the order the builder lists them, which must match the placeholders in the
// SQL. The numbers are sorted as text, so A10 comes before A9, and an expected list has to be
// sorted the same way before comparing.
QStringList run(const ListCriteria& c) {
    const BuiltQuery b = buildContractListQuery(c);
    db::Query q(b.sql);
    for (const QVariant& v : b.binds) q.bind(v);
    q.exec();
    QStringList out;
    RowCells cells;
    while (q.next()) {
        readRow(q, cells);
        out << cells[ColNumber];
    }
    out.sort();
    return out;
}

// Most rows here are near misses: they meet all but one condition of a filter, so dropping that
// condition from the query makes an extra number appear. Adding a contract changes the expected
// lists of the filters it meets.
class ListQuery : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        using namespace listseed;
        addDepartment("01", "总部");
        addDepartment("02", "分部");
        addType("P", "采购合同", "付款合同");
        addType("R", "服务合同", "收款合同");
        addType("L", "租赁合同", "收款合同");

        auto ends = [](int days) { return QVariant(kToday.addDays(days)); };
        addContract(Contract{"A1", "R", "01"}.set("合同终止日期", ends(30)));
        // Ended two weeks before kToday but still in the default state 履行中, which is what
        // PastEndNotEnded looks for.
        addContract(Contract{"A2", "P", "01"}.set("合同终止日期", QDate(2024, 6, 1)));
        addContract(Contract{"A3", "R", "01"});  // no end date
        addContract(Contract{"A4", "P", "01"});
        addContract(Contract{"A5", "P", "01"});
        addContract(Contract{"A6", "R", "01"});
        addContract(Contract{"A7", "R", "01"});
        addContract(Contract{"A8", "R", "01"});
        // Its end date is past too, but the state 已中止 keeps it out of EndingSoon and
        // PastEndNotEnded. The effective and termination dates differ, so each choice of ended-by
        // column is told apart.
        addContract(Contract{"A9", "R", "01", "已中止"}
                        .set("合同生效日期", kToday).set("合同终止日期", QDate(2024, 5, 1))
                        .set("合同中止日期", QDate(2024, 6, 10)));
        addContract(Contract{"A10", "R", "01", "中止"}.set("合同生效日期", kToday));
        // Only its end date falls on kToday; found by End, it is missing when Ended goes by the
        // effective date.
        addContract(Contract{"A11", "P", "01", "履行完成"}
                        .set("合同生效日期", QDate(2024, 1, 1)).set("合同终止日期", kToday));
        addContract(Contract{"A12", "R", "01", "签约中"});
        addContract(Contract{"A13", "R", "01", "未提交"});
        addContract(Contract{"A14", "R", "01", "审批未通过"});
        addContract(Contract{"A15", "R", "01", "已作废"});
        // Lease contracts are listed under no filter, in either scope.
        addContract(Contract{"L1", "L", "01"}.set("合同终止日期", QDate(2024, 6, 1)).set("合同生效日期", kToday));
        // Would match Ended by effective date on kToday if its type were not a lease.
        addContract(Contract{"L2", "L", "01", "中止"}.set("合同生效日期", kToday));
        addContract(Contract{"B1", "R", "02"});
        addContract(Contract{"B2", "R", "02", "中止"}.set("合同生效日期", kToday));
        // Neither a department nor a type row: never listed.
        addContract(Contract{"X1", "R", "99"});
        addContract(Contract{"X2", "ZZ", "01"});

        // Payment plans: only a positive balance on or before the cut-off.
        addPlan(false, "A4", QDate(2024, 7, 1), "100", "100");
        // Due before kToday but with nothing left to pay, so a cut-off of 0 days must not list A4.
        addPlan(false, "A4", QDate(2024, 6, 10), "100", "0");
        // A null balance does not count as owed, even with an amount of 100; the next row does the
        // same for a negative one.
        addPlan(false, "A5", QDate(2024, 6, 1), "100", QVariant());
        addPlan(false, "A5", QDate(2024, 6, 1), "100", "-5");
        // The plan row alone would qualify, but A1's type is in the category 收款合同, so PayableDue
        // leaves it out.
        addPlan(false, "A1", QDate(2024, 6, 1), "50", "50");  // a receipt contract's payment row
        // Receipt plans: still owed by the valid receipt records.
        addReceipt(addPlan(true, "A6", QDate(2024, 6, 1), "100", "100"), "100");
        // Of 100 due, 60 is received by a valid record and the record for 40 is voided, so 40 is
        // still owed and A7 stays listed. Counting the voided record would make it look settled,
        // like A6.
        const int a7 = addPlan(true, "A7", QDate(2024, 6, 1), "100", "100");
        addReceipt(a7, "60");
        addReceipt(a7, "40", 1);
        // Due on 1 September: after the 60-day cut-off of 14 August, before the 90-day one of 13
        // September.
        addPlan(true, "A8", QDate(2024, 9, 1), "100", "100");
        // Overdue and without receipts, yet not listed as receivable, since its balance is null.
        addPlan(true, "A3", QDate(2024, 6, 1), "100", QVariant());
        addPlan(true, "L1", QDate(2024, 6, 1), "100", "100");
    }
};

}  // namespace

// Text without a leading number counts as 0 and trailing text is ignored. Halves go to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
TEST(ListCutOff, DayCountIsTheLeadingNumberRoundedToDays) {
    struct Case { const char* text; int days; };
    const Case cases[] = {
        {"60", 60}, {"0", 0}, {"", 0}, {"abc", 0}, {"-5", -5}, {"10天", 10},
        {" 7", 7}, {"2.5", 2}, {"3.5", 4}, {"+3", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dueCutOff(kToday, QString::fromUtf8(c.text)), kToday.addDays(c.days)) << c.text;
    // A count that carries the date out of the calendar's range throws, in either direction, and
    // is not clamped.
    EXPECT_THROW(dueCutOff(kToday, QStringLiteral("99999999")), std::range_error);
    EXPECT_THROW(dueCutOff(kToday, QStringLiteral("-99999999999999999999")), std::range_error);
    // The upper edge: 1 December 9999 plus 30 days is 31 December 9999, which is still accepted.
    EXPECT_EQ(dueCutOff(QDate(9999, 12, 1), QStringLiteral("30")), QDate(9999, 12, 31));
}

TEST_F(ListQuery, EachFilterSelectsItsContracts) {
    struct Case {
        ListFilter filter;
        const char* days;
        EndedDateColumn by;
        QDate from, to;
        bool all;
        QStringList expected;
    };
    // The contracts of department 01 in the default state 履行中, apart from the lease L1 and X2,
    // whose type has no row.
    const QStringList performing{"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"};
    const EndedDateColumn eff = EndedDateColumn::Effective;
    // The day count matters only to the due and ending filters, and from and to only to Ended. For
    // EndingSoon, A1 ends on 15 July: 30 days reach that day and 29 stop at 14 July. A count of
    // -20 puts the cut-off at 26 May, before A2's end on 1 June, so nothing is left. An Ended
    // range whose start lies after its end gives an empty list, not an error.
    const Case cases[] = {
        {ListFilter::InPerformance, "60", eff, {}, {}, false, performing},
        {ListFilter::InPerformance, "60", eff, {}, {}, true, performing + QStringList{"B1"}},
        {ListFilter::PayableDue, "60", eff, {}, {}, false, {"A4"}},
        {ListFilter::PayableDue, "0", eff, {}, {}, false, {}},
        {ListFilter::ReceivableDue, "60", eff, {}, {}, false, {"A7"}},
        {ListFilter::ReceivableDue, "90", eff, {}, {}, false, {"A7", "A8"}},
        {ListFilter::EndingSoon, "60", eff, {}, {}, false, {"A1", "A2"}},
        {ListFilter::EndingSoon, "30", eff, {}, {}, false, {"A1", "A2"}},  // the cut-off day counts
        {ListFilter::EndingSoon, "29", eff, {}, {}, false, {"A2"}},
        {ListFilter::EndingSoon, "0", eff, {}, {}, false, {"A2"}},
        {ListFilter::EndingSoon, "abc", eff, {}, {}, false, {"A2"}},
        {ListFilter::EndingSoon, "", eff, {}, {}, false, {"A2"}},
        {ListFilter::EndingSoon, "-20", eff, {}, {}, false, {}},
        {ListFilter::PastEndNotEnded, "60", eff, {}, {}, false, {"A2"}},
        {ListFilter::Ended, "60", eff, kToday, kToday, false, {"A10", "A9"}},
        {ListFilter::Ended, "60", eff, kToday, kToday, true, {"A10", "A9", "B2"}},
        {ListFilter::Ended, "60", EndedDateColumn::End, kToday, kToday, false, {"A11"}},
        {ListFilter::Ended, "60", EndedDateColumn::Termination, QDate(2024, 6, 1), QDate(2024, 6, 30), false, {"A9"}},
        {ListFilter::Ended, "60", eff, kToday.addDays(1), kToday, false, {}},
        {ListFilter::Signing, "60", eff, {}, {}, false, {"A12", "A13"}},
        {ListFilter::All, "60", eff, {}, {}, false,
         performing + QStringList{"A9", "A10", "A11", "A12", "A13", "A14", "A15"}},
    };
    for (const Case& c : cases) {
        ListCriteria k;
        k.filter = c.filter;
        k.dayCountText = QString::fromUtf8(c.days);
        k.endedBy = c.by;
        k.from = c.from;
        k.to = c.to;
        k.allDepartments = c.all;
        k.departmentCode = QStringLiteral("01");
        k.today = kToday;
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(run(k), expected) << "filter " << int(c.filter) << " days " << c.days << " all " << c.all;
    }
}

// The filter All lifts the conditions on state and dates but not the one on the department, so
// criteria without a department match no contract.
TEST_F(ListQuery, NoDepartmentChosenListsNothing) {
    ListCriteria k;
    k.filter = ListFilter::All;
    k.today = kToday;
    EXPECT_TRUE(run(k).isEmpty());
}

TEST_F(ListQuery, CutOffOutsideTheCalendarFailsBeforeTheQuery) {
    ListCriteria k;
    k.filter = ListFilter::EndingSoon;
    k.dayCountText = QStringLiteral("9999999999");
    k.today = kToday;
    // The exception comes from building the query, so no statement is sent with a bad date.
    EXPECT_THROW(buildContractListQuery(k), std::range_error);
}

TEST_F(ListQuery, RowsReadAsTheGridShowsThem) {
    using listseed::addContract;
    listseed::addType("S", "顾问合同", "付款合同", "5501");
    // Blanks around the number and name are trimmed and the inner one is kept, while the line
    // break after the counterparty must come through unchanged.
    const int full = addContract(Contract{"  F1  ", "S", "02", "签约中"}
                                     .set("合同名称", " 顾问 服务 ")
                                     .set("合同金额", "1234.5")
                                     .set("对方单位", "甲公司\r\n")
                                     .set("对方开户行", "银行")
                                     .set("对方帐号", "6222")
                                     .set("合同签订日期", QDate(2024, 1, 2))
                                     .set("合同生效日期", QDate(2024, 1, 3))
                                     .set("合同期限", 12)
                                     .set("合同终止日期", QDate(2025, 1, 2))
                                     .set("合同中止日期", QDate(2024, 12, 1))
                                     .set("签约人", "张三")
                                     .set("对方签约人", "李四")
                                     .set("对应续约合同编号", "F0")
                                     .set("提交日期", QDateTime(QDate(2024, 1, 1), QTime(9, 30, 5)))
                                     .set("流转结束日期", QDateTime(QDate(2024, 1, 2), QTime(0, 0)))
                                     .set("流转通过", 0));
    // Nulls everywhere they may be: empty cells, and the load goes on.
    const int bare = addContract(Contract{"F2", "S", "02", QVariant()}.set("合同名称", QVariant()));
    // With F1 at 0 and F2 at null, this completes the three readings of the route flag: False,
    // empty and True.
    const int passed = addContract(Contract{"F3", "S", "02"}.set("流转通过", 1));

    ListCriteria k;
    k.filter = ListFilter::All;
    k.departmentCode = QStringLiteral("02");
    k.today = kToday;
    const BuiltQuery b = buildContractListQuery(k);
    db::Query q(b.sql);
    for (const QVariant& v : b.binds) q.bind(v);
    q.exec();
    QMap<QString, RowCells> rows;
    // A load reads every row over the texts of the row before; each row
    // reads as it does on its own.
    RowCells reused;
    while (q.next()) {
        RowCells cells;
        readRow(q, cells);
        readRow(q, reused);
        EXPECT_EQ(reused, cells);
        // Keyed by id, because that is what addContract returned for each row.
        rows.insert(cells[ColId], cells);
    }
    ASSERT_EQ(rows.size(), 5);  // with B1 and B2

    const RowCells& f = rows[QString::number(full)];
    // In column order, so a new or moved grid column needs its place here. 1234.5 gains a second
    // decimal, and a time of exactly midnight is dropped: the route end shows only 2024-01-02,
    // while the submission keeps 09:30:05.
    const QStringList expected{"", "F1", "顾问 服务", "分部", "顾问合同", "付款合同", "1234.50", "甲公司\r\n",
                               "银行", "6222", "2024-01-02", "2024-01-03", "12", "2025-01-02", "2024-12-01",
                               "签约中", "张三", "李四", "F0", "2024-01-01 09:30:05", "2024-01-02", "False",
                               "02", "5501", QString::number(full)};
    // Starts at 1 because column 0, the serial number, is not part of this check.
    for (int c = 1; c < kColumnCount; ++c) EXPECT_EQ(f[c], expected[c]) << "column " << c;

    const RowCells& n = rows[QString::number(bare)];
    for (int c : {int(ColName), int(ColAmount), int(ColCounterparty), int(ColSigned), int(ColTerm),
                  int(ColState), int(ColSubmitted), int(ColRouteEnded), int(ColRoutePassed)})
        EXPECT_EQ(n[c], QString()) << "column " << c;
    EXPECT_EQ(n[ColNumber], QStringLiteral("F2"));
    // The subject comes from the type's row, so it is filled even where the contract's own columns
    // are null.
    EXPECT_EQ(n[ColSubject], QStringLiteral("5501"));
    EXPECT_EQ(rows[QString::number(passed)][ColRoutePassed], QStringLiteral("True"));
}

// As LIKE patterns, 100% would also find 1000公司 and A_B would find AXB物业, since % and _ are
// wildcards. Each special name therefore has a neighbour that must not be found, and the backslash
// has to match itself.
TEST_F(ListQuery, QuickFindTakesTheTypedTextLiterally) {
    const char* names[] = {"100%公司", "1000公司", "A_B物业", "AXB物业", "C\\D公司", "CXD公司", "abc公司"};
    int n = 0;
    // Each name gets its own contract number, Q1 to Q7, because numbers must be unique.
    for (const char* name : names)
        addContract(listseed::Contract{QStringLiteral("Q%1").arg(++n), "R", "01"}.set("对方单位", QString::fromUtf8(name)));
    struct Case {
        const char* typed;
        QStringList found;
    };
    const Case cases[] = {
        {"100%", {"100%公司"}},
        {"A_B", {"A_B物业"}},
        {"C\\D", {"C\\D公司"}},
        {"ABC", {"abc公司"}},  // case is ignored on both back ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(contractlist::findCounterparties(QString::fromUtf8(c.typed)), c.found);
    }
}
