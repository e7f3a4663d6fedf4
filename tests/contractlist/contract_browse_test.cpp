// The contract browse window: fields, plan and nodes of one contract, the
// end date from the term, and the keys of its text boxes.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "contractlist/contract_browse.h"
#include "contractlist/frm合同信息浏览.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "support/qt_print.h"
#include "route_seed.h"
#include "support/db_fixture.h"
#include "support/harness.h"
#include "values/values.h"

using namespace contractlist;
using Window = frm合同信息浏览;

namespace {

// Read once when the program starts, so the seeded plan dates and the expected grid texts are
// built from the same day.
const QDate kToday = QDate::currentDate();

// The term is added by calendar, and the day is cut to the length of the target month: 2024-01-31
// plus 1 月 gives 2024-02-29, and 2024-02-29 plus 1 年 gives 2025-02-28. A fraction is not cut off:
// "1.5" 年 from 2024-01-01 lands on 2026-01-01, the same as 2 年. Text that is no number counts as 0
// and gives the start date back, while an empty term, an unlisted unit such as 周, or a result past
// the year 9999 gives nothing.
TEST(ContractBrowseRules, EndDateFromTheTerm) {
    struct Case {
        QDate from;
        QString term, unit;
        QDate end;  // invalid: nothing
    };
    const Case cases[] = {
        {{2024, 1, 31}, "1", "月", {2024, 2, 29}},  {{2024, 1, 31}, "1", "年", {2025, 1, 31}},
        {{2024, 1, 31}, "1", "日", {2024, 2, 1}},   {{2024, 2, 29}, "1", "年", {2025, 2, 28}},
        {{2024, 1, 1}, "1", "年", {2025, 1, 1}},    {{2024, 1, 1}, "30", "日", {2024, 1, 31}},
        {{2024, 3, 31}, "-1", "月", {2024, 2, 29}}, {{2024, 1, 1}, "1.5", "年", {2026, 1, 1}},
        {{2024, 1, 1}, "abc", "年", {2024, 1, 1}},  {{2024, 1, 1}, "", "年", {}},
        {{9999, 6, 1}, "1", "年", {}},              {{2024, 1, 1}, "1", "周", {}},
    };
    for (const Case& c : cases) {
        const std::optional<QDate> end = endFromTerm(c.from, c.term, c.unit);
        // An empty result is turned into an invalid date, so that the table can hold {} for it and
        // one comparison serves both outcomes.
        EXPECT_EQ(end.value_or(QDate()), c.end) << c.from.toString(Qt::ISODate).toStdString() << " + "
                                                << c.term.toStdString() << c.unit.toStdString();
    }
}

// An empty balance adds nothing to the total owed and is never overdue, which keeps it apart from
// a balance of 0 only in how it is stored. The category text decides between 应付 and 应收.
TEST(ContractBrowseRules, TotalsAndOverdueRows) {
    const QList<BrowsedPlanRow> rows{{1, kToday, Decimal(1000), Decimal(400), ""},
                                     {2, kToday.addDays(1), Decimal(500), Decimal(0), ""},
                                     {3, kToday.addDays(-1), Decimal(1000), std::nullopt, ""}};
    // The three planned amounts make 1000 + 500 + 1000 = 2500, and the balances 400 + 0 + nothing
    // make 400.
    EXPECT_EQ(planTotalLine("付款合同", rows), "合同总金额：2500.00   应付余额：400.00");
    EXPECT_EQ(planTotalLine("收款合同", rows.mid(0, 2)), "合同总金额：1500.00   应收余额：400.00");
    // The due day itself already counts as overdue when something is still owed.
    EXPECT_TRUE(isOverdue(rows[0], kToday));
    EXPECT_FALSE(isOverdue({4, kToday.addDays(1), Decimal(1), Decimal(1), ""}, kToday));
    EXPECT_FALSE(isOverdue(rows[1], kToday.addDays(5)));  // nothing owed
    EXPECT_FALSE(isOverdue(rows[2], kToday));             // empty balance
    // A plan row without a date cannot be overdue, whatever its balance.
    EXPECT_FALSE(isOverdue({5, std::nullopt, Decimal(1), Decimal(1), ""}, kToday));
}

// Seeds one contract type for each case of the plan tab (付款合同, 收款合同, neither) and three suppliers.
// For department 02 only S1 qualifies: S2 is linked to it but ended in 2020, and S3 belongs to 03.
class ContractBrowse : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        using listseed::addType;
        addType("P", "采购合同", "付款合同");
        addType("R", "服务合同", "收款合同");
        addType("X", "其他合同", "其他");
        supplier("S1", "甲供方", {});
        supplier("S2", "已停供方", QDate(2020, 1, 1));
        supplier("S3", "别部门供方", {});
        pair("S1", "02");
        pair("S2", "02");
        pair("S3", "03");
    }
    void TearDown() override {
        platform::unloadForm<Window>();
        // Deletes that were queued with deleteLater are carried out here, so that no window
        // outlives the database fixture taken down next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SchemaDbTest::TearDown();
    }
    // An invalid date for ended stands for a supplier that has no end date.
    static void supplier(const QString& code, const QString& name, const QDate& ended) {
        db::Query(QStringLiteral("INSERT INTO 供方信息 (供应商编号, 供应商名称, 结束日期) VALUES (?, ?, ?)"))
            .bind(code).bind(name).bind(ended).exec();
    }
    static void pair(const QString& code, const QString& dept) {
        db::Query(QStringLiteral("INSERT INTO 供方对应部门 (供应商编号, 职能部门编号) VALUES (?, ?)"))
            .bind(code).bind(dept).exec();
    }
    // Opens the contract as a user of department 02, which limits the supplier list. Queued events
    // run before the window is handed back. The same window serves later calls, so a test may keep
    // the reference while it opens another contract.
    static Window& open(const QString& number) {
        openContractBrowse(number, QStringLiteral("02"));
        QCoreApplication::processEvents();
        return platform::form<Window>();
    }
    // Joins the cells from column 0 up to and including last, so one comparison covers the whole
    // row and an empty cell shows as two bars side by side.
    static QString row(const platform::FlexGrid& g, int r, int last) {
        QStringList cells;
        for (int c = 0; c <= last; ++c) cells << g.textMatrix(r, c);
        return cells.join(u'|');
    }
};

