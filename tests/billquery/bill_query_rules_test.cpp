// The bill query's rules on the database: which bills a department sees, the
// state of each and what it enables, and the void, reopen and receipt
// confirmation with what each leaves in 票据, 合同收款记录 and 票据开票数据.
#include <gtest/gtest.h>

#include "bill_query_seed.h"
#include "billquery/bill_query.h"
#include "billquery/bill_query_einvoice.h"

using namespace billqueryseed;
using namespace billquery;

namespace {

// Fixture for the tests below. They seed bills, take entries through `listed`, run an action on an
// entry and then read the tables back. An entry is a copy of the row as it was when loaded, so a
// test can change the database afterwards and act with a stale entry.
class BillQueryRules : public BillQueryDb {
protected:
    // Goes through `loadBills` for department 02, so a bill has to pass the list's own filter to
    // be found. A number that is not listed marks the test failed but does not stop it: the caller
    // goes on with a default entry.
    static ListedBill listed(const QString& number, const QString& contract = QStringLiteral("C1")) {
        for (const auto& b : loadBills(contract, QStringLiteral("02")))
            if (b.number == number) return b;
        ADD_FAILURE() << "bill not listed: " << number.toStdString();
        return {};
    }
    // The column name is spliced into the statement because a placeholder can stand for a value
    // only. A missing row gives a null date.
    static QDate storedDate(const QString& number, const QString& col) {
        db::Query q(QStringLiteral("SELECT %1 FROM 票据 WHERE 票据编号 = ?").arg(col));
        q.bind(number).exec();
        return q.next() ? q.date(0) : QDate();
    }
    // Adds one item line under the book and bill number. Columns not given in `more` are left out
    // of the insert, and no bill row is needed for the line to exist.
    static void line(const QString& book, const QString& number, const Values& more = {}) {
        Values v{{"入库单编号", book}, {"票据编号", number}};
        v << more;
        row(QStringLiteral("票据开票数据"), v);
    }
    // Makes the next statement that names the table fail, which is how the tests stop an action
    // part of the way through. The one argument fills both places of %1. Entries must be loaded
    // before the call, and the checks after it must not need the renamed table.
    static void breakTable(const QString& table) {
        db::exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(table));
    }
};

// An invalid QVariant is bound as SQL NULL. Tests pass it to clear a column that the seed fills by
// default, such as the receipt date.
const QVariant kNull;

