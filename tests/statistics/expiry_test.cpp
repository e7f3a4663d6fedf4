/*
 * Tests what happens when a contract ends: how its final state, penalty and plan rows are stored,
 * how a renewal gets its number and end date, and how the window drives both. The rules are
 * checked as plain functions, then against a seeded database, then through the window itself.
 * Checks on a modal window are queued in Modals before the call that opens it and run inside that
 * call; answers to message boxes are queued in Boxes before the click that raises them. The
 * allUsed and allShown checks prove that the queued steps really ran.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "contractlist/frm合同管理.h"
#include "contractlist/hand_offs.h"
#include "app/child_windows.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "receipts/receipt_records.h"
#include "statistics/expiry_rules.h"
#include "statistics/frm合同到期处理.h"
#include "statistics/frm合同汇总统计.h"
#include "support/held_transaction.h"
#include "stats_fixture.h"

using namespace statistics;
using namespace statstest;
using listseed::addContract;
using listseed::addPlan;
using testsupport::Boxes;
using testsupport::Modals;
using platform::Answer;

namespace {

// The column name is spliced in because a placeholder can stand only for a value. A missing
// contract and a NULL column both come back as a null QVariant.
QVariant column(const QString& number, const QString& col) {
    db::Query q(QStringLiteral("SELECT %1 FROM 合同信息 WHERE 合同编号 = ?").arg(col));
    q.bind(number).exec();
    return q.next() ? q.value(0) : QVariant();
}

int count(const QString& sql) {
    db::Query q(sql);
    q.exec();
    return db::scalar(q).toInt();
}

// P1 carries the amount and the two-year term that the renewal and window tests calculate with,
// but no end date. R1 has no term, so its renewal needs no date arithmetic.
class Expiry : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        listseed::addDepartment("02", "分公司");
        listseed::addType("P", "采购合同", "付款合同");
        listseed::addType("R", "服务合同", "收款合同");
        addContract(Contract{"P1", "P", "02"}.set("合同金额", "1000").set("合同生效日期", QDate(2024, 1, 1))
                        .set("合同期限", 2).set("字", "年").set("对方单位", "乙公司"));
        addContract(Contract{"R1", "R", "02"}.set("合同金额", "500"));
    }
};

}  // namespace

TEST(ExpiryRules, NumbersDatesAndStates) {
    EXPECT_EQ(renewalNumber(2024, 12), QStringLiteral("2024-0000012"));
    EXPECT_EQ(renewalNumber(2024, 1), QStringLiteral("2024-0000001"));
    struct Case { QDate start; std::optional<Decimal> term; const char* unit; std::optional<QDate> end; };
    // A day the target month lacks becomes that month's last day: 29 February 2024 plus two years
    // gives 28 February 2026. Without a term or a unit there is no end date, and then even 1.5 is
    // accepted.
    const Case cases[] = {
        {QDate(2024, 2, 29), Decimal(2), "年", QDate(2026, 2, 28)},
        {QDate(2024, 1, 31), Decimal(1), "月", QDate(2024, 2, 29)},
        {QDate(2024, 1, 31), Decimal(10), "日", QDate(2024, 2, 10)},
        {QDate(2024, 1, 31), Decimal(1), "", std::nullopt},
        {QDate(2024, 1, 31), Decimal::parse(u"1.5"), "", std::nullopt},
        {QDate(2024, 1, 31), std::nullopt, "年", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renewalEndDate(c.start, c.term, QString::fromUtf8(c.unit)), c.end) << c.unit;
    // A term the date cannot step by is refused, never cut.
    EXPECT_THROW(renewalEndDate(QDate(2024, 1, 31), Decimal::parse(u"1.5"), QStringLiteral("月")), std::runtime_error);
    // 9000 years would lead to the year 11024. 2,000,000,000 months still fit a 32-bit int, so a
    // check on the conversion alone would let them through.
    EXPECT_THROW(renewalEndDate(QDate(2024, 1, 31), Decimal(9000), QStringLiteral("年")), std::runtime_error);
    EXPECT_THROW(renewalEndDate(QDate(2024, 1, 31), Decimal(2'000'000'000LL), QStringLiteral("月")), std::runtime_error);
    EXPECT_EQ(stateForKind(0), QStringLiteral("履行完成"));
    for (int i = 1; i < 8; ++i) EXPECT_EQ(stateForKind(i), QStringLiteral("中止"));
    // 1 January 1978 plays two parts: it is the earliest valid date and also the value that stands
    // for an empty picker.
    EXPECT_TRUE(isBeforeValidDates(QDate(1977, 12, 31)));
    EXPECT_FALSE(isBeforeValidDates(QDate(1978, 1, 1)));
    EXPECT_TRUE(isEmptyPickerDate(QDate(1978, 1, 1)));
    EXPECT_FALSE(isEmptyPickerDate(QDate(1978, 1, 2)));
}

TEST_F(Expiry, RenewalSerialsPerYearStepPastNumbersInUse) {
    EXPECT_EQ(createRenewal("P1", QDate(2024, 2, 29), "U1", QDate(2024, 3, 1)), QStringLiteral("2024-0000001"));
    // Makes 9 the highest serial of 2025. The next, 10, is taken by the number typed by hand, so
    // R1's renewal gets 11.
    db::exec(QStringLiteral("UPDATE 合同信息 SET 年份 = 2025, 流水号 = 9 WHERE 合同编号 = 'R1'"));
    addContract(Contract{"2025-0000010", "R", "02"});  // a number typed by hand
    EXPECT_EQ(createRenewal("R1", QDate(2025, 5, 1), "U1", QDate(2025, 5, 1)), QStringLiteral("2025-0000011"));
    // A contract renews once: a second renewal of P1 is refused and adds nothing.
    try {
        createRenewal("P1", QDate(2025, 6, 1), "U1", QDate(2025, 6, 1));
        ADD_FAILURE() << "a second renewal was made";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.description(), QStringLiteral("合同【P1】已经续签，不能再次续签"));
    }

    const QString n = QStringLiteral("2024-0000001");
    EXPECT_EQ(column(n, "合同名称").toString(), QStringLiteral("名称P1(续)"));
    EXPECT_EQ(column(n, "合同状态").toString(), QStringLiteral("签约中"));
    EXPECT_EQ(column(n, "对应续约合同编号").toString(), QStringLiteral("P1"));
    EXPECT_EQ(column(n, "对方单位").toString(), QStringLiteral("乙公司"));
    EXPECT_EQ(Decimal::fromVariant(column(n, "合同金额")), Decimal(1000));
    // Two years from the signing date 2024-02-29. Counting from the last argument, 2024-03-01,
    // would give 2026-03-01.
    EXPECT_EQ(column(n, "合同终止日期").toDate(), QDate(2026, 2, 28));
    EXPECT_EQ(column(n, "合同签订日期").toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(column(n, "CzyDH").toString(), QStringLiteral("U1"));
    EXPECT_EQ(column(n, "年份").toInt(), 2024);
    EXPECT_EQ(column(n, "流水号").toInt(), 1);
    EXPECT_EQ(renewalCount("P1"), 1);
    EXPECT_EQ(renewalCount("R1"), 1);
    EXPECT_EQ(column("P1", "合同状态").toString(), QStringLiteral("履行中"));  // the old one unchanged

    // 32767 is the largest signed 16-bit value, and the renewal in 2030 must fail rather than pass
    // it. P9 has not been renewed before, so this is not the refusal of a second renewal.
    db::exec(QStringLiteral("UPDATE 合同信息 SET 年份 = 2030, 流水号 = 32767 WHERE 合同编号 = 'R1'"));
    addContract(Contract{"P9", "P", "02"});
    EXPECT_THROW(createRenewal("P9", QDate(2030, 1, 1), "U1", QDate(2030, 1, 1)), std::exception);
    EXPECT_THROW(createRenewal("GONE", QDate(2024, 1, 1), "U1", QDate(2024, 1, 1)), db::Error);
}

TEST_F(Expiry, ARenewalKeepsTheTermAsStoredAndNeverCutsIt) {
    // The term is a decimal: the renewal copies it exactly, and steps the
    // date by it only when it is a whole number of its unit.
    struct Case {
        const char* number;
        const char* term;
        const char* unit;
        bool made;
        std::optional<QDate> end;
    };
    // T3 steps 18 whole months from 2024-02-29 to 2025-08-29. T4 has the same 1.5 as T1 but no
    // unit, so there is no date to work out and the renewal is made without one.
    const Case cases[] = {
        {"T1", "1.5", "年", false, std::nullopt},
        {"T2", "0.25", "日", false, std::nullopt},
        {"T3", "18", "月", true, QDate(2025, 8, 29)},
        {"T4", "1.5", "", true, std::nullopt},
    };
    // Counts the renewals made: T3 must get serial 1 and T4 serial 2, as the refused T1 and T2 use
    // up none.
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        addContract(Contract{c.number, "P", "02"}.set("合同期限", c.term).set("字", c.unit));
        if (!c.made) {
            try {
                createRenewal(c.number, QDate(2024, 2, 29), "U1", QDate(2024, 3, 1));
                ADD_FAILURE() << "renewed with a cut term";
            } catch (const std::exception& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          QStringLiteral("原合同的合同期限为%1%2，不是整数，无法推算续签合同的终止日期，续签合同没有生成。"
                                         "请将合同期限改为整数后再续签。")
                              .arg(QString::fromUtf8(c.term), QString::fromUtf8(c.unit)));
            }
            EXPECT_EQ(renewalCount(c.number), 0);
            continue;
        }
        const QString n = createRenewal(c.number, QDate(2024, 2, 29), "U1", QDate(2024, 3, 1));
        EXPECT_EQ(n, renewalNumber(2024, ++serial));
        EXPECT_EQ(Decimal::fromVariant(column(n, "合同期限")), Decimal::parse(QString::fromUtf8(c.term)));
        const QVariant end = column(n, "合同终止日期");
        // NULL is told apart first, since toDate() would turn it into an invalid QDate, which is
        // not equal to nullopt.
        EXPECT_EQ(end.isNull() ? std::nullopt : std::optional<QDate>(end.toDate()), c.end);
    }
}

TEST_F(Expiry, WriteOffKeepsTouchedPlanRows) {
    // The last two arguments are the planned and the still open amount. The write-off deletes this
    // row, open in full, and keeps the one with 40 left and the one whose open amount is NULL: 2
    // remain.
    addPlan(false, "P1", QDate(2024, 1, 1), "100", "100");  // untouched
    addPlan(false, "P1", QDate(2024, 2, 1), "100", "40");   // partly paid
    addPlan(false, "P1", QDate(2024, 3, 1), "100", QVariant());
    // By their amounts all three receipt rows look unpaid, so the receipt records decide. The
    // valid receipt keeps its row; the voided one counts as none, so its row goes like the third,
    // and 1 remains.
    const int received = addPlan(true, "P1", QDate(2024, 1, 1), "50", "50");
    const int voided = addPlan(true, "P1", QDate(2024, 2, 1), "50", "50");
    addPlan(true, "P1", QDate(2024, 3, 1), "50", "50");
    listseed::addReceipt(received, "50");
    listseed::addReceipt(voided, "50", 1);
    Termination t;
    t.number = "P1";
    t.kindIndex = 3;
    t.date = QDate(2024, 5, 1);
    t.penaltyText = "12.5";
    // The empty picker value, stored as NULL below.
    t.penaltyDate = QDate(1978, 1, 1);
    t.writeOff = true;
    EXPECT_EQ(storeTermination(t), QStringLiteral("中止"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同付款计划表"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款计划表"), 1);
    EXPECT_EQ(column("P1", "中止类别").toString(), QStringLiteral("存在争议"));
    EXPECT_TRUE(column("P1", "违约金收付日期").isNull());
    EXPECT_TRUE(column("P1", "中止原因").isNull());
    EXPECT_EQ(Decimal::fromVariant(column("P1", "违约金")), Decimal::parse(u"12.5"));

    // A penalty that is not a number changes nothing, write-off included.
    addPlan(false, "P1", QDate(2024, 6, 1), "10", "10");
    // The row just added is open in full, so a write-off would delete it; a count that stays at 3
    // shows that none took effect. 12.505 is a number, but its third decimal is refused rather
    // than rounded away.
    for (const char* penalty : {"abc", "12.505"}) {
        t.penaltyText = penalty;
        EXPECT_THROW(storeTermination(t), std::exception) << penalty;
        EXPECT_EQ(count("SELECT COUNT(*) FROM 合同付款计划表"), 3) << penalty;
    }
}

TEST_F(Expiry, AWriteOffWhileAReceiptIsRecordedKeepsTheRowItSettles) {
    // Another station records a receipt on the plan row and holds its
    // transaction open a moment; the write-off comes meanwhile.
    const int planId = addPlan(true, "P1", QDate(2024, 1, 1), "50", "50");
    // Until this transaction ends, the plan row still reads as 50 of 50 open to other connections.
    // A write-off that decided on that reading would delete the row and leave the receipt without
    // its plan.
    testsupport::HeldTransaction other(connectionString(), [planId](db::Connection& c) {
        receipts::insertReceiptRecords(QStringLiteral("BK1"), QStringLiteral("00000101"), {{planId, Decimal(50)}},
                                       QDateTime(QDate(2024, 3, 1), QTime(9, 0)), c);
        return true;
    });
    Termination t;
    t.number = "P1";
    t.date = QDate(2024, 5, 1);
    t.writeOff = true;
    storeTermination(t);
    // The counts mean something only once the other transaction has ended, and ended well.
    other.join();
    ASSERT_FALSE(other.failed());
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款计划表"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同收款记录"), 1);
}

TEST_F(Expiry, TheListOpensTheWindowAndGetsDateAndStateBack) {
    // One row is fully open and one fully paid, so the window has to show 600.00 open and 1000 −
    // 600 = 400.00 paid.
    addPlan(false, "P1", QDate(2024, 1, 1), "600", "600");
    addPlan(false, "P1", QDate(2024, 2, 1), "400", "0");
    app::wireChildWindows();
    frm合同管理& list = platform::form<frm合同管理>();
    list.showChild();
    list.activate();
    list.Option2->setChecked(true);
    list.Command1_Click();
    ASSERT_EQ(list.MSFlexGrid1->rows(), 3);
    // The grid holds a heading and two contracts. P1 is looked up rather than assumed to come
    // first, and its row is made the current one before the window is opened for it.
    int row = list.MSFlexGrid1->textMatrix(1, contractlist::ColNumber) == u"P1" ? 1 : 2;
    list.MSFlexGrid1->setRow(row);

    Boxes boxes;
    Modals modals;
    modals.then([&](platform::Form& f) {
        auto& w = dynamic_cast<frm合同到期处理&>(f);
        EXPECT_EQ(w.Text1[0]->text(), QStringLiteral("P1"));
        EXPECT_EQ(w.Text1[1]->text(), QStringLiteral("名称P1"));
        EXPECT_EQ(w.Text1[2]->text(), QStringLiteral("2024-01-01"));
        // P1 has a term but no stored end date, and that shows as 长期.
        EXPECT_EQ(w.Text1[3]->text(), QStringLiteral("长期"));
        EXPECT_EQ(w.Text1[4]->text(), QStringLiteral("600.00"));
        EXPECT_EQ(w.Text1[5]->text(), QStringLiteral("400.00"));
        EXPECT_TRUE(w.Check1->isEnabled());
        EXPECT_EQ(w.Combo2->currentText(), QStringLiteral("无"));
        EXPECT_FALSE(w.Command3->isEnabled());

        // No kind is chosen yet, so the confirmation is followed by a refusal. Both boxes have to
        // be queued first, because they appear during the click.
        boxes.expect("是否确认要中止合同", Answer::Yes).expect("请确定合同中止类型");
        w.Command1->click();
        w.Combo1->setCurrentIndex(0);
        w.DTPicker1->setValue(QDate(1977, 12, 31));
        boxes.expect("是否确认要中止合同", Answer::Yes).expect("请输入合法的中止日期");
        w.Command1->click();
        w.DTPicker1->setValue(QDate(2024, 6, 30));
        w.Check1->setChecked(true);
        w.Text2->setPlainText("到期");
        boxes.expect("是否确认要中止合同", Answer::Yes);
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
        // The list shows the new date and state while the window is still open.
        EXPECT_EQ(list.MSFlexGrid1->textMatrix(row, contractlist::ColTermination), QStringLiteral("2024-06-30"));
        EXPECT_EQ(list.MSFlexGrid1->textMatrix(row, contractlist::ColState), QStringLiteral("履行完成"));

        // Renewal once; the button then stays off for this contract.
        w.Check2->click();
        ASSERT_TRUE(w.Command3->isEnabled());
        boxes.expect("请确认：\n续签P1 名称P1合同", Answer::Yes).expect("续签合同已经生成");
        w.Command3->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_FALSE(w.Command3->isEnabled()) << "a second press would renew again";
        // Ticking Check2 is what enabled the button before, so unticking and ticking it again must
        // not bring it back.
        w.Check2->click();
        w.Check2->click();
        EXPECT_FALSE(w.Command3->isEnabled());
        w.Command2->click();
    });
    list.Command9_Click();
    EXPECT_TRUE(modals.allUsed());
    EXPECT_EQ(column("P1", "合同状态").toString(), QStringLiteral("履行完成"));
    EXPECT_EQ(column("P1", "合同续签").toInt(), 0);  // ticked after 确定
    // The write-off took the open 600 row and kept the paid 400 one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM 合同付款计划表"), 1);
    EXPECT_EQ(renewalCount("P1"), 1);
    EXPECT_EQ(column(renewalNumber(2024, 1), "合同签订日期").toDate(), QDate(2024, 6, 30));
}

TEST_F(Expiry, AnUnknownContractOrOneWithoutPaymentPlan) {
    struct Case { const char* number; bool ok; };
    // An unknown number still opens the window, with Command1 off and the figures blank. R1 exists
    // but has no plan rows: nothing open to show, 0 paid, and no write-off on offer.
    for (const Case c : {Case{"NONE", false}, Case{"R1", true}}) {
        Modals modals;
        modals.then([&](platform::Form& f) {
            auto& w = dynamic_cast<frm合同到期处理&>(f);
            EXPECT_EQ(w.Command1->isEnabled(), c.ok);
            EXPECT_EQ(w.Text1[4]->text(), QString());
            EXPECT_EQ(w.Text1[5]->text(), c.ok ? QStringLiteral("0") : QString());
            if (c.ok) EXPECT_FALSE(w.Check1->isEnabled());
            EXPECT_EQ(w.Combo1->currentIndex(), -1);
        });
        openExpiryHandling(c.number, "名");
        EXPECT_TRUE(modals.allUsed());
    }
    // A contract without an amount still opens, its paid part unknown.
    addContract(Contract{"N1", "P", "02"});
    // The paid part is the contract amount less the open amount, so without a contract amount it
    // stays blank. The open 10.00 is still shown and can be written off.
    addPlan(false, "N1", QDate(2024, 1, 1), "10", "10");
    Modals modals;
    modals.then([&](platform::Form& f) {
        auto& w = dynamic_cast<frm合同到期处理&>(f);
        EXPECT_TRUE(w.Command1->isEnabled());
        EXPECT_EQ(w.Text1[4]->text(), QStringLiteral("10.00"));
        EXPECT_EQ(w.Text1[5]->text(), QString());
        EXPECT_TRUE(w.Check1->isEnabled());
    });
    openExpiryHandling("N1", "名");
    EXPECT_TRUE(modals.allUsed());
}

TEST_F(StatsTest, TheProgramWiresTheFourWindows) {
    app::wireChildWindows();
    const app::ChildWindows& w = app::childWindows();
    // Makes sure the hooks are set before three of them are called. The expiry window is the odd
    // one out: the contract list holds its hook, not childWindows().
    ASSERT_TRUE(w.合同到期提醒 && w.合同收付款统计 && w.合同汇总统计 && contractlist::handOffs().expiry);
    EXPECT_EQ(w.合同到期提醒().windowTitle(), QStringLiteral("合同到期提醒"));
    // The title reads 合同汇总统计, the name of another of these windows, so a title is no sure sign of
    // which one was opened; the next check goes by type.
    EXPECT_EQ(w.合同收付款统计().windowTitle(), QStringLiteral("合同汇总统计"));
    EXPECT_NE(dynamic_cast<frm合同汇总统计*>(&w.合同汇总统计()), nullptr);
}