TEST_F(ContractBrowse, PaymentContractFieldsPlanAndNodes) {
    listseed::addContract(listseed::Contract{"HT1", "P", "02", "履行中"}
                              .set("合同名称", "采购办公桌")
                              .set("合同金额", "1234.5")
                              .set("合同生效日期", QDate(2024, 1, 31))
                              .set("合同期限", 1)
                              .set("字", "年")
                              .set("是否是合格供方", 1)
                              .set("合格供方代码", "S1")
                              .set("对方单位", "甲公司")
                              .set("主要条款", "按期交货"));
    // The id is kept because the two payment records below hang on it and the grid must carry it
    // in its hidden column. The three plans are seeded out of date order; the grid is expected to
    // sort them by date.
    const int first = listseed::addPlan(false, "HT1", kToday, "1000", "400");
    listseed::addPlan(false, "HT1", kToday.addDays(1), "500", "0");
    listseed::addPlan(false, "HT1", kToday.addDays(-3), "200", QVariant());
    // Two records for one plan, the higher 科目代号 first. The grid must still show one row, with
    // 5001.
    db::Query(QStringLiteral("INSERT INTO 合同付款记录 (合同付款计划ID, 科目代号) VALUES (?, '5002'), (?, '5001')"))
        .bind(first).bind(first).exec();
    db::Query(QStringLiteral("INSERT INTO 合同履行计划表 (合同编号, 阶段, 要求, 时间节点, 检查人) "
                             "VALUES ('HT1', '验收', '全部到货', ?, '王五')"))
        .bind(QDate(2024, 6, 30)).exec();

    Window& w = open("HT1");
    EXPECT_EQ(w.windowTitle(), "合同信息浏览");
    EXPECT_EQ(w.Text2->text(), "采购办公桌");
    EXPECT_EQ(w.Combo1->currentText(), "P 采购合同");
    EXPECT_EQ(w.Combo1->count(), 3);
    // 1000-01-01 is the date a picker holds when there is none to show.
    EXPECT_EQ(w.DTPicker1->date(), QDate(1000, 1, 1));
    EXPECT_EQ(w.DTPicker2->date(), QDate(2024, 1, 31));
    EXPECT_EQ(w.Text3->text(), "1");
    EXPECT_EQ(w.Combo2->currentText(), "年");
    EXPECT_EQ(w.Combo3->currentText(), "履行中");
    EXPECT_TRUE(w.Check1->isChecked());
    EXPECT_TRUE(w.Combo4->isEnabled());
    EXPECT_EQ(w.Combo4->currentText(), "S1 甲供方");
    EXPECT_EQ(w.Combo4->count(), 2);  // "无", and the current supplier of the department
    EXPECT_EQ(w.Text10->text(), "1234.50");
    EXPECT_EQ(w.Text11->toPlainText(), "按期交货");
    EXPECT_EQ(w.SSTab1->tabText(1), "付款计划及支付情况");

    const platform::FlexGrid& g = *w.MSFlexGrid1;
    EXPECT_EQ(g.textMatrix(0, 1), "计划付款日期");
    ASSERT_EQ(g.rows(), 4);  // a plan row with two records is listed once
    // The paid amount is the planned amount less the balance. With an empty balance that is 200 -
    // 0 = 200, and the balance cell shows 0.00; in the next row it is 1000 - 400 = 600.
    EXPECT_EQ(row(g, 1, 5), "1|" + values::formatDate(kToday.addDays(-3)) + "|200.00|200.00|0.00|");
    EXPECT_EQ(row(g, 2, 5), "2|" + values::formatDate(kToday) + "|1000.00|600.00|400.00|5001");
    EXPECT_EQ(g.textMatrix(2, 6), QString::number(first));
    // Column 6 holds the plan id for the code and has no width, so the user does not see it.
    EXPECT_EQ(g.colWidth(6), 0);
    // 1000 + 500 + 200 = 1700 planned; of the balances only the 400 counts.
    EXPECT_EQ(w.Label20->text(), "合同总金额：1700.00   应付余额：400.00");
    const QColor face = w.palette().color(QPalette::Button);
    // The grid tells the colour of its current cell only, so the cursor is moved to the row first.
    // An overdue row is recognised by the button colour of the window's palette.
    auto shaded = [&](int r) {
        w.MSFlexGrid1->setRow(r);
        w.MSFlexGrid1->setCol(1);
        return w.MSFlexGrid1->cellBackColor() == face;
    };
    EXPECT_FALSE(shaded(1));  // empty balance
    EXPECT_TRUE(shaded(2));   // today, owed
    EXPECT_FALSE(shaded(3));  // tomorrow

    ASSERT_EQ(w.MSFlexGrid2->rows(), 2);
    EXPECT_EQ(row(*w.MSFlexGrid2, 1, 6), "1|验收|全部到货|2024-06-30||王五|");

    // A unit pick recomputes the end date from the effective date.
    w.Combo2->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a pick by the user,
    // so the signal is sent by hand. The new unit is 月: 2024-01-31 plus 1 month is 2024-02-29.
    emit w.Combo2->activated(1);
    EXPECT_EQ(w.DTPicker3->date(), QDate(2024, 2, 29));
    w.DTPicker2->onDoubleClick();
    EXPECT_EQ(w.DTPicker2->date(), QDate(1000, 1, 1));
    w.Text3->clear();
    // With an empty term there is no end date to compute, and the picker keeps the one it has
    // instead of being cleared.
    emit w.Combo2->activated(0);
    EXPECT_EQ(w.DTPicker3->date(), QDate(2024, 2, 29));

    // Activating again restores the stored values.
    w.Text2->setText("改过");
    // Activation reads the contract from the database again, so text typed but not stored is lost.
    w.activate();
    EXPECT_EQ(w.Text2->text(), "采购办公桌");
    EXPECT_EQ(w.DTPicker2->date(), QDate(2024, 1, 31));
}