TEST_F(BillQueryRules, EachStateHasItsTextAndItsButtons) {
    struct Case {
        const char* number;
        Values more;
        QString text;
        bool voidOn, reopenOn, confirmOn, stripOn;
    };
    // Several cases set columns that compete, to fix which one wins. A1 shows receipt voucher RV1
    // although a tax voucher and a settling date are set too, and A4 reads as settled although it
    // also has a voiding date. An exchange date adds 换票 to the state's text, as in A5, A8, B1 and
    // B2. The receipt strip is on in just the four cases without a receipt date: A3, A5, A7 and
    // A8.
    const QList<Case> cases{
        {"A1", {{"收款凭证编号", "RV1"}, {"税额凭证编号", "TV1"}, {"核销日期", QDate(2024, 4, 1)}},
         QStringLiteral("已生成凭证[RV1]"), false, false, false, false},
        {"A2", {{"税额凭证编号", "TV2"}}, QStringLiteral("已收款 凭证[TV2]"), false, false, false, false},
        {"A3", {{"税额凭证编号", "TV3"}, {"收款日期", kNull}}, QStringLiteral("预开 凭证[TV3]"), false, false, false, true},
        {"A4", {{"核销日期", QDate(2024, 4, 1)}, {"作废日期", QDateTime(QDate(2024, 4, 2), QTime(0, 0))}},
         QStringLiteral("已核销"), true, false, false, false},
        {"A5", {{"核销日期", QDate(2024, 4, 1)}, {"收款日期", kNull}, {"内换日期", QDate(2024, 4, 3)}},
         QStringLiteral("已核销 换票"), true, false, false, true},
        {"A6", {{"作废日期", QDateTime(QDate(2024, 4, 2), QTime(0, 0))}}, QStringLiteral("已作废"), false, false, false, false},
        {"A7", {{"收款日期", kNull}, {"预开", 1}}, QStringLiteral("预开"), true, true, true, true},
        {"A8", {{"收款日期", kNull}, {"内换日期", QDate(2024, 4, 3)}}, QStringLiteral("预开 换票"), true, true, true, true},
        {"A9", {}, QStringLiteral("已使用"), true, true, false, false},
        {"B1", {{"内换日期", QDate(2024, 4, 3)}}, QStringLiteral("已使用 换票"), true, false, false, false},
        {"B2", {{"收款凭证编号", "RV9"}, {"内换日期", QDate(2024, 4, 3)}}, QStringLiteral("已生成凭证[RV9] 换票"),
         false, false, false, false},
    };
    // All bills hang on plan p1 of contract C1, so one load returns them together. The numbers
    // rise in the order of insertion, and the loop below pairs bill i with case i, so a new case
    // must keep that order.
    for (const auto& c : cases) issued("BK7", c.number, {p1}, c.more);

    const QList<ListedBill> bills = loadBills("C1", "02");
    // Has to be an ASSERT: the loop and the fixed indexes after it would read past the end of a
    // shorter list.
    ASSERT_EQ(bills.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.number);
        EXPECT_EQ(bills[i].number, QString::fromLatin1(c.number));
        EXPECT_EQ(entryText(bills[i]), QString::fromLatin1(c.number) + QStringLiteral(" (") + c.text + u')');
        const BillButtons b = buttonsFor(bills[i]);
        // An enabled void button does not promise that the void goes through. A settled or
        // exchanged bill has it on here, yet `voidBill` answers such bills with Settled or
        // Exchanged.
        EXPECT_EQ(b.voidBill, c.voidOn);
        EXPECT_EQ(b.reopen, c.reopenOn);
        EXPECT_EQ(b.confirm, c.confirmOn);
        EXPECT_EQ(b.receiptStrip, c.stripOn);
    }

    // What the actions rewrite an entry to.
    ListedBill b = bills[8];
    // Index 8 is A9 and index 6, used further down, is A7. A case inserted before them shifts
    // both.
    b.state = BillState::Free;
    b.receiptDate = QDate();
    EXPECT_EQ(entryText(b), QStringLiteral("A9 (未使用)"));
    EXPECT_TRUE(buttonsFor(b).voidBill);
    EXPECT_FALSE(buttonsFor(b).reopen || buttonsFor(b).confirm);
    b = bills[6];
    b.state = BillState::Confirmed;
    b.receiptDate = QDate(2024, 3, 5);
    // A bill just confirmed shows its bare number, with no state in brackets. Once the list is
    // loaded again the same bill reads 已使用, as the confirmation test checks.
    EXPECT_EQ(entryText(b), QStringLiteral("A7"));
    EXPECT_TRUE(buttonsFor(b).voidBill);
    EXPECT_FALSE(buttonsFor(b).reopen || buttonsFor(b).confirm || buttonsFor(b).receiptStrip);
}

TEST_F(BillQueryRules, TheListHoldsTheDepartmentsIssuedBillsOfTheContractOnce) {
    issued("BK7", "M1", {p1, p2});
    record(p1, "50", 1, "BK7", "M1");  // a voided record names it too
    issued("BK7", "D3", {p1}, {{"开票部门编号", "03"}});
    issued("BK7", "NI", {p1}, {{"开票日期", kNull}});
    issued("BK7", "OC", {q1});
    issued("BK7", "M2", {p2}, {{"税号", "91440000"}, {"作废原因", QStringLiteral("无")}, {"金额", "80"}});

    const QList<ListedBill> bills = loadBills("C1", "02");
    // Five bills are seeded and two remain. D3 belongs to department 03, NI has no issue date, and
    // OC has a record only on q1, a plan of contract C2. M1 has three records, one for each of its
    // two plans and the voided one, and still appears once.
    ASSERT_EQ(bills.size(), 2);
    const ListedBill& m = bills[0];
    EXPECT_EQ(m.book, QStringLiteral("BK7"));
    EXPECT_EQ(m.number, QStringLiteral("M1"));
    EXPECT_EQ(m.issueText, QStringLiteral("2024-03-01"));
    EXPECT_EQ(m.receiptText, QStringLiteral("2024-03-02"));
    // The list gives the amount without padding, 1234.5, while an item line shows the same figure
    // as 1234.50.
    EXPECT_EQ(m.amount, QStringLiteral("1234.5"));
    EXPECT_EQ(m.tax, QStringLiteral("69.88"));
    // QString treats null and empty as equal, so this accepts either for a bill without a tax
    // number.
    EXPECT_EQ(m.taxNumber, QString());
    EXPECT_EQ(m.method, QStringLiteral("现金"));
    EXPECT_EQ(m.issueDate, QDate(2024, 3, 1));
    EXPECT_EQ(bills[1].number, QStringLiteral("M2"));
    EXPECT_EQ(bills[1].taxNumber, QStringLiteral("91440000"));
    EXPECT_EQ(bills[1].voidReason, QStringLiteral("无"));
    EXPECT_EQ(bills[1].amount, QStringLiteral("80"));

    // The bills left out above are found from their own side: OC under contract C2, D3 under
    // department 03. An empty contract number matches nothing.
    EXPECT_EQ(loadBills("C2", "02").size(), 1);
    EXPECT_EQ(loadBills("C1", "03").size(), 1);
    EXPECT_TRUE(loadBills("", "02").isEmpty());
}

