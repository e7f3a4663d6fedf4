// The demonstration organisation as each window's own readers see it: every
// list a window fills on the way from a contract to its receipt, bill,
// payment, reminder and statistics has rows, dated from today.
#include <QSet>

#include "app/demo_organisation.h"
#include "db/query.h"
#include "db/schema.h"
#include "payments/approval_path.h"
#include "payments/budget.h"
#include "receipts/bill_choice.h"
#include "receipts/charge_items.h"
#include "receipts/einvoice.h"
#include "statistics/plan_statistics.h"
#include "statistics/reminder_rules.h"
#include "support/db_fixture.h"

namespace {

// Creates the demonstration organisation in a fresh schema and queries it mostly through the
// functions the windows use, so a list that would open empty fails here. DemoContents fills the
// database before each test with today as the base date; its tests then follow contracts,
// receipts, payments and statistics through codes the demonstration data shares, such as
// department 0201 and contract WY-00000001. DemoDates starts from the bare schema and picks a
// fixed day itself, to show that the dates follow the day passed in. This helper returns a query's
// first column in row order, and an empty list when there are no rows.
QStringList column(const QString& sql) {
    db::Query q(sql);
    q.exec();
    QStringList out;
    while (q.next()) out << q.text(0);
    return out;
}

class DemoContents : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        // The whole organisation is written in one transaction and committed before a test body
        // reads it.
        db::Transaction tx;
        app::createDemoOrganisation(today);
        tx.commit();
    }
    // Fixed when the fixture is constructed, so the data and the ranges a test computes rest on
    // the same day even if midnight passes during the run.
    const QDate today = QDate::currentDate();
};

}  // namespace

TEST_F(DemoContents, ContractsInEveryStateWithTheirSubjectsAndReminder) {
    // The five states below must be among those found; further states are allowed.
    const QStringList states = column(QStringLiteral("SELECT DISTINCT 合同状态 FROM 合同信息 ORDER BY 合同状态"));
    for (const char* state : {"未提交", "审批中", "审批通过", "履行中", "已中止"})
        EXPECT_TRUE(states.contains(QString::fromUtf8(state))) << state;

    // Every subject the contract types point at exists, and so does the
    // expense category each payment subject names.
    EXPECT_EQ(column(QStringLiteral("SELECT t.对应科目 FROM 合同类型 t LEFT JOIN 财务科目 s ON s.科目代号 = t.对应科目 "
                                    "WHERE s.科目代号 IS NULL")),
              QStringList());
    // The outer join leaves k.类别 null where a category is missing. Subjects that name no category
    // are left out first, as they would otherwise look like broken references.
    EXPECT_EQ(column(QStringLiteral("SELECT s.科目代号 FROM 财务科目 s LEFT JOIN 科目类别 k ON k.类别 = s.费用类别 "
                                    "WHERE s.费用类别 IS NOT NULL AND k.类别 IS NULL")),
              QStringList());

    // The parking contract ends within the reminder's sixty days; the
    // others in force do not.
    const QDate limit = statistics::reminderLimitDate(today, QStringLiteral("60"));
    // Receipt and payment contracts are collected into one list, so the single expected number
    // also proves that no payment contract is due.
    QStringList due;
    for (const auto& c : statistics::dueContracts(QStringLiteral("收款合同"), std::nullopt, limit)) due << c.number;
    for (const auto& c : statistics::dueContracts(QStringLiteral("付款合同"), std::nullopt, limit)) due << c.number;
    EXPECT_EQ(due, QStringList{QStringLiteral("WY-00000002")});

    // Numbering goes on after the demonstration's contracts.
    EXPECT_EQ(column(QStringLiteral("SELECT MAX(流水号) FROM 合同信息")), QStringList{QStringLiteral("7")});
}

TEST_F(DemoContents, TheReceiptWindowFindsItsOfficeItemsBillTypesBooksAndNumbers) {
    const auto offices = receipts::loadOffices(QStringLiteral("0201"));
    // The size is asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(offices.size(), 1);
    EXPECT_EQ(offices[0].code, QStringLiteral("GL01"));
    const auto items = receipts::loadCatalogue(QStringLiteral("GL01"));
    ASSERT_EQ(items.size(), 3);
    // An item with a zero rate would still fill the list, so its rate is checked apart from the
    // count.
    for (const auto& item : items) EXPECT_FALSE(item.ratePercent.isZero()) << item.dh.toStdString();

    QStringList types;
    for (const auto& t : receipts::loadBillTypes(QStringLiteral("0201"))) types << t.text;
    // The comparison is exact, order included: a missing, extra or differently sorted bill type
    // fails it.
    EXPECT_EQ(types, (QStringList{QStringLiteral("01 增值税普通发票"), QStringLiteral("02 电子发票"),
                                  QStringLiteral("WYSJ 物业收费专用收据"), QStringLiteral("SJ0201 收款收据")}));
    EXPECT_EQ(receipts::openBillBooks(QStringLiteral("WYSJ"), QStringLiteral("物业收费专用收据"), QStringLiteral("0201")),
              QStringList{QStringLiteral("RK0001 物业收费专用收据")});
    // The same book must be open to department 01 as well as to 0201.
    EXPECT_EQ(receipts::openBillBooks(QStringLiteral("WYSJ"), QStringLiteral("物业收费专用收据"), QStringLiteral("01")),
              QStringList{QStringLiteral("RK0001 物业收费专用收据")});
    EXPECT_EQ(receipts::freeBills(QStringLiteral("RK0001")).size(), 47);
    // The list is reused for department 01, where only its own receipt type SJ01 is looked for, in
    // place of the SJ0201 seen above.
    types.clear();
    for (const auto& t : receipts::loadBillTypes(QStringLiteral("01"))) types << t.text;
    EXPECT_TRUE(types.contains(QStringLiteral("SJ01 收款收据")));
    EXPECT_EQ(receipts::nextProgramNumber(QStringLiteral("SJ0201")), 6);

    // The electronic-invoice addresses lead nowhere until the installation
    // sets its own.
    for (const QString& name : {receipts::einvoice::kTicketSetting, receipts::einvoice::kInvoiceSetting})
        EXPECT_TRUE(receipts::einvoice::setting(name).contains(QStringLiteral(".invalid/"))) << name.toStdString();
}