TEST_F(ContractBrowse, EmptyValuesAndCategories) {
    // The supplier S3 belongs to department 03, so the contract names a supplier that the list for
    // 02 does not offer.
    listseed::addContract(listseed::Contract{"R1", "R", "02", "审批中"}
                              .set("合同金额", "0.5").set("是否是合格供方", 1).set("合格供方代码", "S3"));
    listseed::addContract(listseed::Contract{"X1", "X", "02"}.set("是否是合格供方", 0));
    listseed::addPlan(true, "R1", kToday.addDays(-1), "1000", "400");
    listseed::addPlan(true, "R1", kToday.addDays(-1), "500", "0");

    Window& w = open("X1");
    // Neither category: the plan tab keeps its design.
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(0, 1), "计划付款日期");
    EXPECT_EQ(w.MSFlexGrid1->rows(), 1);
    EXPECT_EQ(w.Label20->text(), "合计");
    // No amount was given for X1 and it shows as 0.00, unlike a stored 0, which shows as .00
    // further down.
    EXPECT_EQ(w.Text10->text(), "0.00");
    EXPECT_FALSE(w.Combo4->isEnabled());
    EXPECT_EQ(w.Combo4->currentText(), "无");

    // Goes through the same window, so w now shows R1 and nothing of X1 may remain.
    openContractBrowse("R1", "02");
    // The blanks at the end belong to the heading and count in the comparison.
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(0, 3), "已收金额     ");
    EXPECT_EQ(w.Label20->text(), "合同总金额：1500.00   应收余额：400.00");
    // The tab caption keeps 付款 for a 收款合同 too; only the headings and the total line follow the
    // category.
    EXPECT_EQ(w.SSTab1->tabText(1), "付款计划及支付情况");
    EXPECT_EQ(w.Combo3->currentIndex(), -1);  // "审批中" is not in the list
    // An amount below one is shown without its leading zero.
    EXPECT_EQ(w.Text10->text(), ".50");
    EXPECT_TRUE(w.Combo4->isEnabled());
    EXPECT_EQ(w.Combo4->currentText(), "无");  // a supplier of another department

    // Each amount is written straight to the table and then fetched by activating the window, so
    // the text tested comes from a stored value.
    for (const auto& [stored, shown] : {std::pair{"0", ".00"}, {"1234.5", "1234.50"}}) {
        db::Query(QStringLiteral("UPDATE 合同信息 SET 合同金额 = ? WHERE 合同编号 = 'R1'")).bind(stored).exec();
        w.activate();
        EXPECT_EQ(w.Text10->text(), shown);
    }
}

