// Saving a payment as a reimbursement form: numbering, the rows written, the
// plan balances and the all-or-nothing write.
#include <gtest/gtest.h>

#include "payment_seed.h"
#include "payments/reimbursement.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"

using namespace payments;
using namespace payseed;

// Saves reimbursement forms into a test database and reads the tables back. form gives a complete
// payment that touches no plan row; a test changes the fields it is about and passes the result to
// save, which fixes the user and the clock. Contracts, plan rows and earlier payments must be
// seeded before save, because the balances are worked out from them. Refused saves are checked by
// the absence of new rows as well as by the exception.
class SaveTest : public SchemaDbTest {
protected:
    Reimbursement form() {
        Reimbursement r;
        r.handlingDepartment = QStringLiteral("0105");
        r.department = QStringLiteral("0200");
        r.departmentCategory = QStringLiteral("C1");
        r.expenseCategory = QStringLiteral("办公费");
        r.nature = QStringLiteral("非预算");
        // The payment date lies in 2024 while save is run on 2 January 2025; the numbers expected
        // below start with 2024, so the year is taken from the payment date. The department in the
        // number is the handling one, 0105, not 0200.
        r.paymentDate = QDate(2024, 12, 30);
        r.method = QStringLiteral("银行-网上银行");
        r.counterparty = QStringLiteral("甲公司");
        r.counterpartyAccount = QStringLiteral("6222");
        r.counterpartyBank = QStringLiteral("工行");
        // Card and counterparty account are both filled in, and the method decides which of the
        // two reaches the form's row.
        r.card = {QStringLiteral("农行"), QStringLiteral("工资卡"), QStringLiteral("9999")};
        r.handlerName = QStringLiteral("张三");
        r.contractNumber = QStringLiteral("HT-1");
        r.contractName = QStringLiteral("保洁");
        r.amount = Decimal(500);
        r.summary = QStringLiteral("支付保洁的合同款");
        r.subject = QStringLiteral("6601");
        r.invoiceAmount = Decimal(450);
        r.tax = Decimal(50);
        // The blanks are trimmed on the way in: the attachment row below holds N01.
        r.invoiceNumber = QStringLiteral("  N01 ");
        r.steps = {{0, QStringLiteral("0200"), QStringLiteral("HEAD"), QString()}};
        return r;
    }
    // The code 001 comes back in the CzyDH column, while the names in the row come from the
    // handler on the form.
    SavedForm save(const Reimbursement& r) {
        return saveReimbursement(r, QStringLiteral("001"), QDate(2025, 1, 2), QDateTime(QDate(2025, 1, 2), QTime(8, 0)));
    }
};

TEST_F(SaveTest, SerialsFollowTheHighestAndSkipNumbersInUse) {
    // The highest serial is 41, so 42 is next, but another row already bears that number without a
    // serial. Looking at serials alone would repeat it; the number itself has to be probed too,
    // which leads to 43.
    exec(QStringLiteral("INSERT INTO 报销单表 (报销单编号, 流水号) VALUES ('X', 41), ('2024-0105-000042', NULL)"));
    const auto f = save(form());
    EXPECT_EQ(f.number, "2024-0105-000043");
    EXPECT_EQ(f.serial, 43);
}