TEST_F(BillQueryRules, ItemLinesShowTheirNumbersFormatted) {
    issued("BK7", "L1", {p1});
    line("BK7", "L1", {{"项目", QStringLiteral("物业费")}, {"数量", "2"}, {"单价", "617.25"}, {"金额", "1234.5"},
                       {"税率", "0.06"}, {"税额", "69.88"}, {"科目代号", "6001"}});
    // A line with only a summary: its number columns stay unset, and must come out as 0 for the
    // quantity and 0.00 for the rest instead of as empty text.
    line("BK7", "L1", {{"摘要", QStringLiteral("空行")}});
    // Same book but another bill number, so it must stay out of the lines of L1.
    line("BK7", "L2", {{"项目", QStringLiteral("别的票")}});
    const QList<BillLine> lines = billLines("BK7", "L1");
    ASSERT_EQ(lines.size(), 2);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ((QStringList{lines[0].item, lines[0].quantity, lines[0].unitPrice, lines[0].amount, lines[0].rate,
                           lines[0].tax, lines[0].subject}),
              (QStringList{"物业费", "2", "617.25", "1234.50", "0.06", "69.88", "6001"}));
    EXPECT_EQ((QStringList{lines[1].item, lines[1].summary, lines[1].quantity, lines[1].unitPrice, lines[1].amount,
                           lines[1].rate, lines[1].tax}),
              (QStringList{"", "空行", "0", "0.00", "0.00", "0.00", "0.00"}));
}

TEST_F(BillQueryRules, AVoidMarksTheBillAndItsRecordsOfThisContractOnly) {
    // One bill paid for two contracts: p1 belongs to C1 and q1 to C2. The void is called for C1,
    // so only the record on p1 may be flagged.
    issued("BK7", "V1", {p1, q1});
    issued("BK7", "V2", {p2});
    ListedBill v1 = listed("V1");
    EXPECT_EQ(voidBill("C1", v1, QDate(2024, 3, 9), QString(), QStringLiteral("张三")), Outcome::Done);
    EXPECT_EQ(storedDate("V1", "作废日期"), QDate(2024, 3, 9));
    // A void without a reason leaves NULL in the column. A confirmation without a payment method
    // differs: it stores empty text.
    EXPECT_TRUE(billColumnIsNull("V1", "作废原因"));
    EXPECT_EQ(billColumn("V1", "作废人"), QStringLiteral("张三"));
    EXPECT_EQ(recordFlags("V1", p1), QStringLiteral("1"));
    EXPECT_EQ(recordFlags("V1", q1), QStringLiteral("0"));  // another contract's record
    EXPECT_EQ(listed("V1").stateText, QStringLiteral("已作废"));

    EXPECT_EQ(voidBill("C1", listed("V2"), QDate(2024, 3, 9), QStringLiteral("无"), QStringLiteral("张三")),
              Outcome::Done);
    EXPECT_EQ(billColumn("V2", "作废原因"), QStringLiteral("无"));

    // A voided bill cannot be voided again, nor can a settled or exchanged one.
    EXPECT_EQ(voidBill("C1", listed("V1"), QDate(2024, 3, 9), QString(), "x"), Outcome::NotAllowed);
    issued("BK7", "V3", {p1}, {{"核销日期", QDate(2024, 4, 1)}});
    issued("BK7", "V4", {p1}, {{"内换日期", QDate(2024, 4, 1)}});
    EXPECT_EQ(voidBill("C1", listed("V3"), QDate(2024, 3, 9), QString(), "x"), Outcome::Settled);
    EXPECT_EQ(voidBill("C1", listed("V4"), QDate(2024, 3, 9), QString(), "x"), Outcome::Exchanged);
    // The refusals are checked in the table as well as by their outcome, since a refused void must
    // not have written its date first.
    EXPECT_TRUE(billColumnIsNull("V3", "作废日期"));
    EXPECT_TRUE(billColumnIsNull("V4", "作废日期"));
}