TEST_F(DemoContents, APaymentFindsItsBudgetAndApprovalPath) {
    const auto line = payments::approvedBudgetLine(QStringLiteral("0201"), today.year(), QStringLiteral("5401"));
    // The budget is looked up by department, year and subject; the assertion guards the use of
    // line->plan in the balance query.
    ASSERT_TRUE(line);
    const auto balance = payments::budgetBalance(line->plan, QStringLiteral("5401"), today.year(), today.month(),
                                                 QStringLiteral("0201"));
    ASSERT_TRUE(balance);
    // 6000 is also the amount put to the approval path below, so the same payment is covered by
    // the budget and has a route.
    EXPECT_GE(*balance, Decimal(6000));

    const auto path = payments::findApprovalPath(QStringLiteral("03"), QStringLiteral("采购费"), Decimal(6000),
                                                 QStringLiteral("0201"), today);
    ASSERT_EQ(path.result, payments::ApprovalPath::Found);
    QStringList posts;
    for (const auto& s : path.steps) posts << s.post;
    // The order matters: G005 comes first and G001 last, and swapped steps would fail.
    EXPECT_EQ(posts, (QStringList{QStringLiteral("G005"), QStringLiteral("G002"), QStringLiteral("G001")}));
    EXPECT_EQ(column(QStringLiteral("SELECT 卡号 FROM 银行卡设置 WHERE 员工编号 = '1001'")).size(), 1);
}

TEST_F(DemoContents, TheStatisticsShowReceivedAndPaidFigures) {
    const QStringList office{QStringLiteral("0201")};
    // A year either side of today takes in both the received and the planned side of the
    // demonstration's dates.
    const auto received = statistics::receiptStatistics(office, today.addYears(-1), today.addYears(1));
    const auto paid = statistics::paymentStatistics(office, today.addYears(-1), today.addYears(1));
    // Sets, because a contract may fill several rows; column 1 of a row holds the contract number.
    QSet<QString> receiptContracts, paymentContracts;
    for (const auto& r : received) receiptContracts << r[1];
    for (const auto& r : paid) paymentContracts << r[1];
    EXPECT_TRUE(receiptContracts.contains(QStringLiteral("WY-00000001")));
    EXPECT_TRUE(receiptContracts.contains(QStringLiteral("WY-00000002")));
    EXPECT_TRUE(paymentContracts.contains(QStringLiteral("CG-00000004")));

    // A receipt record reaches its contract through its plan row, hence the join. SUM gives one
    // row even when nothing matches, so the amount checked below is what proves that receipts
    // exist.
    db::Query q(QStringLiteral("SELECT SUM(r.收款金额) FROM 合同收款记录 r JOIN 合同收款计划表 p ON p.ID = r.合同收款计划ID "
                               "WHERE p.合同编号 = 'WY-00000001'"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.dec(0), Decimal(50000));
    EXPECT_EQ(column(QStringLiteral("SELECT 报销单编号 FROM 报销单表")).size(), 1);
}

// Kept apart from DemoContents, whose SetUp would already have created the organisation for today.
class DemoDates : public SchemaDbTest {};

TEST_F(DemoDates, FollowTheDayTheDemoIsMade) {
    // A month's last day in January: the months counted back reach into the
    // year before.
    const QDate day(2031, 1, 31);
    {
        db::Transaction tx;
        app::createDemoOrganisation(day);
        tx.commit();
    }
    QStringList due;
    // Counted from the chosen day and not from the clock: sixty days after 2031-01-31 is
    // 2031-04-01. The same parking contract must fall due as in a demonstration made today.
    for (const auto& c : statistics::dueContracts(QStringLiteral("收款合同"), std::nullopt,
                                                  statistics::reminderLimitDate(day, QStringLiteral("60"))))
        due << c.number;
    EXPECT_EQ(due, QStringList{QStringLiteral("WY-00000002")});
    // The approved budget has to belong to the year of the given day.
    EXPECT_TRUE(payments::approvedBudgetLine(QStringLiteral("0201"), 2031, QStringLiteral("5401")));
    // Each query returns the earliest and the latest date of its table in one row, so two
    // comparisons bound all its dates.
    for (const char* sql : {"SELECT MIN(合同起始日期), MAX(合同终止日期) FROM 合同信息",
                            "SELECT MIN(收款日期), MAX(收款日期) FROM 合同收款计划表",
                            "SELECT MIN(付款日期), MAX(付款日期) FROM 合同付款计划表",
                            "SELECT MIN(开票日期), MAX(开票日期) FROM 票据"}) {
        SCOPED_TRACE(sql);
        db::Query q(QString::fromUtf8(sql));
        q.exec();
        ASSERT_TRUE(q.next());
        // With the day above, the permitted range runs from 2029-01-31 to 2033-01-31, both ends
        // included.
        EXPECT_GE(q.date(0), day.addYears(-2));
        EXPECT_LE(q.date(1), day.addYears(2));
    }
}