TEST_F(SaveTest, AFormWithItsLineDocumentRecordsBalancesAndPath) {
    addContract(QStringLiteral("HT-1"));
    const long long a = addPlanRow(QStringLiteral("HT-1"), QDate(2024, 1, 1), QStringLiteral("1000"));
    const long long b = addPlanRow(QStringLiteral("HT-1"), QDate(2024, 2, 1), QStringLiteral("800"));
    addPayment(a, QStringLiteral("400"));
    addPayment(a, QStringLiteral("999"), 1);  // void: not counted
    auto r = form();
    // 300 and 200 add up to the form's amount of 500, spread over two plan rows.
    r.rows = {{a, Decimal(300)}, {b, Decimal(200)}};
    r.attachments = {{QStringLiteral("jpg"), QByteArray("picture"), QByteArray("icon"), QStringLiteral("/扫描/发票.jpg")},
                     {QStringLiteral("pdf"), QByteArray("document"), QByteArray(), QStringLiteral("/扫描/合同.pdf")}};
    const auto f = save(r);
    EXPECT_EQ(f.number, "2024-0105-000001");
    // The set after the parameters names the columns, counted from 0, that are compared as money:
    // 11 is 金额. The two dashes are the card columns, which a bank transfer leaves without a value.
    EXPECT_EQ(rows(QStringLiteral("SELECT 报销单编号, 部门代号, 部门类别编号, 报销单类型, 对方单位名称, 对方银行, 对方帐号, 发卡银行, "
                                  "银行卡号, 制单人, 报销人, 金额, CzyDH, 审批环节序号, 审批通过 FROM 报销单表"),
                   {}, {11}),
              (QStringList{"2024-0105-000001|0200|C1|合同付款|甲公司|工行|6222|-|-|张三|张三|500.00|001|0|0"}));
    // The line carries the invoice amount and the tax apart, 450 + 50, where the form's row has
    // the whole 500.
    EXPECT_EQ(rows(QStringLiteral("SELECT 摘要, 科目代号, 金额, 税额, 应税科目 FROM 报销单明细"), {}, {2, 3}),
              (QStringList{"支付保洁的合同款|6601|450.00|50.00|-"}));
    // Two files still make one attachment record with a quantity of 1; the files are rows of
    // 报销附件图片.
    EXPECT_EQ(rows(QStringLiteral("SELECT 附件类型, 项目, 金额, 附件数量, 票据编号, 出票单位 FROM 报销附件"), {}, {2}),
              (QStringList{"合同|HT-1 保洁|500.00|1|N01|甲公司"}));
    // The second file has no icon and is stored all the same.
    EXPECT_EQ(count(QStringLiteral("报销附件图片")), 2);
    // The seeded payments have no voucher number, so the filter leaves just the two this save
    // wrote, each with the form number as its voucher.
    EXPECT_EQ(rows(QStringLiteral("SELECT 合同付款计划ID, 付款金额, 凭证编号, 税金科目 FROM 合同付款记录 WHERE 凭证编号 IS NOT NULL "
                                  "ORDER BY 合同付款计划ID"),
                   {}, {1}),
              (QStringList{QStringLiteral("%1|300.00|2024-0105-000001|-").arg(a),
                           QStringLiteral("%1|200.00|2024-0105-000001|-").arg(b)}));
    // Row a: 1000 - 400 - 300 = 300. Row b: 800 - 200 = 600. Were the void 999 counted, row a
    // would owe less than nothing and the save would be refused.
    EXPECT_EQ(rows(QStringLiteral("SELECT 余额 FROM 合同付款计划表 ORDER BY ID"), {}, {0}), (QStringList{"300.00", "600.00"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT 序号, 岗位代号 FROM 报销单审批路径")), (QStringList{"0|HEAD"}));
    EXPECT_EQ(count(QStringLiteral("报销单审批")), 1);
}

TEST_F(SaveTest, ALargePlanRowKeepsItsBalanceToTheCent) {
    // Near 61.7 billion a double cannot hold the sixth place: the balance is
    // worked and stored as money on both back ends.
    addContract(QStringLiteral("HT-1"));
    const long long a = addPlanRow(QStringLiteral("HT-1"), QDate(2024, 1, 1), QStringLiteral("61728394550.00"));
    // This leaves 0.02 owing; the save pays 0.01, so 0.01 must remain.
    addPayment(a, QStringLiteral("61728394549.98"));
    auto r = form();
    r.amount = Decimal::parse(u"0.01").value();
    r.rows = {{a, Decimal::parse(u"0.01").value()}};
    save(r);
    db::Query q(QStringLiteral("SELECT 余额 FROM 合同付款计划表 WHERE ID = ?"));
    q.bind(a).exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.dec(0), Decimal::parse(u"0.01").value()) << q.text(0).toStdString();
}

// Cash turns the bank transfer round: the card columns are filled and the counterparty columns
// stay without a value. The counterparty is still kept, as the issuer on the attachment record.
TEST_F(SaveTest, CashCarriesTheCardAndNoCounterpartyAccount) {
    auto r = form();
    r.method = QStringLiteral("现金");
    save(r);
    EXPECT_EQ(rows(QStringLiteral("SELECT 对方单位名称, 对方帐号, 发卡银行, 银行卡种类, 银行卡号 FROM 报销单表")),
              (QStringList{"-|-|农行|工资卡|9999"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT 出票单位 FROM 报销附件")), (QStringList{"甲公司"}));
}

TEST_F(SaveTest, AFailureLeavesNothingWritten) {
    addContract(QStringLiteral("HT-1"));
    const long long a = addPlanRow(QStringLiteral("HT-1"), QDate(2024, 1, 1), QStringLiteral("1000"));
    auto r = form();
    r.rows = {{a, Decimal(300)}};
    r.steps.clear();  // a path without a step cannot name its first task
    EXPECT_THROW(save(r), std::exception);
    for (const char* t : {"报销单表", "报销单明细", "报销附件", "合同付款记录", "报销单审批路径", "报销单审批"})
        EXPECT_EQ(count(QString::fromUtf8(t)), 0) << t;
    // The balance has to stand or fall with the inserted rows; 700.00 here would mean a plan row
    // reduced by a payment that does not exist.
    EXPECT_EQ(rows(QStringLiteral("SELECT 余额 FROM 合同付款计划表"), {}, {0}), (QStringList{"1000.00"}));
}

TEST_F(SaveTest, AFormNumberIsNeverKeptTwice) {
    // A number probed free can still be taken by a save running at the same
    // moment; the unique number refuses the second row, and the save then
    // numbers again past it.
    exec(QStringLiteral("INSERT INTO 报销单表 (报销单编号, 流水号) VALUES ('2024-0105-000001', 0)"));
    // The highest serial is 0, so counting on gives 000001, which is in use, and the save moves on
    // to 000002.
    EXPECT_EQ(save(form()).number, "2024-0105-000002");
    // This insert goes round saveReimbursement, so the refusal comes from the table itself. That
    // constraint is what holds when two saves probe the same number at once.
    EXPECT_THROW(exec(QStringLiteral("INSERT INTO 报销单表 (报销单编号) VALUES ('2024-0105-000002')")), std::exception);
}

TEST_F(SaveTest, AnAllocationTheRowNoLongerCoversIsRefused) {
    // Two stations loaded the same 1000.00 instalment; the first pays it all,
    // the second's allocation is then more than the row still owes.
    addContract(QStringLiteral("HT-1"));
    const long long a = addPlanRow(QStringLiteral("HT-1"), QDate(2024, 1, 1), QStringLiteral("1000"));
    auto r = form();
    r.amount = Decimal(1000);
    r.rows = {{a, Decimal(1000)}};
    // The same form saved twice stands for the two stations, since its allocation still rests on
    // the 1000.00 seen before the first save.
    save(r);
    try {
        save(r);
        FAIL() << "the second payment of the same instalment was accepted";
    } catch (const PlanChanged& e) {
        // The exception names the plan row and what it still owes, so a caller can tell the user
        // which instalment changed.
        EXPECT_EQ(e.planId(), a);
        EXPECT_EQ(e.outstanding(), Decimal(0));
    }
    EXPECT_EQ(count(QStringLiteral("报销单表")), 1);
    EXPECT_EQ(count(QStringLiteral("合同付款记录")), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT 余额 FROM 合同付款计划表"), {}, {0}), (QStringList{"0.00"}));

    // What the row still owes may be paid: exactly that, not a cent more.
    const long long b = addPlanRow(QStringLiteral("HT-1"), QDate(2024, 2, 1), QStringLiteral("100"));
    addPayment(b, QStringLiteral("60.50"));
    // 100 - 60.50 leaves 39.50, so 39.51 is one cent too many. r.amount stays at 1000 throughout
    // this part; what is measured against the row is its allocation.
    r.rows = {{b, Decimal::parse(u"39.51").value()}};
    EXPECT_THROW(save(r), PlanChanged);
    r.rows = {{b, Decimal::parse(u"39.50").value()}};
    EXPECT_NO_THROW(save(r));
    EXPECT_EQ(rows(QStringLiteral("SELECT 余额 FROM 合同付款计划表 WHERE ID = ?"), {b}, {0}), (QStringList{"0.00"}));
}

TEST_F(SaveTest, APaymentOnAPlanRowDeletedMeanwhileIsRefused) {
    // The contract was deleted by another user after the window loaded it.
    addContract(QStringLiteral("HT-1"));
    const long long a = addPlanRow(QStringLiteral("HT-1"), QDate(2024, 1, 1), QStringLiteral("1000"));
    const long long b = addPlanRow(QStringLiteral("HT-1"), QDate(2024, 2, 1), QStringLiteral("500"));
    exec(QStringLiteral("DELETE FROM 合同付款计划表 WHERE ID = ?"), {b});
    auto r = form();
    // Row a comes first and could be paid in full; the refusal over b must undo it as well.
    r.rows = {{a, Decimal(300)}, {b, Decimal(200)}};
    try {
        save(r);
        FAIL() << "a payment against a deleted plan row was accepted";
    } catch (const PlanChanged& e) {
        EXPECT_EQ(e.planId(), b);
        // gone tells a deleted row from one that merely owes less than the allocation.
        EXPECT_TRUE(e.gone());
    }
    for (const char* t : {"报销单表", "报销单明细", "合同付款记录", "报销单审批"})
        EXPECT_EQ(count(QString::fromUtf8(t)), 0) << t;
    EXPECT_EQ(rows(QStringLiteral("SELECT 余额 FROM 合同付款计划表"), {}, {0}), (QStringList{"1000.00"}));
}