TEST_F(BillQueryRules, AVoidOfABillChangedMeanwhileOrFailingHalfWayWritesNothing) {
    issued("BK7", "W1", {p1});
    issued("BK7", "W2", {p1});
    issued("BK7", "W3", {p1});
    // All three entries are taken before the database is changed, so each later call acts on what
    // the user's window would still be holding.
    const ListedBill w1 = listed("W1"), w2 = listed("W2"), w3 = listed("W3");

    // Another user made the receipt voucher after the list was loaded.
    db::exec(QStringLiteral("UPDATE 票据 SET 收款凭证编号 = 'RV1' WHERE 票据编号 = 'W1'"));
    // The entry still says that the bill can be voided; the refusal can only come from comparing
    // it with the row as it now stands.
    EXPECT_EQ(voidBill("C1", w1, QDate(2024, 3, 9), QString(), "x"), Outcome::ChangedMeanwhile);
    EXPECT_TRUE(billColumnIsNull("W1", "作废日期"));
    EXPECT_EQ(recordFlags("W1", p1), QStringLiteral("0"));
    EXPECT_NE(voidMessage(Outcome::ChangedMeanwhile, "W1").indexOf("W1"), -1);

    // A bill row that has gone still has its records voided.
    db::exec(QStringLiteral("DELETE FROM 票据 WHERE 票据编号 = 'W2'"));
    EXPECT_EQ(voidBill("C1", w2, QDate(2024, 3, 9), QString(), "x"), Outcome::Done);
    EXPECT_EQ(recordFlags("W2", p1), QStringLiteral("1"));

    // The records cannot be written: the bill is not left voided.
    breakTable(QStringLiteral("合同收款计划表"));
    // The bill and its records have to change together. The checks after the throw hold only if no
    // part of the void stays behind, neither the date on the bill nor the flag on the record.
    EXPECT_ANY_THROW(voidBill("C1", w3, QDate(2024, 3, 9), QString(), "x"));
    EXPECT_TRUE(billColumnIsNull("W3", "作废日期"));
    EXPECT_EQ(recordFlags("W3", p1), QStringLiteral("0"));
}

TEST_F(BillQueryRules, TheClosingDateRefusesVoidAndReopenOnOrBeforeIt) {
    issued("BK7", "K1", {p1});                                                     // issued 03-01
    issued("BK7", "K2", {p1}, {{"开票日期", QDate(2024, 3, 2)}, {"收款日期", QDate(2024, 3, 1)}});
    // The closing date is inclusive. K1 was issued on that very day and is refused for its issue
    // date. K2 was issued a day later but received on 03-01, so it passes the first check and is
    // refused for its receipt date.
    session().SessionClosingDate = QStringLiteral("2024-03-01");
    EXPECT_EQ(voidBill("C1", listed("K1"), QDate(2024, 3, 9), QString(), "x"), Outcome::IssueDateClosed);
    EXPECT_EQ(reopenBill("C1", listed("K1")), Outcome::IssueDateClosed);
    EXPECT_EQ(voidBill("C1", listed("K2"), QDate(2024, 3, 9), QString(), "x"), Outcome::ReceiptDateClosed);
    EXPECT_EQ(reopenBill("C1", listed("K2")), Outcome::ReceiptDateClosed);
    EXPECT_TRUE(billColumnIsNull("K1", "作废日期"));
    EXPECT_FALSE(billColumnIsNull("K1", "开票日期"));
    EXPECT_EQ(voidMessage(Outcome::IssueDateClosed, "K1"), QStringLiteral("开票日期小于封帐日期，不能作废！"));
    EXPECT_EQ(reopenMessage(Outcome::ReceiptDateClosed, "K2"), QStringLiteral("收款日期小于封帐日期，不能重开票据！"));

    // One day earlier, 02-29 lies before K1's issue on 03-01, and the void goes through. With the
    // closing date cleared there is no limit, so K2 can be reopened.
    session().SessionClosingDate = QStringLiteral("2024-02-29");
    EXPECT_EQ(voidBill("C1", listed("K1"), QDate(2024, 3, 9), QString(), "x"), Outcome::Done);
    session().SessionClosingDate.clear();
    EXPECT_EQ(reopenBill("C1", listed("K2")), Outcome::Done);
}