TEST_F(ContractBrowse, AMissingContractIsToldAndTheFieldsStay) {
    listseed::addContract(listseed::Contract{"HT1", "P", "02"}.set("合同名称", "原合同"));
    Window& w = open("HT1");
    testsupport::Boxes boxes;
    // The box has to be announced before the call that raises it.
    boxes.expect(QStringLiteral("3021 没有合同编号为 NONE 的合同"));
    openContractBrowse("NONE", "02");
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(boxes.shown().front().title, platform::programFileTitle());
    EXPECT_EQ(w.Text2->text(), "原合同");
    // Still the three types: the failed load neither emptied the list nor filled it a second time.
    EXPECT_EQ(w.Combo1->count(), 3);
}

TEST_F(ContractBrowse, KeysOfTheTextBoxes) {
    listseed::addContract(listseed::Contract{"HT1", "P", "02"});
    Window& w = open("HT1");
    // Sends the key straight to the box, so the test does not depend on which widget has the
    // focus.
    auto press = [](QWidget* box, int key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(box, &down);
    };
    testsupport::Boxes boxes;
    w.Text3->setText("1");
    boxes.expect(QStringLiteral("只能输入数字和小数点"));
    // The letter is refused with a message and leaves no trace, which the "12" below confirms once
    // the digit has been added.
    press(w.Text3, Qt::Key_A, "a");
    w.Text10->setText("1.5");
    boxes.expect(QStringLiteral("小数点已经存在"));
    // A second decimal point is refused, though the first one was a valid key.
    press(w.Text10, Qt::Key_Period, ".");
    press(w.Text3, Qt::Key_2, "2");
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(w.Text10->text(), "1.5");
    EXPECT_EQ(w.Text3->text(), "12");
    press(w.Text4, Qt::Key_A, "a");  // other boxes take any key
    EXPECT_EQ(w.Text4->text(), "a");

    w.activateWindow();
    w.Text11->setFocus();
    QCoreApplication::processEvents();
    // Some platforms give a test window no focus, and then the Enter key cannot be checked. Where
    // there is focus, Enter must move it on and not stay in the box.
    if (QApplication::focusWidget() == w.Text11) {
        press(w.Text11, Qt::Key_Return, "\r");
        EXPECT_NE(QApplication::focusWidget(), w.Text11);
    }
}

}  // namespace

// Needs a real change of the active window, since the reload is to be started by that event and
// not by a call to activate().
TEST_F(ContractBrowse, BecomingTheActiveWindowAgainReloads) {
    // Changed by someone else while another window was active.
    listseed::addContract(listseed::Contract{"P1", "P", "02"}.set("合同名称", "原名"));
    Window& w = open(QStringLiteral("P1"));
    ASSERT_EQ(w.Text2->text(), "原名");
    // Activation arrives as an event some time after the request, so up to five rounds of at most
    // 20 ms each are run until it is there.
    const auto activate = [](QWidget& x) {
        x.activateWindow();
        for (int i = 0; i < 5 && !x.isActiveWindow(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    activate(w);
    if (!w.isActiveWindow()) GTEST_SKIP() << "the platform does not activate windows";
    QWidget other;
    other.show();
    activate(other);
    // The window must be inactive before the row is changed; otherwise the next activation would
    // be no change of state and would start no reload.
    ASSERT_FALSE(w.isActiveWindow());
    db::exec(QStringLiteral("UPDATE 合同信息 SET 合同名称 = '改名了' WHERE 合同编号 = 'P1'"));
    activate(w);
    EXPECT_EQ(w.Text2->text(), "改名了");
}