TEST_F(BillQueryRules, AReopenFreesTheBillAndDropsItsLinesAndThisContractsRecords) {
    // Fills columns that a reopen must clear as well as columns that it must keep, so that both
    // groups are checked against real values.
    issued("BK7", "O1", {p1, p2, q1},
           {{"税号", "9144"}, {"地址", QStringLiteral("广州")}, {"账号", QStringLiteral("工行 1")}, {"PDFURL", "http://a/1.pdf"},
            {"作废原因", QStringLiteral("无")}, {"预开", 1}});
    line("BK7", "O1", {{"项目", QStringLiteral("物业费")}});
    line("BK7", "O1", {{"项目", QStringLiteral("停车费")}});
    ListedBill o1 = listed("O1");
    EXPECT_EQ(reopenBill("C1", o1), Outcome::Done);

    for (const char* col : {"开票部门编号", "开票日期", "收款人", "管理处", "付款人", "收款日期", "作废原因", "作废人",
                            "收款方式", "开票人"})
        EXPECT_TRUE(billColumnIsNull("O1", col)) << col;
    // The pre-issue mark goes back to 0 and not to NULL, unlike the columns in the loop above.
    EXPECT_EQ(billColumn("O1", "预开"), QStringLiteral("0"));
    // Compared as decimals because the text of a number read back may differ in its trailing
    // zeros.
    EXPECT_EQ(*Decimal::parse(billColumn("O1", "金额")), *Decimal::parse(u"1234.5"));
    for (const auto& [col, value] : QList<QPair<QString, QString>>{
             {"税号", "9144"}, {"地址", "广州"}, {"账号", "工行 1"}, {"PDFURL", "http://a/1.pdf"}})
        EXPECT_EQ(billColumn("O1", col), value) << col.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = 'O1'"), 0);
    // Empty text here means that no record is left on the plan, while "0" means a record that is
    // not voided. A reopen deletes this contract's records, where a void only flags them.
    EXPECT_EQ(recordFlags("O1", p1), QString());
    EXPECT_EQ(recordFlags("O1", p2), QString());
    EXPECT_EQ(recordFlags("O1", q1), QStringLiteral("0"));  // another contract's record stays
    EXPECT_TRUE(loadBills("C1", "02").isEmpty());

    // Reopening the same entry again changes nothing, whether the window
    // knows it reopened it or still holds the row as loaded.
    EXPECT_EQ(reopenBill("C1", o1), Outcome::NotIssued);
    // Puts the entry into the state the window gives it after a reopen: free, with no dates. The
    // answer must be the same as for the entry as loaded.
    o1.state = BillState::Free;
    o1.issueDate = o1.receiptDate = QDate();
    EXPECT_EQ(reopenBill("C1", o1), Outcome::NotIssued);
    EXPECT_EQ(recordFlags("O1", q1), QStringLiteral("0"));
}

TEST_F(BillQueryRules, AReopenFailingHalfWayLeavesTheBillAsItWas) {
    issued("BK7", "O2", {p1});
    line("BK7", "O2");
    const ListedBill o2 = listed("O2");
    breakTable(QStringLiteral("合同收款计划表"));
    EXPECT_ANY_THROW(reopenBill("C1", o2));
    // The issue date, the item line and the record must all survive the failure. If any one were
    // gone, the bill would be half reopened.
    EXPECT_EQ(storedDate("O2", "开票日期"), QDate(2024, 3, 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = 'O2'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录 WHERE 票据编号 = 'O2'"), 1);
}

TEST_F(BillQueryRules, AConfirmationRecordsTheReceiptOnTheBillAndEveryRecord) {
    // The records lie on plans of two contracts on purpose. `confirmReceipt` takes no contract
    // number and dates both, unlike a void or a reopen, which keep to one contract.
    issued("BK7", "P1", {p1, q1}, {{"收款日期", kNull}, {"收款人", kNull}, {"收款方式", kNull}, {"预开", 1}});
    const ListedBill b = listed("P1");
    ASSERT_EQ(b.state, BillState::PreIssued);

    EXPECT_EQ(confirmReceipt(b, QDate(2024, 2, 29), QStringLiteral("李四"), QString()), Outcome::ReceiptBeforeIssue);
    EXPECT_TRUE(billColumnIsNull("P1", "收款日期"));
    EXPECT_EQ(confirmMessage(Outcome::ReceiptBeforeIssue, "P1"), QStringLiteral("收款日期不能小于开票日期！"));

    // The issue day itself is accepted.
    EXPECT_EQ(confirmReceipt(b, QDate(2024, 3, 1), QStringLiteral("李四"), QString()), Outcome::Done);
    EXPECT_EQ(storedDate("P1", "收款日期"), QDate(2024, 3, 1));
    EXPECT_EQ(billColumn("P1", "收款人"), QStringLiteral("李四"));
    // Needed beside the next check, because comparing with an empty QString would not tell empty
    // text from NULL.
    EXPECT_FALSE(billColumnIsNull("P1", "收款方式"));
    EXPECT_EQ(billColumn("P1", "收款方式"), QString());
    // The pre-issue mark stays at 1 after the confirmation. The reloaded bill still reads 已使用, so
    // with a receipt date present the mark does not decide the state.
    EXPECT_EQ(billColumn("P1", "预开"), QStringLiteral("1"));
    db::Query records(QStringLiteral("SELECT 收款日期 FROM 合同收款记录 WHERE 票据编号 = 'P1'"));
    records.exec();
    int n = 0;
    while (records.next()) {
        EXPECT_EQ(records.date(0), QDate(2024, 3, 1));
        ++n;
    }
    // Without the count the loop would also pass on no rows at all; 2 stands for the records on p1
    // and q1.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(listed("P1").stateText, QStringLiteral("已使用"));

    // Confirmed meanwhile by another user: told, nothing written.
    EXPECT_EQ(confirmReceipt(b, QDate(2024, 3, 4), QStringLiteral("张三"), QStringLiteral("现金")),
              Outcome::ChangedMeanwhile);
    EXPECT_EQ(billColumn("P1", "收款人"), QStringLiteral("李四"));
}

TEST_F(BillQueryRules, AConfirmationFailingHalfWayLeavesTheBillPreIssued) {
    issued("BK7", "P2", {p1}, {{"收款日期", kNull}, {"收款人", kNull}});
    const ListedBill b = listed("P2");
    // The record table is the one that fails here, so the receipt date and payee must not remain
    // on the bill without the matching date on its records.
    breakTable(QStringLiteral("合同收款记录"));
    EXPECT_ANY_THROW(confirmReceipt(b, QDate(2024, 3, 3), QStringLiteral("李四"), QStringLiteral("现金")));
    EXPECT_TRUE(billColumnIsNull("P2", "收款日期"));
    EXPECT_TRUE(billColumnIsNull("P2", "收款人"));
}

// Another user, on a connection of their own, reopened a bill of this list
// and issued the number again on the same day: to another department, payer,
// amount or payee, for another contract. None of the stale list's actions may
// touch the new bill.
TEST_F(BillQueryRules, ABillReissuedMeanwhileIsNotTouchedByTheStaleList) {
    struct Case {
        const char* what;
        Values reissue;
    };
    // Each of the first four cases changes a single column, so a comparison that leaves that
    // column out is caught by name. The issue date stays the same in all of them and cannot give
    // the change away.
    const QList<Case> cases{
        {"department", {{"开票部门编号", "03"}}},
        {"payer", {{"付款人", QStringLiteral("乙公司")}}},
        {"amount", {{"金额", "888"}}},
        {"payee", {{"收款人", QStringLiteral("王五")}}},
        {"everything", {{"开票部门编号", "03"}, {"付款人", QStringLiteral("乙公司")}, {"金额", "888"},
                        {"收款人", QStringLiteral("王五")}, {"开票人", QStringLiteral("王五")}}},
    };
    // A connection of its own, so the changes reach the database the way another station's would
    // and not through the shared connection that the actions use.
    db::Connection other;
    other.open(connectionString());
    // Turns a bill into its reissued form: new values on the row, the old records deleted, then
    // one record on q1 of the other contract and one new item line. For two changed columns the
    // SET part becomes "a = ?, b = ?", so the values are bound in that same order and the bill
    // number last.
    const auto reissue = [&](const QString& number, const Values& changes) {
        QString sets;
        QVariantList binds;
        for (const auto& [col, value] : changes) {
            sets += (sets.isEmpty() ? QString() : QStringLiteral(", ")) + col + QStringLiteral(" = ?");
            binds << value;
        }
        db::Query update(QStringLiteral("UPDATE 票据 SET %1 WHERE 票据编号 = ?").arg(sets), other);
        for (const auto& b : binds) update.bind(b);
        update.bind(number).exec();
        db::Query gone(QStringLiteral("DELETE FROM 合同收款记录 WHERE 票据编号 = ?"), other);
        gone.bind(number).exec();
        db::Query record(QStringLiteral("INSERT INTO 合同收款记录 (合同收款计划ID, 收款日期, 收款金额, 作废, 入库单编号, 票据编号)"
                                        " VALUES (?, ?, ?, 0, 'BK7', ?)"),
                         other);
        record.bind(q1).bind(QDateTime(QDate(2024, 3, 1), QTime(15, 0))).bind("888").bind(number).exec();
        db::Query item(QStringLiteral("INSERT INTO 票据开票数据 (入库单编号, 票据编号, 项目) VALUES ('BK7', ?, ?)"), other);
        item.bind(number).bind(QStringLiteral("新票")).exec();
    };
    // Checks that the new issue is whole: not voided, still issued, with its one item line and its
    // unflagged record. The record's time of 15:00 is compared too, so rewriting it with a bare
    // date would show. The ASSERT leaves only this lambda, not the test.
    const auto untouched = [&](const QString& number) {
        EXPECT_TRUE(billColumnIsNull(number, "作废日期"));
        EXPECT_EQ(storedDate(number, "开票日期"), QDate(2024, 3, 1));
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = ?", {number}), 1);
        EXPECT_EQ(recordFlags(number, q1), QStringLiteral("0"));
        db::Query r(QStringLiteral("SELECT 收款日期 FROM 合同收款记录 WHERE 票据编号 = ?"));
        r.bind(number).exec();
        ASSERT_TRUE(r.next());
        EXPECT_EQ(r.dateTime(0), QDateTime(QDate(2024, 3, 1), QTime(15, 0)));
    };

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets three bills of its own, for example SV1, SO1 and SP1, one for each
        // action, so no action meets a bill that another has already handled.
        const QString v = QStringLiteral("SV%1").arg(++n), o = QStringLiteral("SO%1").arg(n),
                      p = QStringLiteral("SP%1").arg(n);
        issued("BK7", v, {p1});
        issued("BK7", o, {p1});
        issued("BK7", p, {p1}, {{"收款日期", kNull}, {"预开", 1}});
        // Must come before the reissue: these copies are the stale list.
        const ListedBill seenV = listed(v), seenO = listed(o), seenP = listed(p);
        reissue(v, c.reissue);
        reissue(o, c.reissue);
        reissue(p, c.reissue);

        EXPECT_EQ(voidBill("C1", seenV, QDate(2024, 3, 9), QString(), "x"), Outcome::ChangedMeanwhile);
        untouched(v);
        EXPECT_EQ(reopenBill("C1", seenO), Outcome::ChangedMeanwhile);
        untouched(o);
        EXPECT_EQ(confirmReceipt(seenP, QDate(2024, 3, 5), QStringLiteral("李四"), QString()), Outcome::ChangedMeanwhile);
        untouched(p);
        // The pre-issued bill had no receipt date before or after the reissue, so a date here
        // could only come from the refused confirmation.
        EXPECT_TRUE(billColumnIsNull(p, "收款日期"));
    }
    other.close();
}

}  // namespace

namespace {

TEST(BillQueryInvoiceAddress, TheReissueBodyAndAddressFollowTheBook) {
    // The bill number is percent-encoded as a form value: the space becomes %20, & becomes %26 and
    // = becomes %3D. Unencoded, the "&x=2" in it would be read as a second field.
    EXPECT_EQ(billquery::reissueBody(QStringLiteral("PC 1&x=2")), QStringLiteral("pjbh=PC%201%26x%3D2"));
    // The setting's name depends on the book: the first book gives a fixed name, and the second
    // puts its own name, without the trailing 01, in front.
    EXPECT_EQ(billquery::reissueSettingName(QStringLiteral("PC小票")), QStringLiteral("电子发票PC开票接口"));
    EXPECT_EQ(billquery::reissueSettingName(QStringLiteral("Tolvenu01")), QStringLiteral("Tolvenu电子发票PC接口"));
    EXPECT_FALSE(billquery::isElectronicBook(QStringLiteral("BK7")));
}

}  // namespace
